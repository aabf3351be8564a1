// Byte strings and the small helpers over them that every layer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform {

using ByteArray = std::vector<uint8_t>;

// The bytes of a text, as they are (no terminator, no conversion).
ByteArray BytesOf(std::string_view Text);
// The bytes of a byte string as text (no conversion).
std::string StringOf(std::span<const uint8_t> Bytes);

// Equal length and equal bytes.
bool CompareContent(std::span<const uint8_t> A, std::span<const uint8_t> B);

// A copy of Count bytes from Start; clamped to what the source holds.
ByteArray CloneArray(std::span<const uint8_t> Source, size_t Start, size_t Count);

// Runs a routine of the in/out size protocol (Call(Buffer, Size): a null buffer asks for the
// size, a true result means written) twice: for the size, then into a buffer of that size.
// Nothing when the size is not positive or the second call fails.
template <class TBytes = ByteArray, class TCall>
std::optional<TBytes> SizedCall(TCall&& Call) {
  int32_t Size = 0;
  Call(static_cast<void*>(nullptr), Size);
  if (Size <= 0) return std::nullopt;
  TBytes Out(static_cast<size_t>(Size));
  if (!Call(static_cast<void*>(Out.data()), Size)) return std::nullopt;
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

// Reverses the byte order of a 32-bit value.
constexpr uint32_t SwapUInt32(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// Big- and little-endian loads and stores on byte buffers.
constexpr uint32_t LoadBE32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}
constexpr uint64_t LoadBE64(const uint8_t* P) {
  return (uint64_t(LoadBE32(P)) << 32) | LoadBE32(P + 4);
}
constexpr uint32_t LoadLE32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
constexpr void StoreBE32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V >> 24);
  P[1] = uint8_t(V >> 16);
  P[2] = uint8_t(V >> 8);
  P[3] = uint8_t(V);
}
constexpr void StoreBE64(uint8_t* P, uint64_t V) {
  StoreBE32(P, uint32_t(V >> 32));
  StoreBE32(P + 4, uint32_t(V));
}
constexpr void StoreLE32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
  P[2] = uint8_t(V >> 16);
  P[3] = uint8_t(V >> 24);
}

// Hexadecimal text of bytes (lower case) and back; HexToBytes ignores white space and
// raises EConvertError on anything else that is not a hex digit pair.
std::string BytesToHex(std::span<const uint8_t> Bytes);
ByteArray HexToBytes(std::string_view Hex);

// Overwrites a buffer with zeros in a way the optimiser may not drop (for secrets).
void SecureZero(void* Buffer, size_t Size);
inline void SecureZero(ByteArray& Bytes) { SecureZero(Bytes.data(), Bytes.size()); }

}  // namespace corvane::platform
