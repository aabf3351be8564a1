// SSH wire encoding.
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace {

[[noreturn]] void InvalidSize() { throw ESSHError("Invalid size"); }

const uint8_t* Bytes(const void* Buffer) { return static_cast<const uint8_t*>(Buffer); }

void Require(int32_t Remaining, int32_t Needed) {
  if (Remaining < Needed) InvalidSize();
}

// The length field of a string or mpint, checked against the limit and the bytes that follow.
uint32_t FieldLength(const void* Buffer, int32_t Remaining) {
  const uint32_t Length = platform::LoadBE32(Bytes(Buffer));
  if (Length > SSH_MAX_FIELD_SIZE || Length > static_cast<uint32_t>(Remaining - 4)) InvalidSize();
  return Length;
}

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
  return {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
}

ByteArray EncodeSSHUInt64(uint64_t Value) {
  ByteArray Result(8);
  platform::StoreBE64(Result.data(), Value);
  return Result;
}

ByteArray EncodeSSHBoolean(bool Value) { return {static_cast<uint8_t>(Value ? 1 : 0)}; }

ByteArray EncodeSSHString(std::span<const uint8_t> Value, bool Number) {
  return Prefixed(Value, Number && !Value.empty() && Value[0] >= 0x80);
}

ByteArray EncodeSSHString(std::string_view Value) {
  return EncodeSSHString({reinterpret_cast<const uint8_t*>(Value.data()), Value.size()});
}

ByteArray EncodeSSHMPInt(std::span<const uint8_t> Value) {
  size_t Start = 0;
  while (Start < Value.size() && Value[Start] == 0) ++Start;
  const auto Magnitude = Value.subspan(Start);
  return Prefixed(Magnitude, !Magnitude.empty() && Magnitude[0] >= 0x80);
}

uint32_t DecodeSSHUInt32(const void* Buffer, int32_t Remaining) {
  Require(Remaining, 4);
  return platform::LoadBE32(Bytes(Buffer));
}

uint16_t DecodeSSHUInt16(const void* Buffer, int32_t Remaining) {
  Require(Remaining, 2);
  return static_cast<uint16_t>((Bytes(Buffer)[0] << 8) | Bytes(Buffer)[1]);
}

uint64_t DecodeSSHUInt64(const void* Buffer, int32_t Remaining) {
  Require(Remaining, 8);
  return platform::LoadBE64(Bytes(Buffer));
}

bool DecodeSSHBoolean(const void* Buffer, int32_t Remaining) { return Remaining > 0 && Bytes(Buffer)[0] != 0; }

ByteArray DecodeSSHString(const void* Buffer, int32_t Remaining) {
  Require(Remaining, 4);
  const uint32_t Length = FieldLength(Buffer, Remaining);
  const uint8_t* Body = Bytes(Buffer) + 4;
  return ByteArray(Body, Body + Length);
}

std::string DecodeSSHStringBytes(const void* Buffer, int32_t Remaining) {
  std::string Text;
  for (uint8_t Byte : DecodeSSHString(Buffer, Remaining)) {
    if (Byte < 0x80) {
      Text.push_back(static_cast<char>(Byte));
    } else {
      Text.push_back(static_cast<char>(0xC0 | (Byte >> 6)));
      Text.push_back(static_cast<char>(0x80 | (Byte & 0x3F)));
    }
  }
  return Text;
}

ByteArray DecodeSSHMPInt(const void* Buffer, int32_t Remaining, int32_t& HeaderSize) {
  Require(Remaining, 5);
  const uint32_t Length = FieldLength(Buffer, Remaining);
  const uint8_t* Body = Bytes(Buffer) + 4;
  HeaderSize = 4;
  if (Length == 0) return {};
  if (Body[0] == 0) {
    HeaderSize = 5;
    return ByteArray(Body + 1, Body + Length);
  }
  return ByteArray(Body, Body + Length);
}

}  // namespace corvane::ssh
