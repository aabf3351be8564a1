// The SHA compression functions over runs of whole blocks, one per instruction-set path; the
// SHA unit picks one per call through the run-time CPU check. H holds the chaining values
// H0.. in order. Internal to the SHA unit and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::crypto::shablocks {

void SHA1Portable(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA256Portable(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA512Portable(uint64_t* H, const uint8_t* Blocks, size_t Count);

// SHANI.cpp: only when cpu::SHANI is enabled.
void SHA1SHANI(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA256SHANI(uint32_t* H, const uint8_t* Blocks, size_t Count);

// SHA2AVX2.cpp: only when cpu::AVX2 is enabled.
void SHA1AVX2(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA256AVX2(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA512AVX2(uint64_t* H, const uint8_t* Blocks, size_t Count);

// SHA2AVX512.cpp: only when cpu::AVX2 and cpu::AVX512 are enabled.
void SHA1AVX512(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA256AVX512(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA512AVX512(uint64_t* H, const uint8_t* Blocks, size_t Count);

// The fastest of the paths above that the processor allows.
void SHA1Blocks(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA256Blocks(uint32_t* H, const uint8_t* Blocks, size_t Count);
void SHA512Blocks(uint64_t* H, const uint8_t* Blocks, size_t Count);

// Multi-buffer kernels: one message per lane, lane L with its chaining values at H[L] and its
// next block at Data[L]; every lane runs Blocks blocks.
// SHALanesAVX2.cpp: only when cpu::AVX2 is enabled.
void SHA1x8AVX2(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks);
void SHA256x8AVX2(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks);
void SHA512x4AVX2(uint64_t* const* H, const uint8_t* const* Data, size_t Blocks);
// SHALanesAVX512.cpp: only when cpu::AVX512 is enabled.
void SHA1x16AVX512(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks);
void SHA256x16AVX512(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks);
void SHA512x8AVX512(uint64_t* const* H, const uint8_t* const* Data, size_t Blocks);

}  // namespace corvane::crypto::shablocks
