// The SSH wire types (RFC 4251 section 5): fixed-size integers, boolean, string and mpint, the
// engine's exceptions, and TSSHReader, the one bounds-checked cursor through which every parser
// of peer bytes reads them. The Decode... functions are single-field reads of the same cursor.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Bytes.h"
#include "platform/Exceptions.h"

namespace corvane::ssh {

using platform::ByteArray;
using platform::EBaseError;

CORVANE_DECLARE_EXCEPTION(ESSHError, EBaseError);
CORVANE_DECLARE_EXCEPTION(ESSHSilentException, EBaseError);

inline constexpr const char* SSilentExceptionMessage = "Internally used and handled exception. Please ignore.";

// No string or mpint longer than this is ever decoded.
inline constexpr uint32_t SSH_MAX_FIELD_SIZE = 32768;

ByteArray EncodeSSHUInt32(uint32_t Value);
ByteArray EncodeSSHUInt16(uint32_t Value);
ByteArray EncodeSSHUInt64(uint64_t Value);
ByteArray EncodeSSHBoolean(bool Value);
// With Number set, a 0x00 byte goes in front of a first byte of 0x80 or above.
ByteArray EncodeSSHString(std::span<const uint8_t> Value, bool Number = false);
ByteArray EncodeSSHString(std::string_view Value);
// Value is an unsigned big-endian number; the result is its minimal mpint.
ByteArray EncodeSSHMPInt(std::span<const uint8_t> Value);

// A read cursor over bytes it does not own: it holds the span not yet read. Each Read checks
// the field against that span and moves past it; a field that is short or over the size limit
// raises ESSHError "Invalid size" and leaves the cursor where it was. Handlers read fields
// through it in order and never compute offsets themselves.
class TSSHReader {
public:
  TSSHReader() = default;
  explicit TSSHReader(std::span<const uint8_t> Data) noexcept : FRest(Data) {}
  // Size is the byte count from Buffer; zero or negative gives an empty cursor.
  TSSHReader(const void* Buffer, int32_t Size) noexcept;

  size_t Remaining() const noexcept { return FRest.size(); }
  bool AtEnd() const noexcept { return FRest.empty(); }
  // The bytes not yet read.
  std::span<const uint8_t> Rest() const noexcept { return FRest; }

  uint8_t ReadByte();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  // Never fails: an exhausted cursor reads false.
  bool ReadBoolean() noexcept;
  // A string of at most SSH_MAX_FIELD_SIZE bytes. The view points into the cursor's bytes.
  std::span<const uint8_t> ReadStringView();
  ByteArray ReadString();
  // The string's bytes as text, each byte one character of the same code (Latin-1 into UTF-8).
  std::string ReadStringBytes();
  // An mpint's magnitude: one leading 0x00 byte is dropped, a set top bit is not a sign. Five
  // bytes must remain even for a zero-length mpint.
  ByteArray ReadMPInt();
  // Count raw bytes (no length field, no size limit beyond the bytes held).
  std::span<const uint8_t> ReadBytes(size_t Count);
  void Skip(size_t Count) { ReadBytes(Count); }

private:
  std::span<const uint8_t> FRest;
};

// Bytes as text, each byte the character of the same code (Latin-1 into UTF-8).
std::string Latin1ToText(std::span<const uint8_t> Bytes);

// Remaining is the number of bytes from Buffer to the end of the data (may be zero or
// negative). Every failure raises ESSHError "Invalid size".
uint32_t DecodeSSHUInt32(const void* Buffer, int32_t Remaining);
uint16_t DecodeSSHUInt16(const void* Buffer, int32_t Remaining);
uint64_t DecodeSSHUInt64(const void* Buffer, int32_t Remaining);
// Never fails: an exhausted buffer reads as false.
bool DecodeSSHBoolean(const void* Buffer, int32_t Remaining);
ByteArray DecodeSSHString(const void* Buffer, int32_t Remaining);
// The string's bytes as text, each byte one character of the same code (Latin-1 into UTF-8).
std::string DecodeSSHStringBytes(const void* Buffer, int32_t Remaining);
// The magnitude; HeaderSize is 5 when one leading 0x00 byte was dropped, else 4.
ByteArray DecodeSSHMPInt(const void* Buffer, int32_t Remaining, int32_t& HeaderSize);

}  // namespace corvane::ssh
