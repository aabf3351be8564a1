// The multi-buffer SHA kernels for AVX2: eight SHA-1 or SHA-256 messages, or four SHA-512
// messages, one per lane. Callers check cpu::AVX2 first.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__)
// A function that inlines these helpers must itself be compiled for AVX2, hence the target
// attribute on the exported kernels below.
#define CORVANE_LANES_INLINE inline __attribute__((always_inline, target("avx2")))
#include "crypto/primitives/SHALanes.h"
#include "crypto/primitives/SHALanesX86.h"

namespace corvane::crypto::shablocks {

namespace {

// Holds the operations that ignore word boundaries; additions, shifts and rotations depend on the
// word width and live in the derived types.
template <typename TWord>
struct TAVX2Base {
  using T = __m256i;
  using Word = TWord;
  // A 32-byte register gives 8 lanes of 32-bit words or 4 of 64-bit words.
  static constexpr int Lanes = 32 / sizeof(TWord);
  static constexpr int Bits = 8 * sizeof(TWord);

  CORVANE_LANES_INLINE static T Xor(T A, T B) { return _mm256_xor_si256(A, B); }
  CORVANE_LANES_INLINE static T Or(T A, T B) { return _mm256_or_si256(A, B); }
  CORVANE_LANES_INLINE static T Xor3(T A, T B, T C) { return Xor(Xor(A, B), C); }
  // Picks F where a bit of E is 1 and G where it is 0. The two halves never overlap, so Xor joins
  // them without loss.
  CORVANE_LANES_INLINE static T Ch(T E, T F, T G) { return Xor(_mm256_and_si256(E, F), _mm256_andnot_si256(E, G)); }
  // A bit is set when at least two inputs have it: for A = 1, B = 0, C = 1 the first term is 0 and
  // the second is 1.
  CORVANE_LANES_INLINE static T Maj(T A, T B, T C) { return Or(_mm256_and_si256(A, B), _mm256_and_si256(C, Or(A, B))); }
  // An aligned access: P must lie on a 32-byte boundary, which the alignas(64) column in
  // TLaneState provides.
  CORVANE_LANES_INLINE static T Load(const TWord* P) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(P)); }
  CORVANE_LANES_INLINE static void Store(TWord* P, T X) { _mm256_store_si256(reinterpret_cast<__m256i*>(P), X); }
};

struct TAVX2x32 : TAVX2Base<uint32_t> {
  CORVANE_LANES_INLINE static T Add(T A, T B) { return _mm256_add_epi32(A, B); }
  template <int N>
  CORVANE_LANES_INLINE static T Shr(T X) {
    return _mm256_srli_epi32(X, N);
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotl(T X) {
    return Or(_mm256_slli_epi32(X, N), _mm256_srli_epi32(X, 32 - N));
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotr(T X) {
    // Turning right by N equals turning left by 32 - N, so Rotr<7> is Rotl<25>.
    return Rotl<32 - N>(X);
  }
  CORVANE_LANES_INLINE static T Set1(uint32_t W) { return _mm256_set1_epi32(static_cast<int>(W)); }
  CORVANE_LANES_INLINE static void LoadWords(const uint8_t* const* Data, size_t Offset, T (&W)[16]) {
    shalanes::Transpose8x32(Data, Offset, W);
    // The second half of the 64-byte block supplies words 8 to 15.
    shalanes::Transpose8x32(Data, Offset + 32, W + 8);
  }
};

// Rotl is absent because only the SHA-1 rounds use it, and they run on 32-bit words.
struct TAVX2x64 : TAVX2Base<uint64_t> {
  CORVANE_LANES_INLINE static T Add(T A, T B) { return _mm256_add_epi64(A, B); }
  template <int N>
  CORVANE_LANES_INLINE static T Shr(T X) {
    return _mm256_srli_epi64(X, N);
  }
  template <int N>
  CORVANE_LANES_INLINE static T Rotr(T X) {
    return Or(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
  }
  CORVANE_LANES_INLINE static T Set1(uint64_t W) { return _mm256_set1_epi64x(static_cast<long long>(W)); }
  CORVANE_LANES_INLINE static void LoadWords(const uint8_t* const* Data, size_t Offset, T (&W)[16]) {
    // Each pass takes 32 bytes, or four words, per lane: G = 3 reads from Offset + 96 into W[12]
    // to W[15].
    for (int G = 0; G < 4; ++G)
      shalanes::Transpose4x64(Data, Offset + 32 * static_cast<size_t>(G), W + 4 * G);
  }
};

}  // namespace

// All eight entries of H and Data must be usable, even for lanes whose result is not wanted,
// because every lane is loaded and stored.
__attribute__((target("avx2"))) void SHA1x8AVX2(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks) {
  shalanes::SHA1Lanes<TAVX2x32>(H, Data, Blocks);
}

__attribute__((target("avx2"))) void SHA256x8AVX2(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks) {
  shalanes::SHA2Lanes<TAVX2x32>(H, Data, Blocks);
}

__attribute__((target("avx2"))) void SHA512x4AVX2(uint64_t* const* H, const uint8_t* const* Data, size_t Blocks) {
  shalanes::SHA2Lanes<TAVX2x64>(H, Data, Blocks);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
// Empty bodies that leave H untouched, so callers must not choose them when AVX2 is not reported.
void SHA1x8AVX2(uint32_t* const*, const uint8_t* const*, size_t) {}
void SHA256x8AVX2(uint32_t* const*, const uint8_t* const*, size_t) {}
void SHA512x4AVX2(uint64_t* const*, const uint8_t* const*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
