// SHA-1, SHA-256 and SHA-512 with the message schedule of two blocks at once in vector
// registers (one block per 128-bit lane, plus the round constants) and the scalar rounds,
// compiled with BMI (andn) and BMI2 (rorx), reading it from a small buffer. The schedule runs a
// few groups ahead of the first block's rounds, so the vector and the integer units work side
// by side; the second block's rounds find their words ready. Callers check cpu::AVX2 first.
// Processors with SHA-NI take SHANI.cpp for SHA-1 and SHA-256 instead.
#include "crypto/primitives/SHABlocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

#include "crypto/primitives/SHARounds.h"

#define CORVANE_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#define CORVANE_AVX2_LAMBDA CORVANE_TARGET_AVX2 __attribute__((always_inline))
#define CORVANE_AVX2_INLINE inline CORVANE_AVX2_LAMBDA

namespace corvane::crypto::shablocks {

namespace {

// Every vector operation below works within each 128-bit lane, that is within one block.

CORVANE_AVX2_INLINE __m256i LoadPair(const uint8_t* Lane0, const uint8_t* Lane1) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Lane0))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lane1)), 1);
}

// The same four constants in both lanes.
CORVANE_AVX2_INLINE __m256i Broadcast(const void* P) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(P)));
}

// Stores a group of scheduled words for the rounds and hides them from the optimiser: otherwise
// it hands them over by extracting each from the vector register (two instructions), where a
// load folds into the round's addition for free.
template <typename TWord>
CORVANE_AVX2_INLINE void StoreGroup(TWord (&Group)[32 / sizeof(TWord)], __m256i Words) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(Group), Words);
  asm("" : "+m"(Group));
}

template <int N>
CORVANE_AVX2_INLINE __m256i Rotr32(__m256i X) {
  return _mm256_or_si256(_mm256_srli_epi32(X, N), _mm256_slli_epi32(X, 32 - N));
}

template <int N>
CORVANE_AVX2_INLINE __m256i Rotr64(__m256i X) {
  return _mm256_or_si256(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
}

// Big-endian 32-bit words.
CORVANE_AVX2_INLINE __m256i SwapBE32(__m256i X) {
  return _mm256_shuffle_epi8(
      X, _mm256_broadcastsi128_si256(_mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL)));
}

// Big-endian 64-bit words.
CORVANE_AVX2_INLINE __m256i SwapBE64(__m256i X) {
  return _mm256_shuffle_epi8(
      X, _mm256_broadcastsi128_si256(_mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL)));
}

// Each schedule computes group K (PerGroup words of each block) into V[K mod Ring] and, with
// the constants, into WK[K]: the first block's words in the low half, the second's in the high.
struct TSHA1Schedule {
  using TWord = uint32_t;
  static constexpr int PerGroup = 4, Ring = 8, Groups = 20, Ahead = 4;
  alignas(32) uint32_t WK[Groups][2 * PerGroup];
  __m256i V[Ring];

  template <int K>
  CORVANE_AVX2_INLINE void Group(const uint8_t* Block0, const uint8_t* Block1) {
    if constexpr (K < 4) {
      V[K] = SwapBE32(LoadPair(Block0 + 16 * K, Block1 + 16 * K));
    } else if constexpr (K < 8) {
      // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]); word t+3 needs word t of this group,
      // so its W[t-3] term is added once the others are known.
      const __m256i W3 = _mm256_srli_si256(V[(K - 1) & 7], 4);
      const __m256i W14 = _mm256_alignr_epi8(V[(K - 3) & 7], V[(K - 4) & 7], 8);
      const __m256i X =
          _mm256_xor_si256(_mm256_xor_si256(V[(K - 4) & 7], W14), _mm256_xor_si256(V[(K - 2) & 7], W3));
      const __m256i R = _mm256_or_si256(_mm256_slli_epi32(X, 1), _mm256_srli_epi32(X, 31));
      const __m256i First = _mm256_slli_si256(R, 12);
      V[K & 7] = _mm256_xor_si256(R, _mm256_or_si256(_mm256_slli_epi32(First, 1), _mm256_srli_epi32(First, 31)));
    } else {
      // From word 32 on the same recurrence unrolled once more, W[t] = rol2(W[t-6] ^ W[t-16] ^
      // W[t-28] ^ W[t-32]), needs no word of its own group.
      const __m256i W6 = _mm256_alignr_epi8(V[(K - 1) & 7], V[(K - 2) & 7], 8);
      const __m256i X =
          _mm256_xor_si256(_mm256_xor_si256(W6, V[(K - 4) & 7]), _mm256_xor_si256(V[(K - 7) & 7], V[K & 7]));
      V[K & 7] = _mm256_or_si256(_mm256_slli_epi32(X, 2), _mm256_srli_epi32(X, 30));
    }
    const __m256i Constant = _mm256_set1_epi32(static_cast<int>(sharounds::SHA1K<4 * K>));
    StoreGroup(WK[K], _mm256_add_epi32(V[K & 7], Constant));
  }
};

CORVANE_AVX2_INLINE __m256i Sigma0x32(__m256i X) {
  return _mm256_xor_si256(_mm256_xor_si256(Rotr32<7>(X), Rotr32<18>(X)), _mm256_srli_epi32(X, 3));
}

CORVANE_AVX2_INLINE __m256i Sigma1x32(__m256i X) {
  return _mm256_xor_si256(_mm256_xor_si256(Rotr32<17>(X), Rotr32<19>(X)), _mm256_srli_epi32(X, 10));
}

struct TSHA256Schedule {
  using TWord = uint32_t;
  static constexpr int PerGroup = 4, Ring = 4, Groups = 16, Ahead = 4;
  alignas(32) uint32_t WK[Groups][2 * PerGroup];
  __m256i V[Ring];

  template <int K>
  CORVANE_AVX2_INLINE void Group(const uint8_t* Block0, const uint8_t* Block1) {
    if constexpr (K < 4) {
      V[K] = SwapBE32(LoadPair(Block0 + 16 * K, Block1 + 16 * K));
    } else {
      // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]); words t+2 and t+3 take s1 of words
      // t and t+1 of this group, so that half is added second.
      const __m256i W15 = _mm256_alignr_epi8(V[(K - 3) & 3], V[K & 3], 4);
      const __m256i W7 = _mm256_alignr_epi8(V[(K - 1) & 3], V[(K - 2) & 3], 4);
      __m256i X = _mm256_add_epi32(_mm256_add_epi32(V[K & 3], Sigma0x32(W15)), W7);
      X = _mm256_add_epi32(X, Sigma1x32(_mm256_srli_si256(V[(K - 1) & 3], 8)));
      V[K & 3] = _mm256_add_epi32(X, Sigma1x32(_mm256_slli_si256(X, 8)));
    }
    StoreGroup(WK[K], _mm256_add_epi32(V[K & 3], Broadcast(sharounds::K256 + 4 * K)));
  }
};

CORVANE_AVX2_INLINE __m256i Sigma0x64(__m256i X) {
  return _mm256_xor_si256(_mm256_xor_si256(Rotr64<1>(X), Rotr64<8>(X)), _mm256_srli_epi64(X, 7));
}

CORVANE_AVX2_INLINE __m256i Sigma1x64(__m256i X) {
  return _mm256_xor_si256(_mm256_xor_si256(Rotr64<19>(X), Rotr64<61>(X)), _mm256_srli_epi64(X, 6));
}

struct TSHA512Schedule {
  using TWord = uint64_t;
  static constexpr int PerGroup = 2, Ring = 8, Groups = 40, Ahead = 8;
  alignas(32) uint64_t WK[Groups][2 * PerGroup];
  __m256i V[Ring];

  template <int K>
  CORVANE_AVX2_INLINE void Group(const uint8_t* Block0, const uint8_t* Block1) {
    if constexpr (K < 8) {
      V[K] = SwapBE64(LoadPair(Block0 + 16 * K, Block1 + 16 * K));
    } else {
      // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]) for t = 2K, 2K+1.
      const __m256i W15 = _mm256_alignr_epi8(V[(K - 7) & 7], V[K & 7], 8);
      const __m256i W7 = _mm256_alignr_epi8(V[(K - 3) & 7], V[(K - 4) & 7], 8);
      V[K & 7] = _mm256_add_epi64(_mm256_add_epi64(V[K & 7], Sigma0x64(W15)),
                                  _mm256_add_epi64(W7, Sigma1x64(V[(K - 1) & 7])));
    }
    StoreGroup(WK[K], _mm256_add_epi64(V[K & 7], Broadcast(sharounds::K512 + 2 * K)));
  }
};

// The SHA-1 and SHA-2 rounds behind one face.
struct TSHA1Rounds {
  uint32_t S[5];
  CORVANE_SHA_INLINE explicit TSHA1Rounds(const uint32_t* H) : S{H[0], H[1], H[2], H[3], H[4]} {}
  template <int From, int To, typename TWK>
  CORVANE_SHA_INLINE void Run(TWK&& WK) {
    sharounds::SHA1Rounds<From, To>(S, WK);
  }
  CORVANE_SHA_INLINE void AddTo(uint32_t* H) const {
    for (int I = 0; I < 5; ++I) H[I] += S[I];
  }
};

template <typename TWord>
struct TSHA2Rounds {
  sharounds::TSHA2State<TWord> State;
  CORVANE_SHA_INLINE explicit TSHA2Rounds(const TWord* H) : State(H) {}
  template <int From, int To, typename TWK>
  CORVANE_SHA_INLINE void Run(TWK&& WK) {
    sharounds::Rounds<TWord, From, To>(State, WK);
  }
  CORVANE_SHA_INLINE void AddTo(TWord* H) const { State.AddTo(H); }
};

// Rounds of group G of block Lane, reading its words from the buffer.
template <typename TSchedule, int Lane, int G, typename TRounds>
CORVANE_AVX2_INLINE void RoundGroup(const TSchedule& Schedule, TRounds& R) {
  constexpr int P = TSchedule::PerGroup;
  const auto WK = [&]<int T>() CORVANE_SHA_INLINE_LAMBDA { return Schedule.WK[T / P][Lane * P + T % P]; };
  R.template Run<G * P, (G + 1) * P>(WK);
}

// The first block: before each group of rounds, the schedule group Ahead groups further on.
template <typename TSchedule, typename TRounds, int... G>
CORVANE_AVX2_INLINE void FirstBlock(TSchedule& Schedule, TRounds& R, const uint8_t* Block0, const uint8_t* Block1,
                                    std::integer_sequence<int, G...>) {
  const auto Step = [&]<int K>() CORVANE_AVX2_LAMBDA {
    if constexpr (K + TSchedule::Ahead < TSchedule::Groups)
      Schedule.template Group<K + TSchedule::Ahead>(Block0, Block1);
    RoundGroup<TSchedule, 0, K>(Schedule, R);
  };
  (Step.template operator()<G>(), ...);
}

template <typename TSchedule, int... G>
CORVANE_AVX2_INLINE void FirstGroups(TSchedule& Schedule, const uint8_t* Block0, const uint8_t* Block1,
                                     std::integer_sequence<int, G...>) {
  (Schedule.template Group<G>(Block0, Block1), ...);
}

template <typename TSchedule, typename TRounds, int... G>
CORVANE_AVX2_INLINE void SecondBlock(const TSchedule& Schedule, TRounds& R, std::integer_sequence<int, G...>) {
  (RoundGroup<TSchedule, 1, G>(Schedule, R), ...);
}

// Two blocks per schedule; an odd last block is scheduled twice over and run once.
template <typename TSchedule, typename TRounds, int BlockBytes>
CORVANE_AVX2_INLINE void Blocks(typename TSchedule::TWord* H, const uint8_t* Data, size_t Count) {
  using Groups = std::make_integer_sequence<int, TSchedule::Groups>;
  for (; Count > 0; Data += 2 * BlockBytes) {
    const uint8_t* Second = Count > 1 ? Data + BlockBytes : Data;
    TSchedule Schedule;
    FirstGroups(Schedule, Data, Second, std::make_integer_sequence<int, TSchedule::Ahead>{});
    TRounds First(H);
    FirstBlock(Schedule, First, Data, Second, Groups{});
    First.AddTo(H);
    if (Count == 1) break;
    TRounds Next(H);
    SecondBlock(Schedule, Next, Groups{});
    Next.AddTo(H);
    Count -= 2;
  }
}

}  // namespace

CORVANE_TARGET_AVX2 void SHA1AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA1Schedule, TSHA1Rounds, 64>(H, Data, Count);
}

CORVANE_TARGET_AVX2 void SHA256AVX2(uint32_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA256Schedule, TSHA2Rounds<uint32_t>, 64>(H, Data, Count);
}

CORVANE_TARGET_AVX2 void SHA512AVX2(uint64_t* H, const uint8_t* Data, size_t Count) {
  Blocks<TSHA512Schedule, TSHA2Rounds<uint64_t>, 128>(H, Data, Count);
}

}  // namespace corvane::crypto::shablocks

#else

namespace corvane::crypto::shablocks {
void SHA1AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA256AVX2(uint32_t*, const uint8_t*, size_t) {}
void SHA512AVX2(uint64_t*, const uint8_t*, size_t) {}
}  // namespace corvane::crypto::shablocks

#endif
