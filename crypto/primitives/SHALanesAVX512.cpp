// The multi-buffer SHA kernels for AVX-512: sixteen SHA-1 or SHA-256 messages, or eight SHA-512
// messages, one per lane, with the rotations and three-input logic in single instructions.
// Callers check cpu::AVX512 first.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__)
// GCC 12 takes the undefined upper lanes inside its own AVX-512 intrinsics for uninitialised
// values of ours.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define CORVANE_LANES_INLINE inline __attribute__((always_inline, target("avx2,avx512f")))
#include "crypto/primitives/SHALanes.h"
#include "crypto/primitives/SHALanesX86.h"

namespace corvane::crypto::shablocks {

namespace {

// Supplies the 512-bit vector operations that the lane-generic SHA templates are instantiated
// with, and three entry points that do nothing but pick a template and a word size. Bitwise logic
// and memory access sit in a shared base; additions, shifts, rotations and message loading depend
// on the word width and sit in two derived types. Message loading transposes 256-bit halves for
// the lower and upper lanes separately, then joins them here, where the insert overwrites the
// upper half that the cast leaves undefined.
CORVANE_LANES_INLINE __m512i Join(__m256i Low, __m256i High) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(Low), High, 1);
}

template <typename TWord>
struct TAVX512Base {
  using T = __m512i;
  using Word = TWord;
  // 64 bytes per register: 16 lanes of uint32_t or 8 of uint64_t.
  static constexpr int Lanes = 64 / sizeof(TWord);

  CORVANE_LANES_INLINE static T Xor(T A, T B) { return _mm512_xor_si512(A, B); }
  CORVANE_LANES_INLINE static T Or(T A, T B) { return _mm512_or_si512(A, B); }
  // The immediate is a truth table indexed by the bits (A, B, C) as a number 0..7; 0x96 sets
  // entries 1, 2, 4 and 7, the odd parities. Being bitwise, the epi32 form serves 64-bit lanes
  // too.
  CORVANE_LANES_INLINE static T Xor3(T A, T B, T C) { return _mm512_ternarylogic_epi32(A, B, C, 0x96); }
  // 0xCA yields F where E is 1 (entries 6, 7) and G where E is 0 (entries 1, 3).
  CORVANE_LANES_INLINE static T Ch(T E, T F, T G) { return _mm512_ternarylogic_epi32(E, F, G, 0xCA); }
  CORVANE_LANES_INLINE static T Maj(T A, T B, T C) { return _mm512_ternarylogic_epi32(A, B, C, 0xE8); }
  // Aligned access: P must be on a 64-byte boundary, or the instruction faults; the same holds for
  // Store.
  CORVANE_LANES_INLINE static T Load(const TWord* P) { return _mm512_load_si512(P); }
  CORVANE_LANES_INLINE static void Store(TWord* P, T X) { _mm512_store_si512(P, X); }
};

struct TAVX512x32 : TAVX512Base<uint32_t> {
  // Wraps modulo 2^32 in each lane, with no carry into the next.
  CORVANE_LANES_INLINE static T Add(T A, T B) { return _mm512_add_epi32(A, B); }
  template <int N>
  CORVANE_LANES_INLINE static T Shr(T X) {
    return _mm512_srli_epi32(X, N);
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotl(T X) {
    return _mm512_rol_epi32(X, N);
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotr(T X) {
    return _mm512_ror_epi32(X, N);
  }
  CORVANE_LANES_INLINE static T Set1(uint32_t W) { return _mm512_set1_epi32(static_cast<int>(W)); }
  // Reads 64 bytes at Offset from each of 16 pointers, lanes 0-7 going to the low half. With Half
  // = 1 and K = 2, W[10] gets bytes 40..43 of every lane.
  CORVANE_LANES_INLINE static void LoadWords(const uint8_t* const* Data, size_t Offset, T (&W)[16]) {
    for (int Half = 0; Half < 2; ++Half) {
      __m256i Low[8], High[8];
      const size_t At = Offset + 32 * static_cast<size_t>(Half);
      shalanes::Transpose8x32(Data, At, Low);
      shalanes::Transpose8x32(Data + 8, At, High);
      for (int K = 0; K < 8; ++K) W[8 * Half + K] = Join(Low[K], High[K]);
    }
  }
};

struct TAVX512x64 : TAVX512Base<uint64_t> {
  CORVANE_LANES_INLINE static T Add(T A, T B) { return _mm512_add_epi64(A, B); }
  template <int N>
  CORVANE_LANES_INLINE static T Shr(T X) {
    return _mm512_srli_epi64(X, N);
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotr(T X) {
    return _mm512_ror_epi64(X, N);
  }
  CORVANE_LANES_INLINE static T Set1(uint64_t W) { return _mm512_set1_epi64(static_cast<long long>(W)); }
  // Reads 128 bytes from each of 8 pointers, four words a pass: G = 2 and K = 1 fill W[9] from
  // bytes 72..79.
  CORVANE_LANES_INLINE static void LoadWords(const uint8_t* const* Data, size_t Offset, T (&W)[16]) {
    for (int G = 0; G < 4; ++G) {
      __m256i Low[4], High[4];
      const size_t At = Offset + 32 * static_cast<size_t>(G);
      shalanes::Transpose4x64(Data, At, Low);
      shalanes::Transpose4x64(Data + 4, At, High);
      for (int K = 0; K < 4; ++K) W[4 * G + K] = Join(Low[K], High[K]);
    }
  }
};

}  // namespace

// The target must cover that of the always_inline helpers, or GCC refuses to inline them.
__attribute__((target("avx2,avx512f"))) void SHA1x16AVX512(uint32_t* const* H, const uint8_t* const* Data,
                                                          size_t Blocks) {
  shalanes::SHA1Lanes<TAVX512x32>(H, Data, Blocks);
}

__attribute__((target("avx2,avx512f"))) void SHA256x16AVX512(uint32_t* const* H, const uint8_t* const* Data,
                                                            size_t Blocks) {
  shalanes::SHA2Lanes<TAVX512x32>(H, Data, Blocks);
}

__attribute__((target("avx2,avx512f"))) void SHA512x8AVX512(uint64_t* const* H, const uint8_t* const* Data,
                                                           size_t Blocks) {
  shalanes::SHA2Lanes<TAVX512x64>(H, Data, Blocks);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
// Empty bodies keep the symbols defined on other architectures; H stays unchanged.
void SHA1x16AVX512(uint32_t* const*, const uint8_t* const*, size_t) {}
void SHA256x16AVX512(uint32_t* const*, const uint8_t* const*, size_t) {}
void SHA512x8AVX512(uint64_t* const*, const uint8_t* const*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
