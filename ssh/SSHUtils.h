// The SSH wire types (RFC 4251 section 5): fixed-size integers, boolean, string and mpint, and
// the engine's exceptions. Decoders take the bytes left in the buffer and never advance.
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
