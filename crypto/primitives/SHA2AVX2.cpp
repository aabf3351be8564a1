// SHA-1, SHA-256 and SHA-512 with the message schedule computed in vector registers (plus the
// round constants), a few rounds ahead of the scalar rounds that read it, so the vector and the
// integer units work side by side; the rounds are compiled with BMI2's rorx. Callers check
// cpu::AVX2 first. Processors with SHA-NI take SHANI.cpp for SHA-1 and SHA-256 instead.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <type_traits>
#include <utility>

#include "crypto/primitives/SHARounds.h"

#define CORVANE_TARGET_AVX2 __attribute__((target("avx2,bmi2")))
#define CORVANE_AVX2_LAMBDA CORVANE_TARGET_AVX2 __attribute__((always_inline))
#define CORVANE_AVX2_INLINE inline CORVANE_AVX2_LAMBDA

namespace corvane::crypto::shablocks {

namespace {

CORVANE_AVX2_INLINE __m128i Load(const void* P) { return _mm_loadu_si128(static_cast<const __m128i*>(P)); }
CORVANE_AVX2_INLINE void Store(void* P, __m128i V) { _mm_store_si128(static_cast<__m128i*>(P), V); }

template <int N>
CORVANE_AVX2_INLINE __m128i Rotr32(__m128i X) {
  return _mm_or_si128(_mm_srli_epi32(X, N), _mm_slli_epi32(X, 32 - N));
}

template <int N>
CORVANE_AVX2_INLINE __m128i Rotr64(__m128i X) {
  return _mm_or_si128(_mm_srli_epi64(X, N), _mm_slli_epi64(X, 64 - N));
}

// Big-endian 32-bit words.
CORVANE_AVX2_INLINE __m128i LoadBE32x4(const uint8_t* P) {
  return _mm_shuffle_epi8(Load(P), _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

// Big-endian 64-bit words.
CORVANE_AVX2_INLINE __m128i LoadBE64x2(const uint8_t* P) {
  return _mm_shuffle_epi8(Load(P), _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL));
}

// Schedule group K (words GroupWords*K ..) into V[K mod Ring] and, with the constants, into WK.
struct TSHA1Schedule {
  static constexpr int Ring = 4, Groups = 20, Ahead = 4;
  alignas(16) uint32_t WK[80];
  __m128i V[Ring];
  const uint8_t* Block;

  template <int K>
  CORVANE_AVX2_INLINE void Group() {
    if constexpr (K < 4) {
      V[K] = LoadBE32x4(Block + 16 * K);
    } else {
      // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]); word t+3 needs word t of this group,
      // so its W[t-3] term is added once the others are known.
      const __m128i W3 = _mm_srli_si128(V[(K - 1) & 3], 4);
      const __m128i W14 = _mm_alignr_epi8(V[(K - 3) & 3], V[K & 3], 8);
      const __m128i X = _mm_xor_si128(_mm_xor_si128(V[K & 3], W14), _mm_xor_si128(V[(K - 2) & 3], W3));
      const __m128i R = _mm_or_si128(_mm_slli_epi32(X, 1), _mm_srli_epi32(X, 31));
      const __m128i First = _mm_slli_si128(R, 12);
      V[K & 3] = _mm_xor_si128(R, _mm_or_si128(_mm_slli_epi32(First, 1), _mm_srli_epi32(First, 31)));
    }
    Store(WK + 4 * K, _mm_add_epi32(V[K & 3], _mm_set1_epi32(static_cast<int>(sharounds::SHA1K<4 * K>))));
  }
};

struct TSHA256Schedule {
  static constexpr int Ring = 4, Groups = 16, Ahead = 4;
  alignas(16) uint32_t WK[64];
  __m128i V[Ring];
  const uint8_t* Block;

  template <int K>
  CORVANE_AVX2_INLINE void Group() {
    if constexpr (K < 4) {
      V[K] = LoadBE32x4(Block + 16 * K);
    } else {
      // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]); words t+2 and t+3 take s1 of words
      // t and t+1 of this group, so that half is added second.
      const __m128i W15 = _mm_alignr_epi8(V[(K - 3) & 3], V[K & 3], 4);
      const __m128i W7 = _mm_alignr_epi8(V[(K - 1) & 3], V[(K - 2) & 3], 4);
      const auto Sigma0 = [](__m128i X) CORVANE_AVX2_LAMBDA {
        return _mm_xor_si128(_mm_xor_si128(Rotr32<7>(X), Rotr32<18>(X)), _mm_srli_epi32(X, 3));
      };
      const auto Sigma1 = [](__m128i X) CORVANE_AVX2_LAMBDA {
        return _mm_xor_si128(_mm_xor_si128(Rotr32<17>(X), Rotr32<19>(X)), _mm_srli_epi32(X, 10));
      };
      __m128i X = _mm_add_epi32(_mm_add_epi32(V[K & 3], Sigma0(W15)), W7);
      X = _mm_add_epi32(X, Sigma1(_mm_srli_si128(V[(K - 1) & 3], 8)));
      V[K & 3] = _mm_add_epi32(X, Sigma1(_mm_slli_si128(X, 8)));
    }
    Store(WK + 4 * K, _mm_add_epi32(V[K & 3], Load(sharounds::K256 + 4 * K)));
  }
};

struct TSHA512Schedule {
  static constexpr int Ring = 8, Groups = 40, Ahead = 8;
  alignas(16) uint64_t WK[80];
  __m128i V[Ring];
  const uint8_t* Block;

  template <int K>
  CORVANE_AVX2_INLINE void Group() {
    if constexpr (K < 8) {
      V[K] = LoadBE64x2(Block + 16 * K);
    } else {
      // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]) for t = 2K, 2K+1.
      const auto Sigma0 = [](__m128i X) CORVANE_AVX2_LAMBDA {
        return _mm_xor_si128(_mm_xor_si128(Rotr64<1>(X), Rotr64<8>(X)), _mm_srli_epi64(X, 7));
      };
      const auto Sigma1 = [](__m128i X) CORVANE_AVX2_LAMBDA {
        return _mm_xor_si128(_mm_xor_si128(Rotr64<19>(X), Rotr64<61>(X)), _mm_srli_epi64(X, 6));
      };
      const __m128i W15 = _mm_alignr_epi8(V[(K - 7) & 7], V[K & 7], 8);
      const __m128i W7 = _mm_alignr_epi8(V[(K - 3) & 7], V[(K - 4) & 7], 8);
      V[K & 7] = _mm_add_epi64(_mm_add_epi64(V[K & 7], Sigma0(W15)), _mm_add_epi64(W7, Sigma1(V[(K - 1) & 7])));
    }
    Store(WK + 2 * K, _mm_add_epi64(V[K & 7], Load(sharounds::K512 + 2 * K)));
  }
};

// The first groups up front; then, before each group of rounds, the schedule group Ahead
// groups further on.
template <typename TSchedule, int... K>
CORVANE_AVX2_INLINE void FirstGroups(TSchedule& Schedule, std::integer_sequence<int, K...>) {
  (Schedule.template Group<K>(), ...);
}

template <typename TSchedule, typename TState, int G>
CORVANE_AVX2_INLINE void RoundGroup(TSchedule& Schedule, TState& S) {
  constexpr int PerGroup = sizeof(Schedule.WK) / sizeof(Schedule.WK[0]) / TSchedule::Groups;
  if constexpr (G + TSchedule::Ahead < TSchedule::Groups) Schedule.template Group<G + TSchedule::Ahead>();
  const auto WK = [&]<int T>() CORVANE_SHA_INLINE_LAMBDA { return Schedule.WK[T]; };
  if constexpr (sizeof(S) == 5 * sizeof(uint32_t))
    sharounds::SHA1Rounds<G * PerGroup, (G + 1) * PerGroup>(S, WK);
  else
    sharounds::Rounds<std::remove_reference_t<decltype(S[0])>, G * PerGroup, (G + 1) * PerGroup>(S, WK);
}

template <typename TSchedule, typename TState, int... G>
CORVANE_AVX2_INLINE void AllGroups(TSchedule& Schedule, TState& S, std::integer_sequence<int, G...>) {
  (RoundGroup<TSchedule, TState, G>(Schedule, S), ...);
}

template <typename TSchedule, typename TWord, size_t N>
CORVANE_AVX2_INLINE void Blocks(TWord* H, const uint8_t* Data, size_t Count, size_t BlockBytes) {
  for (; Count > 0; --Count, Data += BlockBytes) {
    TSchedule Schedule;
    Schedule.Block = Data;
    FirstGroups(Schedule, std::make_integer_sequence<int, TSchedule::Ahead>{});
    TWord S[N];
    for (size_t I = 0; I < N; ++I) S[I] = H[I];
    AllGroups(Schedule, S, std::make_integer_sequence<int, TSchedule::Groups>{});
    for (size_t I = 0; I < N; ++I) H[I] += S[I];
  }
}

}  // namespace

CORVANE_TARGET_AVX2 void SHA1AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA1Schedule, uint32_t, 5>(H, Data, Count, 64);
}

CORVANE_TARGET_AVX2 void SHA256AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA256Schedule, uint32_t, 8>(H, Data, Count, 64);
}

CORVANE_TARGET_AVX2 void SHA512AVX2(uint64_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA512Schedule, uint64_t, 8>(H, Data, Count, 128);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
void SHA1AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA256AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA512AVX2(uint64_t*, const uint8_t*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
