// In-place message writer of the SSH engine.
#include "ssh/SSHPayloadWriter.h"

#include <algorithm>

namespace corvane::ssh {

uint8_t* TSSHPayloadWriter::Reserve(size_t Count) {
  // FLength never exceeds the room, so the subtraction cannot wrap, whereas adding a huge Count to
  // FLength could. The check comes before FLength moves, which keeps a refused field from leaving
  // a trace.
  if (Count > FRoom.size() - FLength) throw ESSHError("Message does not fit the packet buffer");
  uint8_t* At = FRoom.data() + FLength;
  FLength += Count;
  return At;
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteByte(uint8_t Value) {
  *Reserve(1) = Value;
  return *this;
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteUInt32(uint32_t Value) {
  platform::StoreBE32(Reserve(4), Value);
  return *this;
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteString(std::span<const uint8_t> Value) {
  // Keeps 4 + size from wrapping for an absurdly large value; Reserve then checks the exact sum,
  // prefix included.
  if (Value.size() > FRoom.size()) throw ESSHError("Message does not fit the packet buffer");
  uint8_t* At = Reserve(4 + Value.size());
  platform::StoreBE32(At, static_cast<uint32_t>(Value.size()));
  std::copy(Value.begin(), Value.end(), At + 4);
  return *this;
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteString(std::string_view Value) {
  return WriteString(std::span(reinterpret_cast<const uint8_t*>(Value.data()), Value.size()));
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteMPInt(std::span<const uint8_t> Value) {
  while (!Value.empty() && Value.front() == 0) Value = Value.subspan(1);
  // Leading zeros are gone by now. A set top bit would read as a negative mpint, so one zero byte
  // goes in front: 00 80 is written as 00 00 00 02 00 80. Zero or empty input gives just the
  // length 00 00 00 00.
  const bool Pad = !Value.empty() && (Value.front() & 0x80) != 0;
  if (Value.size() > FRoom.size()) throw ESSHError("Message does not fit the packet buffer");
  uint8_t* At = Reserve(4 + (Pad ? 1 : 0) + Value.size());
  platform::StoreBE32(At, static_cast<uint32_t>(Value.size() + (Pad ? 1 : 0)));
  At += 4;
  if (Pad) *At++ = 0;
  std::copy(Value.begin(), Value.end(), At);
  return *this;
}

TSSHPayloadWriter& TSSHPayloadWriter::WriteBytes(std::span<const uint8_t> Value) {
  std::copy(Value.begin(), Value.end(), Reserve(Value.size()));
  return *this;
}

}  // namespace corvane::ssh
