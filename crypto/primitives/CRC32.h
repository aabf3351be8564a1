// The CRC-32 register update of IEEE 802.3 (reflected polynomial EDB88320).
#pragma once

#include <cstdint>

namespace corvane::crypto {

// Runs Count bytes through the register Crc and returns it. Nothing is inverted before or after:
// the usual CRC-32 is CRC32Update(..., 0xFFFFFFFF) ^ 0xFFFFFFFF, while the built-in CRC-32 hash
// starts from 0 and reports the register as it is.
uint32_t CRC32Update(const void* Buffer, uint32_t Count, uint32_t Crc);

}  // namespace corvane::crypto
