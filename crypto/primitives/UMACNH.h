// UMAC's layer-1 hash (NH) on the vector path. Internal to the UMAC unit and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::crypto::umacnh {

// Adds NH of Count bytes (a multiple of 64) of M to Sums[0..Streams-1], stream s keyed from
// Key + 4s, the key advancing 8 words per 32 bytes as in the portable routine. Streams is 1..4;
// only when cpu::AVX2 is enabled.
void NHAVX2(const uint32_t* Key, const uint8_t* M, size_t Count, uint64_t* Sums, int Streams);

}  // namespace corvane::crypto::umacnh
