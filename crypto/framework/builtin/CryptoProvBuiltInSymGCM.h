// Block arithmetic of the authenticated modes GCM (SP 800-38D) and CCM (SP 800-38C) on
// 16-byte blocks, big-endian as the standards number them. The engine's GCM and CCM modes
// (CryptoProvBuiltInSym.h) are built on these.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace corvane::crypto {

using TAEADBlock = std::array<uint8_t, 16>;

// inc32: bytes 12..15 as a big-endian counter plus 1 modulo 2^32; the rest copied.
void GCMIncrement32(const TAEADBlock& Src, TAEADBlock& Dst);
// The CCM counter step: the last q bytes (q - 1 in the low three bits of byte 0) as a
// big-endian counter plus 1; the rest copied.
void CCMIncrementCounter(const TAEADBlock& Src, TAEADBlock& Dst);
// Z := X * Y in GF(2^128) with the bit order and reduction of SP 800-38D.
void GHASHMultiply(const TAEADBlock& X, const TAEADBlock& Y, TAEADBlock& Z);
// Z := (A xor B) * H.
void GHASHXorMultiply(const TAEADBlock& A, const TAEADBlock& B, const TAEADBlock& H, TAEADBlock& Z);
// GHASH_H over Data; Data not a multiple of 16 bytes leaves Z unchanged.
void GHASH(std::span<const uint8_t> Data, const TAEADBlock& H, TAEADBlock& Z);
// Significant bits of V; 0 for V <= 0.
int32_t BitLength(int64_t V);

}  // namespace corvane::crypto
