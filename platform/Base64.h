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
  // Appends the decoded bytes to Out; false on bad input.
  bool Update(std::span<const uint8_t> Text, ByteArray& Out);
  // Appends what an unpadded last group still holds; false when the text cannot end here.
  bool Final(ByteArray& Out);

private:
  uint32_t FBits = 0;
  int FCount = 0;    // characters of the current group
  int FPadding = 0;  // "=" seen
};

// One-shot forms of the two classes above.
ByteArray Base64Encode(std::span<const uint8_t> Data);
bool Base64Decode(std::span<const uint8_t> Text, ByteArray& Out);

}  // namespace corvane::platform
