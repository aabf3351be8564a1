// SHA-1, SHA-256 and SHA-512 over two blocks per message schedule (SHATwoBlocks.h) with the
// AVX-512 forms of 256-bit instructions: a rotation is one instruction (vprord, vprorq) and a
// three-way xor another (vpternlog), which more than halves the schedule's share of the
// instructions. No 512-bit register is used, so the clock does not drop. Callers check
// cpu::AVX2 and cpu::AVX512 first.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__)
#define CORVANE_TARGET_AVX512VL __attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl")))
#define CORVANE_TWOBLOCKS_INLINE_LAMBDA CORVANE_TARGET_AVX512VL __attribute__((always_inline))
#define CORVANE_TWOBLOCKS_INLINE inline CORVANE_TWOBLOCKS_INLINE_LAMBDA
#include "crypto/primitives/SHATwoBlocks.h"

namespace corvane::crypto::shablocks {

namespace {

struct TAVX512Vector {
  template <int N>
  CORVANE_TWOBLOCKS_INLINE static __m256i Rotr32(__m256i X) {
    return _mm256_ror_epi32(X, N);
  }
  template <int N>
  CORVANE_TWOBLOCKS_INLINE static __m256i Rotr64(__m256i X) {
    return _mm256_ror_epi64(X, N);
  }
  CORVANE_TWOBLOCKS_INLINE static __m256i Xor3(__m256i A, __m256i B, __m256i C) {
    return _mm256_ternarylogic_epi32(A, B, C, 0x96);
  }
};

}  // namespace

CORVANE_TARGET_AVX512VL void SHA1AVX512(uint32_t* H, const uint8_t* Data, size_t Count) {
  SHA1Blocks<TSHA1Schedule<TAVX512Vector>>(H, Data, Count);
}

CORVANE_TARGET_AVX512VL void SHA256AVX512(uint32_t* H, const uint8_t* Data, size_t Count) {
  SHA2Blocks<TSHA256Schedule<TAVX512Vector>, TSHA2Rounds<uint32_t>>(H, Data, Count);
}

CORVANE_TARGET_AVX512VL void SHA512AVX512(uint64_t* H, const uint8_t* Data, size_t Count) {
  SHA2Blocks<TSHA512Schedule<TAVX512Vector>, TSHA2Rounds<uint64_t>>(H, Data, Count);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
void SHA1AVX512(uint32_t*, const uint8_t*, size_t) {}
void SHA256AVX512(uint32_t*, const uint8_t*, size_t) {}
void SHA512AVX512(uint64_t*, const uint8_t*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
