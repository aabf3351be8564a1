// IDEA block cipher (eight rounds and the output transformation) with 128-bit keys.
// Blocks are the engine's two little-endian words; the routines read each half as two
// big-endian 16-bit numbers, as the standard does.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

// Six subkeys per round, then the four of the output transformation, in order of use.
using TIDEAExpandedKey = uint16_t[52];

void IDEAExpandKey(std::span<const uint8_t, 16> Key, TIDEAExpandedKey& ExpandedKey);
// The decryption subkeys of an encryption key.
void IDEAInvertKey(const TIDEAExpandedKey& EncryptionKey, TIDEAExpandedKey& DecryptionKey);
// Encrypts with expanded subkeys, decrypts with inverted ones.
void IDEAProcessBlock(uint32_t& Half1, uint32_t& Half2, const TIDEAExpandedKey& ExpandedKey);

}  // namespace corvane::crypto
