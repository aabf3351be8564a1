// Loading message words for the multi-buffer kernels on x86: each lane's bytes are loaded as a
// row of big-endian words and the rows are transposed into one register per word. Included by
// the AVX2 and AVX-512 kernel files after they define CORVANE_LANES_INLINE (AVX2 or wider).
#pragma once

#ifndef CORVANE_LANES_INLINE
#error "define CORVANE_LANES_INLINE for the kernel's instruction set first"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corvane::crypto::shalanes {

CORVANE_LANES_INLINE __m256i LoadRow(const uint8_t* P) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P)); }

// Eight big-endian 32-bit words from each of eight lanes; Out[t] holds word t of every lane.
CORVANE_LANES_INLINE void Transpose8x32(const uint8_t* const* Data, size_t Offset, __m256i* Out) {
  const __m256i Swap = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
  __m256i R[8], T[8], U[8];
  for (int L = 0; L < 8; ++L) R[L] = _mm256_shuffle_epi8(LoadRow(Data[L] + Offset), Swap);
  for (int P = 0; P < 4; ++P) {
    T[2 * P] = _mm256_unpacklo_epi32(R[2 * P], R[2 * P + 1]);
    T[2 * P + 1] = _mm256_unpackhi_epi32(R[2 * P], R[2 * P + 1]);
  }
  // U[4Q + k]: word k (and k + 4 in the high half) of lanes 4Q..4Q+3.
  for (int Q = 0; Q < 2; ++Q) {
    U[4 * Q + 0] = _mm256_unpacklo_epi64(T[4 * Q], T[4 * Q + 2]);
    U[4 * Q + 1] = _mm256_unpackhi_epi64(T[4 * Q], T[4 * Q + 2]);
    U[4 * Q + 2] = _mm256_unpacklo_epi64(T[4 * Q + 1], T[4 * Q + 3]);
    U[4 * Q + 3] = _mm256_unpackhi_epi64(T[4 * Q + 1], T[4 * Q + 3]);
  }
  for (int K = 0; K < 4; ++K) {
    Out[K] = _mm256_permute2x128_si256(U[K], U[4 + K], 0x20);
    Out[K + 4] = _mm256_permute2x128_si256(U[K], U[4 + K], 0x31);
  }
}

// Four big-endian 64-bit words from each of four lanes; Out[t] holds word t of every lane.
CORVANE_LANES_INLINE void Transpose4x64(const uint8_t* const* Data, size_t Offset, __m256i* Out) {
  const __m256i Swap = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL));
  __m256i R[4];
  for (int L = 0; L < 4; ++L) R[L] = _mm256_shuffle_epi8(LoadRow(Data[L] + Offset), Swap);
  const __m256i T0 = _mm256_unpacklo_epi64(R[0], R[1]), T1 = _mm256_unpackhi_epi64(R[0], R[1]);
  const __m256i T2 = _mm256_unpacklo_epi64(R[2], R[3]), T3 = _mm256_unpackhi_epi64(R[2], R[3]);
  Out[0] = _mm256_permute2x128_si256(T0, T2, 0x20);
  Out[1] = _mm256_permute2x128_si256(T1, T3, 0x20);
  Out[2] = _mm256_permute2x128_si256(T0, T2, 0x31);
  Out[3] = _mm256_permute2x128_si256(T1, T3, 0x31);
}

}  // namespace corvane::crypto::shalanes
