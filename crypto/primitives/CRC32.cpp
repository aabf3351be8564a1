// Table-driven CRC-32 register update, one lookup per byte.
#include "crypto/primitives/CRC32.h"

#include <array>

namespace corvane::crypto {

namespace {

constexpr std::array<uint32_t, 256> CRCTable = [] {
  std::array<uint32_t, 256> T{};
  for (uint32_t I = 0; I < 256; ++I) {
    uint32_t C = I;
    for (int Bit = 0; Bit < 8; ++Bit) C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
    T[I] = C;
  }
  return T;
}();

}  // namespace

uint32_t CRC32Update(const void* Buffer, uint32_t Count, uint32_t Crc) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  // The reflected register shifts right, so each input byte meets its low byte. A Count of 0
  // returns Crc unchanged.
  for (uint32_t I = 0; I < Count; ++I) Crc = (Crc >> 8) ^ CRCTable[(P[I] ^ Crc) & 0xFF];
  return Crc;
}

}  // namespace corvane::crypto
