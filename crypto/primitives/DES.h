// DES (FIPS 46-3) and triple DES (SP 800-67) over caller-owned key schedules. Blocks are
// the engine's two little-endian words; the routines read the bytes big-endian, as the
// standard numbers them.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

// Sixteen round keys, two words each: word 2i holds the 6-bit groups of S-boxes 1, 3, 5, 7
// of round i in its bytes 3..0, word 2i+1 those of S-boxes 2, 4, 6, 8.
using TDESExpandedKey = uint32_t[32];

// Parity bits (the low bit of each key byte) are ignored; weak keys are accepted.
void DESExpandKeyForEncryption(std::span<const uint8_t, 8> Key, TDESExpandedKey& ExpandedKey);
void DESExpandKeyForDecryption(std::span<const uint8_t, 8> Key, TDESExpandedKey& ExpandedKey);

// Encrypts with an encryption schedule, decrypts with a decryption schedule.
void DESProcessBlock(uint32_t& B0, uint32_t& B1, const TDESExpandedKey& ExpandedKey);

// DES with K1, then K2, then K3; EDE comes from the schedules passed in.
void TripleDESProcessBlock(uint32_t& B0, uint32_t& B1, const TDESExpandedKey& K1, const TDESExpandedKey& K2,
                           const TDESExpandedKey& K3);

}  // namespace corvane::crypto
