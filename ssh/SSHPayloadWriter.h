// TSSHPayloadWriter writes the fields of one outgoing message (RFC 4251 section 5 types)
// straight into the room the packet layer gives it, usually the engine's output buffer behind
// the packet header, so a message is built in place without a temporary byte string. A field
// that does not fit raises ESSHError and leaves the message as it was before that field.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ssh/SSHUtils.h"

namespace corvane::ssh {

class TSSHPayloadWriter {
public:
  explicit TSSHPayloadWriter(std::span<uint8_t> Room) noexcept : FRoom(Room) {}

  // Bytes written so far.
  int32_t Length() const noexcept { return static_cast<int32_t>(FLength); }
  std::span<const uint8_t> Written() const noexcept { return FRoom.first(FLength); }

  TSSHPayloadWriter& WriteByte(uint8_t Value);
  TSSHPayloadWriter& WriteBoolean(bool Value) { return WriteByte(Value ? 1 : 0); }
  TSSHPayloadWriter& WriteUInt32(uint32_t Value);
  // uint32 length, then the bytes.
  TSSHPayloadWriter& WriteString(std::span<const uint8_t> Value);
  TSSHPayloadWriter& WriteString(std::string_view Value);
  // Value is an unsigned big-endian number; written as its minimal mpint.
  TSSHPayloadWriter& WriteMPInt(std::span<const uint8_t> Value);
  // Raw bytes without a length field.
  TSSHPayloadWriter& WriteBytes(std::span<const uint8_t> Value);

private:
  uint8_t* Reserve(size_t Count);

  std::span<uint8_t> FRoom;
  size_t FLength = 0;
};

}  // namespace corvane::ssh
