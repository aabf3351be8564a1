// SHA-1 and SHA-256 with the x86 SHA extensions, compiled for them per function; callers check
// cpu::SHANI first. The message schedule and the rounds both run in the SHA unit: four schedule
// words per register, four rounds (SHA-256: two per instruction) per step.
#include "crypto/primitives/SHABlocks.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "crypto/primitives/SHARounds.h"

#define CORVANE_TARGET_SHANI __attribute__((target("sha,ssse3,sse4.1")))

namespace corvane::crypto::shablocks {

namespace {

inline CORVANE_TARGET_SHANI __m128i Load(const void* P) { return _mm_loadu_si128(static_cast<const __m128i*>(P)); }

// ---- SHA-1 ----

// Group G: schedule words 4G..4G+3 with word 4G in the highest lane, as the instructions
// expect; from group 4 on, W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
template <int G>
inline CORVANE_TARGET_SHANI void SHA1Group(__m128i (&M)[20], __m128i& ABCD, __m128i& Before, __m128i E) {
  if constexpr (G >= 4) M[G] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(M[G - 4], M[G - 3]), M[G - 2]), M[G - 1]);
  // E of this group: the input E for the first, else rol30 of A from before the last group.
  const __m128i WE = G == 0 ? _mm_add_epi32(E, M[0]) : _mm_sha1nexte_epu32(Before, M[G]);
  Before = ABCD;
  ABCD = _mm_sha1rnds4_epu32(ABCD, WE, G / 5);
}

template <int... G>
inline CORVANE_TARGET_SHANI void SHA1Groups(__m128i (&M)[20], __m128i& ABCD, __m128i& Before, __m128i E,
                                            std::integer_sequence<int, G...>) {
  (SHA1Group<G>(M, ABCD, Before, E), ...);
}

// ---- SHA-256 ----

template <int G>
inline CORVANE_TARGET_SHANI void SHA256Group(__m128i (&M)[16], __m128i& ABEF, __m128i& CDGH) {
  // From group 4 on: W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]), word t in the lowest lane.
  if constexpr (G >= 4)
    M[G] = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(M[G - 4], M[G - 3]),
                                              _mm_alignr_epi8(M[G - 1], M[G - 2], 4)),
                                M[G - 1]);
  const __m128i WK = _mm_add_epi32(M[G], Load(sharounds::K256 + 4 * G));
  // Two rounds each; after two rounds the old A, B, E, F are the new C, D, G, H.
  CDGH = _mm_sha256rnds2_epu32(CDGH, ABEF, WK);
  ABEF = _mm_sha256rnds2_epu32(ABEF, CDGH, _mm_shuffle_epi32(WK, 0x0E));
}

template <int... G>
inline CORVANE_TARGET_SHANI void SHA256Groups(__m128i (&M)[16], __m128i& ABEF, __m128i& CDGH,
                                              std::integer_sequence<int, G...>) {
  (SHA256Group<G>(M, ABEF, CDGH), ...);
}

}  // namespace

CORVANE_TARGET_SHANI void SHA1SHANI(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  // Big-endian words, word 0 in the highest lane.
  const __m128i Order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i ABCD = _mm_shuffle_epi32(Load(H), 0x1B);
  __m128i E = _mm_set_epi32(static_cast<int>(H[4]), 0, 0, 0);
  for (; Count > 0; --Count, Blocks += 64) {
    const __m128i ABCDStart = ABCD, EStart = E;
    __m128i M[20];
    for (int I = 0; I < 4; ++I) M[I] = _mm_shuffle_epi8(Load(Blocks + 16 * I), Order);
    __m128i Before = ABCD;
    SHA1Groups(M, ABCD, Before, E, std::make_integer_sequence<int, 20>{});
    E = _mm_sha1nexte_epu32(Before, EStart);
    ABCD = _mm_add_epi32(ABCD, ABCDStart);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_shuffle_epi32(ABCD, 0x1B));
  H[4] = static_cast<uint32_t>(_mm_extract_epi32(E, 3));
}

CORVANE_TARGET_SHANI void SHA256SHANI(uint32_t* H, const uint8_t* Blocks, size_t Count) {
  // Big-endian words, word 0 in the lowest lane.
  const __m128i Order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions hold the state as {A, B, E, F} and {C, D, G, H}, A and C highest.
  const __m128i DCBA = _mm_shuffle_epi32(Load(H), 0xB1);  // C D A B
  const __m128i HGFE = _mm_shuffle_epi32(Load(H + 4), 0x1B);  // E F G H
  __m128i ABEF = _mm_alignr_epi8(DCBA, HGFE, 8);
  __m128i CDGH = _mm_blend_epi16(HGFE, DCBA, 0xF0);
  for (; Count > 0; --Count, Blocks += 64) {
    const __m128i ABEFStart = ABEF, CDGHStart = CDGH;
    __m128i M[16];
    for (int I = 0; I < 4; ++I) M[I] = _mm_shuffle_epi8(Load(Blocks + 16 * I), Order);
    SHA256Groups(M, ABEF, CDGH, std::make_integer_sequence<int, 16>{});
    ABEF = _mm_add_epi32(ABEF, ABEFStart);
    CDGH = _mm_add_epi32(CDGH, CDGHStart);
  }
  const __m128i FEBA = _mm_shuffle_epi32(ABEF, 0x1B);
  const __m128i DCHG = _mm_shuffle_epi32(CDGH, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_blend_epi16(FEBA, DCHG, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H + 4), _mm_alignr_epi8(DCHG, FEBA, 8));
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
void SHA1SHANI(uint32_t*, const uint8_t*, size_t) {}
void SHA256SHANI(uint32_t*, const uint8_t*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
