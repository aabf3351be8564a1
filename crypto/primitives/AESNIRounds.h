// Building blocks shared by the AES-NI files: round keys held in registers and several blocks
// enciphered side by side, so the pipelined AES unit is kept busy. Include only from files
// whose callers have checked the CPU first; every function carries the instruction-set target.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define CORVANE_HAVE_AESNI 1
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define CORVANE_TARGET_AESNI __attribute__((target("aes,ssse3,sse4.1")))
#define CORVANE_TARGET_AESNI_CLMUL __attribute__((target("aes,pclmul,ssse3,sse4.1")))

namespace corvane::crypto::aesni {

// The most blocks in flight: enough to cover the latency of one round on current cores.
constexpr size_t Lanes = 8;

CORVANE_TARGET_AESNI inline __m128i Load(const void* P) { return _mm_loadu_si128(static_cast<const __m128i*>(P)); }
CORVANE_TARGET_AESNI inline void Store(void* P, __m128i V) { _mm_storeu_si128(static_cast<__m128i*>(P), V); }

template <int Nr>
struct TRoundKeys {
  __m128i K[Nr + 1];
  CORVANE_TARGET_AESNI explicit TRoundKeys(const uint32_t* Schedule) {
    for (int R = 0; R <= Nr; ++R) K[R] = Load(Schedule + 4 * R);
  }
};

template <int Nr, size_t N>
CORVANE_TARGET_AESNI inline void EncryptBlocks(__m128i (&B)[N], const TRoundKeys<Nr>& Keys) {
  for (size_t I = 0; I < N; ++I) B[I] = _mm_xor_si128(B[I], Keys.K[0]);
#pragma GCC unroll 14
  for (int R = 1; R < Nr; ++R)
#pragma GCC unroll 8
    for (size_t I = 0; I < N; ++I) B[I] = _mm_aesenc_si128(B[I], Keys.K[R]);
  for (size_t I = 0; I < N; ++I) B[I] = _mm_aesenclast_si128(B[I], Keys.K[Nr]);
}

// With the InvMixColumns-prepared schedule, walked downwards.
template <int Nr, size_t N>
CORVANE_TARGET_AESNI inline void DecryptBlocks(__m128i (&B)[N], const TRoundKeys<Nr>& Keys) {
  for (size_t I = 0; I < N; ++I) B[I] = _mm_xor_si128(B[I], Keys.K[Nr]);
#pragma GCC unroll 14
  for (int R = Nr - 1; R > 0; --R)
#pragma GCC unroll 8
    for (size_t I = 0; I < N; ++I) B[I] = _mm_aesdec_si128(B[I], Keys.K[R]);
  for (size_t I = 0; I < N; ++I) B[I] = _mm_aesdeclast_si128(B[I], Keys.K[0]);
}

// Reverses the 16 bytes: big-endian counter blocks <-> numbers in the register's lanes.
CORVANE_TARGET_AESNI inline __m128i ByteSwap(__m128i V) {
  return _mm_shuffle_epi8(V, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Counter blocks kept as numbers: a 128-bit one in two 64-bit lanes (low lane least
// significant), or GCM's 32-bit one in the low 32-bit lane.
CORVANE_TARGET_AESNI inline __m128i Add128(__m128i V, uint64_t N) {
  const uint64_t Low = static_cast<uint64_t>(_mm_cvtsi128_si64(V));
  const uint64_t Sum = Low + N;
  const uint64_t Carry = Sum < Low ? 1 : 0;
  return _mm_add_epi64(V, _mm_set_epi64x(static_cast<int64_t>(Carry), static_cast<int64_t>(N)));
}

CORVANE_TARGET_AESNI inline __m128i Add32(__m128i V, uint32_t N) {
  return _mm_add_epi32(V, _mm_set_epi32(0, 0, 0, static_cast<int>(N)));
}

}  // namespace corvane::crypto::aesni

#endif
