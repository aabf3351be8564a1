// Streaming Base64 (standard alphabet, "=" padding, no line breaks on output) for callers that
// encode or decode data arriving in pieces.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"

namespace corvane::platform {

class TBase64Encoder {
public:
  void Reset() noexcept { FPendingCount = 0; }
  // The text for Data; up to two bytes wait for the next call.
  ByteArray Update(std::span<const uint8_t> Data);
  // The padded text of what still waits; the encoder is then empty.
  ByteArray Final();

private:
  uint8_t FPending[2] = {};
  int FPendingCount = 0;
};

// Skips NUL, tab, line feed, carriage return and space; refuses other characters outside the
// alphabet, a third "=", and data after the padding.
class TBase64Decoder {
public:
  void Reset() noexcept {
    FBits = 0;
    FCount = 0;
    FPadding = 0;
  }
  // Appends the decoded bytes to Out (a ByteArray, or TSecretBytes for decoded secrets); false
  // on bad input.
  template <class TBytes>
  bool Update(std::span<const uint8_t> Text, TBytes& Out);
  // Appends what an unpadded last group still holds; false when the text cannot end here.
  template <class TBytes>
  bool Final(TBytes& Out);

private:
  uint32_t FBits = 0;
  int FCount = 0;    // characters of the current group
  int FPadding = 0;  // "=" seen
};

// One-shot forms of the two classes above.
ByteArray Base64Encode(std::span<const uint8_t> Data);
template <class TBytes>
bool Base64Decode(std::span<const uint8_t> Text, TBytes& Out);

}  // namespace corvane::platform
