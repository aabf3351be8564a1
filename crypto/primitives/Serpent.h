// Serpent block cipher (128-bit block, 32 rounds, keys up to 256 bits) in its bitslice
// form. Block and key words are little-endian, the byte order of the NESSIE vectors, so
// engine words pass through unchanged.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

// Round keys K0..K32, four words each; Kj starts at word 4j.
using TSerpentExpandedKey = uint32_t[132];

// Any key length: longer than 32 bytes is cut, shorter is padded with 0x01 and zeros.
void SerpentExpandKey(std::span<const uint8_t> Key, TSerpentExpandedKey& ExpandedKey);

void SerpentEncryptBlock(uint32_t& X0, uint32_t& X1, uint32_t& X2, uint32_t& X3,
                         const TSerpentExpandedKey& ExpandedKey);
void SerpentDecryptBlock(uint32_t& X0, uint32_t& X1, uint32_t& X2, uint32_t& X3,
                         const TSerpentExpandedKey& ExpandedKey);

}  // namespace corvane::crypto
