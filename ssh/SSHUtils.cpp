// SSH wire encoding.
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace {

[[noreturn]] void InvalidSize() { throw ESSHError("Invalid size"); }

// The length field counts the zero byte too: the body 80 with ZeroByte set becomes 00 00 00 02 00
// 80. An empty body is just four zero bytes.
ByteArray Prefixed(std::span<const uint8_t> Body, bool ZeroByte) {
  const size_t Length = Body.size() + (ZeroByte ? 1 : 0);
  ByteArray Result = EncodeSSHUInt32(static_cast<uint32_t>(Length));
  if (ZeroByte) Result.push_back(0);
  Result.insert(Result.end(), Body.begin(), Body.end());
  return Result;
}

}  // namespace

ByteArray EncodeSSHUInt32(uint32_t Value) {
  ByteArray Result(4);
  platform::StoreBE32(Result.data(), Value);
  return Result;
}

ByteArray EncodeSSHUInt16(uint32_t Value) {
  // High byte first; bits above the low 16 are dropped, so 0x12345 encodes as 23 45.
  return {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
}

ByteArray EncodeSSHUInt64(uint64_t Value) {
  ByteArray Result(8);
  platform::StoreBE64(Result.data(), Value);
  return Result;
}

ByteArray EncodeSSHBoolean(bool Value) { return {static_cast<uint8_t>(Value ? 1 : 0)}; }

ByteArray EncodeSSHString(std::span<const uint8_t> Value, bool Number) {
  // The empty test must come before Value[0] is read. Leading zeros already in Value stay, unlike
  // in EncodeSSHMPInt.
  return Prefixed(Value, Number && !Value.empty() && Value[0] >= 0x80);
}

ByteArray EncodeSSHString(std::string_view Value) {
  return EncodeSSHString({reinterpret_cast<const uint8_t*>(Value.data()), Value.size()});
}

ByteArray EncodeSSHMPInt(std::span<const uint8_t> Value) {
  // Leading zeros go first, so the sign byte depends on the first significant byte: 00 00 80
  // becomes 80 and is sent as 00 80 with length 2, while 00 7F is sent as 7F with length 1. The
  // number zero ends up empty, with length 0.
  size_t Start = 0;
  while (Start < Value.size() && Value[Start] == 0) ++Start;
  const auto Magnitude = Value.subspan(Start);
  return Prefixed(Magnitude, !Magnitude.empty() && Magnitude[0] >= 0x80);
}

TSSHReader::TSSHReader(const void* Buffer, int32_t Size) noexcept {
  // A negative Size cast to size_t would become a huge length, so FRest stays empty instead and
  // the first checked read throws.
  if (Size > 0) FRest = {static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Size)};
}

std::span<const uint8_t> TSSHReader::ReadBytes(size_t Count) {
  // Checked before FRest moves, which is what leaves the cursor in place after a failure.
  if (Count > FRest.size()) InvalidSize();
  const auto Field = FRest.first(Count);
  FRest = FRest.subspan(Count);
  return Field;
}

uint8_t TSSHReader::ReadByte() { return ReadBytes(1)[0]; }

uint16_t TSSHReader::ReadUInt16() {
  const auto Field = ReadBytes(2);
  return static_cast<uint16_t>((Field[0] << 8) | Field[1]);
}

uint32_t TSSHReader::ReadUInt32() { return platform::LoadBE32(ReadBytes(4).data()); }

uint64_t TSSHReader::ReadUInt64() { return platform::LoadBE64(ReadBytes(8).data()); }

bool TSSHReader::ReadBoolean() noexcept {
  if (FRest.empty()) return false;
  const bool Value = FRest[0] != 0;
  FRest = FRest.subspan(1);
  return Value;
}

std::span<const uint8_t> TSSHReader::ReadStringView() {
  if (FRest.size() < 4) InvalidSize();
  const uint32_t Length = platform::LoadBE32(FRest.data());
  // Subtracting 4 from the bytes held cannot wrap after the check above. Both limits are tested
  // before the length field is passed: with 10 bytes left, a length of 7 exceeds 6 and throws with
  // all 10 still unread.
  if (Length > SSH_MAX_FIELD_SIZE || Length > FRest.size() - 4) InvalidSize();
  FRest = FRest.subspan(4);
  return ReadBytes(Length);
}

ByteArray TSSHReader::ReadString() {
  const auto Field = ReadStringView();
  return ByteArray(Field.begin(), Field.end());
}

std::string TSSHReader::ReadStringBytes() { return Latin1ToText(ReadStringView()); }

ByteArray TSSHReader::ReadMPInt() {
  if (FRest.size() < 5) InvalidSize();
  auto Field = ReadStringView();
  // A second zero stays: the field 00 00 05 gives 00 05.
  if (!Field.empty() && Field[0] == 0) Field = Field.subspan(1);
  return ByteArray(Field.begin(), Field.end());
}

uint32_t DecodeSSHUInt32(const void* Buffer, int32_t Remaining) { return TSSHReader(Buffer, Remaining).ReadUInt32(); }

uint16_t DecodeSSHUInt16(const void* Buffer, int32_t Remaining) { return TSSHReader(Buffer, Remaining).ReadUInt16(); }

uint64_t DecodeSSHUInt64(const void* Buffer, int32_t Remaining) { return TSSHReader(Buffer, Remaining).ReadUInt64(); }

bool DecodeSSHBoolean(const void* Buffer, int32_t Remaining) { return TSSHReader(Buffer, Remaining).ReadBoolean(); }

ByteArray DecodeSSHString(const void* Buffer, int32_t Remaining) { return TSSHReader(Buffer, Remaining).ReadString(); }

std::string Latin1ToText(std::span<const uint8_t> Bytes) {
  std::string Text;
  Text.reserve(Bytes.size());
  for (const uint8_t Byte : Bytes) {
    if (Byte < 0x80) {
      Text.push_back(static_cast<char>(Byte));
    } else {
      // Codes from 0x80 to 0xFF take two UTF-8 bytes: E9 gives C0 | 3 = C3, then 80 | 29 = A9.
      Text.push_back(static_cast<char>(0xC0 | (Byte >> 6)));
      Text.push_back(static_cast<char>(0x80 | (Byte & 0x3F)));
    }
  }
  return Text;
}

std::string DecodeSSHStringBytes(const void* Buffer, int32_t Remaining) {
  return TSSHReader(Buffer, Remaining).ReadStringBytes();
}

ByteArray DecodeSSHMPInt(const void* Buffer, int32_t Remaining, int32_t& HeaderSize) {
  // A negative Remaining never reaches the subtraction below, because the reader is then empty and
  // ReadMPInt throws. For 00 00 00 02 00 80 the sum is 6 - 0 - 1 = 5.
  TSSHReader Reader(Buffer, Remaining);
  ByteArray Value = Reader.ReadMPInt();
  // The header is what the cursor passed over besides the magnitude: the length field and
  // a dropped zero byte.
  HeaderSize = static_cast<int32_t>(static_cast<size_t>(Remaining) - Reader.Remaining() - Value.size());
  return Value;
}

}  // namespace corvane::ssh
