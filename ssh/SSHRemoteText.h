// Texts that cross the wire to the peer: the endpoint and the SFTP engine turn every string
// they show to or read from the peer into bytes and back here. With a remote character set
// its converter is used; otherwise UTF-8 when UseUTF8 is set, else the ANSI code page
// (Windows-1252). Protocol names and fixed tokens do not come here: they pass one byte per
// character.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/CharsetConverter.h"

namespace corvane::ssh {

using platform::ByteArray;

// S (UTF-8 in memory) as the peer's bytes; Converter, when given, converts from UTF-8 to the
// remote set. An empty text gives no bytes.
ByteArray StringToRemoteBytes(std::string_view S, bool UseUTF8, platform::TPlConverter* Converter);
// The reverse; malformed bytes become U+FFFD and are never read past. No bytes give an empty
// text.
std::string RemoteBytesToString(std::span<const uint8_t> Bytes, bool UseUTF8, platform::TPlConverter* Converter);

// The pair of converters behind a RemoteCharset property: none while the name is empty, one
// per direction for any other name.
class TSSHRemoteCharset {
public:
  TSSHRemoteCharset() = default;
  TSSHRemoteCharset(const TSSHRemoteCharset& Other) { SetName(Other.FName); }
  TSSHRemoteCharset& operator=(const TSSHRemoteCharset& Other);

  const std::string& Name() const noexcept { return FName; }
  // A name creates (or re-points) both converters; an empty name frees them. An unknown
  // name raises the converter's EConvertError and changes nothing.
  void SetName(std::string_view Name);
  // Remote set to UTF-8 (incoming text) and UTF-8 to the remote set (outgoing); null while no
  // name is set.
  platform::TPlConverter* ToLocal() const noexcept { return FToLocal.get(); }
  platform::TPlConverter* FromLocal() const noexcept { return FFromLocal.get(); }

private:
  std::string FName;
  std::unique_ptr<platform::TPlConverter> FToLocal;
  std::unique_ptr<platform::TPlConverter> FFromLocal;
};

}  // namespace corvane::ssh
