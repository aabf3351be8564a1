// The character-set converter: bytes of one named character set into another, through iconv
// (any name iconv knows: "UTF-8", "CP437", "ISO-8859-1", "SHIFT_JIS", ...).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace corvane::platform {

class TPlConverter {
public:
  // Raises EConvertError "Unsupported character set conversion from %s to %s" when iconv
  // knows no such conversion.
  TPlConverter(std::string_view SourceCharset, std::string_view DestinationCharset);
  ~TPlConverter();
  TPlConverter(const TPlConverter&) = delete;
  TPlConverter& operator=(const TPlConverter&) = delete;

  const std::string& SourceCharset() const noexcept { return FSource; }
  const std::string& DestinationCharset() const noexcept { return FDestination; }

  // Never fails and never reads past Input: a sequence that is no character of the source
  // set, or a character the destination set cannot hold, becomes one replacement character
  // (U+FFFD where the destination has it, else '?').
  ByteArray Convert(std::span<const uint8_t> Input);

private:
  std::string FSource;
  std::string FDestination;
  void* FHandle;  // iconv_t
  bool FSourceIsUTF8;
  ByteArray FReplacement;
  std::mutex FLock;  // an iconv handle keeps shift state between calls
};

}  // namespace corvane::platform
