// NH with AVX2, two 32-byte blocks per step: the words of both blocks plus the key are
// regrouped so that every pair NH multiplies (word i with word i + 4) meets in one 64-bit lane,
// four products per multiply instruction, summed in four 64-bit lanes per stream.
#include "crypto/primitives/UMACNH.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define CORVANE_TARGET_AVX2 __attribute__((target("avx2")))

namespace corvane::crypto::umacnh {

namespace {

CORVANE_TARGET_AVX2 inline __m256i Load(const void* P) { return _mm256_loadu_si256(static_cast<const __m256i*>(P)); }

// Adds the eight products of one stream for the blocks X and Y (message plus key, 32-bit lanes).
CORVANE_TARGET_AVX2 inline __m256i Products(__m256i Sum, __m256i X, __m256i Y) {
  const __m256i Low = _mm256_permute2x128_si256(X, Y, 0x20);   // words 0-3 of X, then of Y
  const __m256i High = _mm256_permute2x128_si256(X, Y, 0x31);  // words 4-7 of X, then of Y
  Sum = _mm256_add_epi64(Sum, _mm256_mul_epu32(Low, High));
  return _mm256_add_epi64(Sum, _mm256_mul_epu32(_mm256_srli_epi64(Low, 32), _mm256_srli_epi64(High, 32)));
}

template <int Streams>
CORVANE_TARGET_AVX2 void NH(const uint32_t* Key, const uint8_t* M, size_t Count, uint64_t* Sums) {
  __m256i Sum[Streams];
  for (int S = 0; S < Streams; ++S) Sum[S] = _mm256_setzero_si256();
  for (; Count >= 64; Count -= 64, M += 64, Key += 16) {
    const __m256i X = Load(M), Y = Load(M + 32);
    for (int S = 0; S < Streams; ++S)
      Sum[S] = Products(Sum[S], _mm256_add_epi32(X, Load(Key + 4 * S)), _mm256_add_epi32(Y, Load(Key + 4 * S + 8)));
  }
  for (int S = 0; S < Streams; ++S) {
    alignas(32) uint64_t Lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Sum[S]);
    Sums[S] += Lanes[0] + Lanes[1] + Lanes[2] + Lanes[3];
  }
}

}  // namespace

CORVANE_TARGET_AVX2 void NHAVX2(const uint32_t* Key, const uint8_t* M, size_t Count, uint64_t* Sums, int Streams) {
  switch (Streams) {
    case 1: NH<1>(Key, M, Count, Sums); break;
    case 2: NH<2>(Key, M, Count, Sums); break;
    case 3: NH<3>(Key, M, Count, Sums); break;
    default: NH<4>(Key, M, Count, Sums); break;
  }
}

}  // namespace corvane::crypto::umacnh

#else

namespace corvane::crypto::umacnh {
void NHAVX2(const uint32_t*, const uint8_t*, size_t, uint64_t*, int) {}
}  // namespace corvane::crypto::umacnh

#endif
