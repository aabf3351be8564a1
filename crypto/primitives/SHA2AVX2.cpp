// SHA-1, SHA-256 and SHA-512 over two blocks per message schedule (SHATwoBlocks.h) with AVX2
// vector code, its rotations as two shifts. Callers check cpu::AVX2 (which includes BMI2) first.
// Processors with SHA-NI take SHANI.cpp for SHA-1 and SHA-256, those with AVX-512 SHA2AVX512.cpp.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__)
#define CORVANE_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#define CORVANE_TWOBLOCKS_INLINE_LAMBDA CORVANE_TARGET_AVX2 __attribute__((always_inline))
#define CORVANE_TWOBLOCKS_INLINE inline CORVANE_TWOBLOCKS_INLINE_LAMBDA
#include "crypto/primitives/SHATwoBlocks.h"

namespace corvane::crypto::shablocks {

namespace {

struct TAVX2Vector {
  template <int N>
  CORVANE_TWOBLOCKS_INLINE static __m256i Rotr32(__m256i X) {
    return _mm256_or_si256(_mm256_srli_epi32(X, N), _mm256_slli_epi32(X, 32 - N));
  }
  template <int N>
  CORVANE_TWOBLOCKS_INLINE static __m256i Rotr64(__m256i X) {
    return _mm256_or_si256(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
  }
  CORVANE_TWOBLOCKS_INLINE static __m256i Xor3(__m256i A, __m256i B, __m256i C) {
    return _mm256_xor_si256(_mm256_xor_si256(A, B), C);
  }
};

}  // namespace

CORVANE_TARGET_AVX2 void SHA1AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  SHA1Blocks<TSHA1Schedule<TAVX2Vector>>(H, Data, Count);
}

CORVANE_TARGET_AVX2 void SHA256AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  SHA2Blocks<TSHA256Schedule<TAVX2Vector>, TSHA2Rounds<uint32_t>>(H, Data, Count);
}

CORVANE_TARGET_AVX2 void SHA512AVX2(uint64_t* H, const uint8_t* Data, size_t Count) {
  SHA2Blocks<TSHA512Schedule<TAVX2Vector>, TSHA2Rounds<uint64_t>>(H, Data, Count);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
void SHA1AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA256AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA512AVX2(uint64_t*, const uint8_t*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
