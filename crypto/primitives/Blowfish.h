// Blowfish block cipher (Schneier, 1993) over a caller-owned key context. The block
// halves are big-endian words, as in the published description; the cipher class that
// feeds little-endian engine words swaps their bytes around these calls.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::crypto {

struct TBlowfishContext {
  uint32_t P[18];  // P0..P17
  uint32_t S0[256];
  uint32_t S1[256];
  uint32_t S2[256];
  uint32_t S3[256];
};

// Writes the whole context from a key of at least one byte (only the first 72 count).
// An empty key raises EEncryptionError "Invalid key size [0 bits]".
void BlowfishExpandKey(TBlowfishContext& Context, std::span<const uint8_t> Key);

void BlowfishEncryptBlock(const TBlowfishContext& Context, uint32_t& L, uint32_t& R);
void BlowfishDecryptBlock(const TBlowfishContext& Context, uint32_t& L, uint32_t& R);

}  // namespace corvane::crypto
