// The single-stream SHA-1, SHA-256 and SHA-512 kernels of x86: the message schedule of two
// blocks at once in vector registers (one block per 128-bit half, plus the round constants) runs
// a few groups ahead of the first block's rounds, so the vector and the integer units work side
// by side; the second block's rounds find their words ready. The rounds are BMI/BMI2 integer
// code (rorx, andn) written out instruction by instruction, every working value in a register of
// its own and renamed instead of moved between rounds, so no copy or spill lands between them.
//
// Included only by the kernel files, each after it defines CORVANE_TWOBLOCKS_INLINE for its
// instruction set; each passes its vector rotations and three-way xor as TVec. The contents
// have internal linkage, so the two instruction sets never share a compiled body.
#pragma once

#ifndef CORVANE_TWOBLOCKS_INLINE
#error "define CORVANE_TWOBLOCKS_INLINE for the kernel's instruction set first"
#endif

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/primitives/SHARounds.h"

namespace corvane::crypto::shablocks {

namespace {

// Every vector operation below works within each 128-bit half, that is within one block.

CORVANE_TWOBLOCKS_INLINE __m256i LoadPair(const uint8_t* Lane0, const uint8_t* Lane1) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Lane0))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lane1)), 1);
}

// Stores a group of scheduled words for the rounds and hides them from the optimiser: otherwise
// it hands them over by extracting each from the vector register (two instructions), where a
// load folds into the round's addition for free.
template <typename TWord>
CORVANE_TWOBLOCKS_INLINE void StoreGroup(TWord (&Group)[32 / sizeof(TWord)], __m256i Words) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(Group), Words);
  asm("" : "+m"(Group));
}

// Big-endian 32- and 64-bit words.
CORVANE_TWOBLOCKS_INLINE __m256i SwapBE32(__m256i X) {
  return _mm256_shuffle_epi8(
      X, _mm256_broadcastsi128_si256(_mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL)));
}

CORVANE_TWOBLOCKS_INLINE __m256i SwapBE64(__m256i X) {
  return _mm256_shuffle_epi8(
      X, _mm256_broadcastsi128_si256(_mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL)));
}

// The round constants of both blocks side by side, so adding them is one instruction with a
// memory operand.
template <typename TWord, size_t N, size_t PerHalf>
constexpr std::array<TWord, 2 * N> Twice(const TWord (&K)[N]) {
  std::array<TWord, 2 * N> Result{};
  for (size_t I = 0; I < N; ++I) {
    const size_t Low = I / PerHalf * 2 * PerHalf + I % PerHalf;
    Result[Low] = Result[Low + PerHalf] = K[I];
  }
  return Result;
}
alignas(32) constexpr auto K256Twice = Twice<uint32_t, 64, 4>(sharounds::K256);
alignas(32) constexpr auto K512Twice = Twice<uint64_t, 80, 2>(sharounds::K512);

// The SHA-1 schedule computes group K (four words of each block) into V[K mod 8] and, with the
// constants, into WK: the first block's words in the low half, the second's in the high.
template <typename TVec>
struct TSHA1Schedule {
  using TWord = uint32_t;
  static constexpr int PerGroup = 4, Ring = 8, Groups = 20, Ahead = 4;
  __m256i V[Ring];

  template <int K>
  CORVANE_TWOBLOCKS_INLINE void Group(const uint8_t* Block0, const uint8_t* Block1, TWord (&WK)[2 * PerGroup]) {
    if constexpr (K < 4) {
      V[K] = SwapBE32(LoadPair(Block0 + 16 * K, Block1 + 16 * K));
    } else if constexpr (K < 8) {
      // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]); word t+3 needs word t of this group,
      // so its W[t-3] term is added once the others are known.
      const __m256i W3 = _mm256_srli_si256(V[(K - 1) & 7], 4);
      const __m256i W14 = _mm256_alignr_epi8(V[(K - 3) & 7], V[(K - 4) & 7], 8);
      const __m256i R = TVec::template Rotr32<31>(_mm256_xor_si256(TVec::Xor3(V[(K - 4) & 7], W14, V[(K - 2) & 7]), W3));
      V[K & 7] = _mm256_xor_si256(R, TVec::template Rotr32<31>(_mm256_slli_si256(R, 12)));
    } else {
      // From word 32 on the same recurrence unrolled once more, W[t] = rol2(W[t-6] ^ W[t-16] ^
      // W[t-28] ^ W[t-32]), needs no word of its own group.
      const __m256i W6 = _mm256_alignr_epi8(V[(K - 1) & 7], V[(K - 2) & 7], 8);
      const __m256i X = _mm256_xor_si256(TVec::Xor3(W6, V[(K - 4) & 7], V[(K - 7) & 7]), V[K & 7]);
      V[K & 7] = TVec::template Rotr32<30>(X);
    }
    StoreGroup(WK, _mm256_add_epi32(V[K & 7], _mm256_set1_epi32(static_cast<int>(sharounds::SHA1K<4 * K>))));
  }
};

// The SHA-2 schedules keep a ring of the last Ring groups, which is also the distance they run
// ahead of the rounds: group K lives in V[K mod Ring]. Load<R> reads group R of both blocks,
// Extend<R> computes the group after the ring into slot R, and Store<R> writes slot R with its
// round constants (Constants, both blocks side by side) to the rounds' buffer.
template <typename TVec, typename TWord>
struct TSHA2ScheduleBase {
  static constexpr int PerGroup = 16 / sizeof(TWord), Ring = 16 / PerGroup;
  __m256i V[Ring];

  template <int R>
  CORVANE_TWOBLOCKS_INLINE void Load(const uint8_t* Block0, const uint8_t* Block1) {
    const __m256i Words = LoadPair(Block0 + 16 * R, Block1 + 16 * R);
    V[R] = sizeof(TWord) == 4 ? SwapBE32(Words) : SwapBE64(Words);
  }

  template <int R>
  CORVANE_TWOBLOCKS_INLINE void Store(TWord* WK, const TWord* Constants) const {
    const __m256i K = _mm256_load_si256(reinterpret_cast<const __m256i*>(Constants));
    StoreGroup(*reinterpret_cast<TWord(*)[2 * PerGroup]>(WK),
               sizeof(TWord) == 4 ? _mm256_add_epi32(V[R], K) : _mm256_add_epi64(V[R], K));
  }
};

template <typename TVec>
struct TSHA256Schedule : TSHA2ScheduleBase<TVec, uint32_t> {
  using TWord = uint32_t;
  static constexpr int Groups = 16, BlockBytes = 64;
  static constexpr const TWord* Constants = K256Twice.data();
  using TSHA2ScheduleBase<TVec, uint32_t>::V;

  CORVANE_TWOBLOCKS_INLINE static __m256i Sigma0(__m256i X) {
    return TVec::Xor3(TVec::template Rotr32<7>(X), TVec::template Rotr32<18>(X), _mm256_srli_epi32(X, 3));
  }
  CORVANE_TWOBLOCKS_INLINE static __m256i Sigma1(__m256i X) {
    return TVec::Xor3(TVec::template Rotr32<17>(X), TVec::template Rotr32<19>(X), _mm256_srli_epi32(X, 10));
  }

  // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]); words t+2 and t+3 take s1 of words t and
  // t+1 of this group, so that half is added second.
  template <int R>
  CORVANE_TWOBLOCKS_INLINE void Extend() {
    const __m256i W15 = _mm256_alignr_epi8(V[(R + 1) & 3], V[R], 4);
    const __m256i W7 = _mm256_alignr_epi8(V[(R + 3) & 3], V[(R + 2) & 3], 4);
    __m256i X = _mm256_add_epi32(_mm256_add_epi32(V[R], Sigma0(W15)), W7);
    X = _mm256_add_epi32(X, Sigma1(_mm256_srli_si256(V[(R + 3) & 3], 8)));
    V[R] = _mm256_add_epi32(X, Sigma1(_mm256_slli_si256(X, 8)));
  }
};

template <typename TVec>
struct TSHA512Schedule : TSHA2ScheduleBase<TVec, uint64_t> {
  using TWord = uint64_t;
  static constexpr int Groups = 40, BlockBytes = 128;
  static constexpr const TWord* Constants = K512Twice.data();
  using TSHA2ScheduleBase<TVec, uint64_t>::V;

  CORVANE_TWOBLOCKS_INLINE static __m256i Sigma0(__m256i X) {
    return TVec::Xor3(TVec::template Rotr64<1>(X), TVec::template Rotr64<8>(X), _mm256_srli_epi64(X, 7));
  }
  CORVANE_TWOBLOCKS_INLINE static __m256i Sigma1(__m256i X) {
    return TVec::Xor3(TVec::template Rotr64<19>(X), TVec::template Rotr64<61>(X), _mm256_srli_epi64(X, 6));
  }

  // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]) for the group's two words.
  template <int R>
  CORVANE_TWOBLOCKS_INLINE void Extend() {
    const __m256i W15 = _mm256_alignr_epi8(V[(R + 1) & 7], V[R], 8);
    const __m256i W7 = _mm256_alignr_epi8(V[(R + 5) & 7], V[(R + 4) & 7], 8);
    V[R] = _mm256_add_epi64(_mm256_add_epi64(V[R], Sigma0(W15)), _mm256_add_epi64(W7, Sigma1(V[(R + 7) & 7])));
  }
};

// SHA-1 rounds. Working value i of round T lives in S[(i - T) mod 5]. Each round adds the
// rotated a last, since a is the value the previous round finished with; b, rotated into a
// fresh register, leaves its old one to the round function.
struct TSHA1Rounds {
  uint32_t S[5];

  CORVANE_SHA_INLINE explicit TSHA1Rounds(const uint32_t* H) : S{H[0], H[1], H[2], H[3], H[4]} {}

  template <int T>
  CORVANE_SHA_INLINE void Round(const uint32_t& WK) {
    constexpr auto Slot = [](int I) { return ((I - T) % 5 + 5) % 5; };
    const uint32_t A = S[Slot(0)], C = S[Slot(2)], D = S[Slot(3)];
    uint32_t& E = S[Slot(4)];
    uint32_t B = S[Slot(1)], RotatedB, T0, T1;
    if constexpr (T < 20)
      // Choice: (b & c) + (~b & d).
      asm("add %[wk], %[e]\n\t"
          "andn %[d], %[b], %[t1]\n\t"
          "add %[t1], %[e]\n\t"
          "rorx $2, %[b], %[rb]\n\t"
          "and %[c], %[b]\n\t"
          "add %[b], %[e]\n\t"
          "rorx $27, %[a], %[t0]\n\t"
          "add %[t0], %[e]"
          : [e] "+r"(E), [b] "+r"(B), [rb] "=&r"(RotatedB), [t0] "=&r"(T0), [t1] "=&r"(T1)
          : [a] "r"(A), [c] "r"(C), [d] "r"(D), [wk] "m"(WK)
          : "cc");
    else if constexpr (T >= 40 && T < 60)
      // Majority: (b & c) + (d & (b ^ c)).
      asm("add %[wk], %[e]\n\t"
          "mov %[c], %[t1]\n\t"
          "xor %[b], %[t1]\n\t"
          "and %[d], %[t1]\n\t"
          "add %[t1], %[e]\n\t"
          "rorx $2, %[b], %[rb]\n\t"
          "and %[c], %[b]\n\t"
          "add %[b], %[e]\n\t"
          "rorx $27, %[a], %[t0]\n\t"
          "add %[t0], %[e]"
          : [e] "+r"(E), [b] "+r"(B), [rb] "=&r"(RotatedB), [t0] "=&r"(T0), [t1] "=&r"(T1)
          : [a] "r"(A), [c] "r"(C), [d] "r"(D), [wk] "m"(WK)
          : "cc");
    else
      // Parity.
      asm("add %[wk], %[e]\n\t"
          "rorx $2, %[b], %[rb]\n\t"
          "xor %[c], %[b]\n\t"
          "xor %[d], %[b]\n\t"
          "add %[b], %[e]\n\t"
          "rorx $27, %[a], %[t0]\n\t"
          "add %[t0], %[e]"
          : [e] "+r"(E), [b] "+r"(B), [rb] "=&r"(RotatedB), [t0] "=&r"(T0)
          : [a] "r"(A), [c] "r"(C), [d] "r"(D), [wk] "m"(WK)
          : "cc");
    S[Slot(1)] = RotatedB;
  }

  template <int From, typename TWK, int... T>
  CORVANE_SHA_INLINE void RunFrom(TWK&& WK, std::integer_sequence<int, T...>) {
    (Round<From + T>(WK.template operator()<From + T>()), ...);
  }
  template <int From, int To, typename TWK>
  CORVANE_SHA_INLINE void Run(TWK&& WK) {
    RunFrom<From>(WK, std::make_integer_sequence<int, To - From>{});
  }
  CORVANE_SHA_INLINE void AddTo(uint32_t* H) const {
    for (int I = 0; I < 5; ++I) H[I] += S[I];
  }
};

// One SHA-2 round as instruction text over named operands: h := h + wk + Ch(e, f, g) + S1(e)
// (T1); d += T1; h := T1 + Maj(a, b, c), the new a but for S0(a), which waits in s0 and is
// added at the start of the next round (shortening the path from one a to the next). fe holds
// f on entry (a copy of the previous e) and e after. bc holds b ^ c on entry; ab receives a ^ b,
// the next round's b ^ c. The choice and the majority are each two parts with no bit in common,
// so they add into h; the additions are lea, which runs on other ports than the rotations.
#define CORVANE_SHA2_ADD(x, y) "lea (%q[" x "],%q[" y "]), %[" y "]\n\t"
#define CORVANE_SHA2_ROUND(a, b, d, e, f, g, h, bc, ab, wk) \
  "add %[" wk "], %[" h "]\n\t"                              \
  "and %[" e "], %[fe]\n\t"                                  \
  "rorx %[s12], %[" e "], %[t0]\n\t"                         \
  "rorx %[s11], %[" e "], %[" ab "]\n\t"                     \
  CORVANE_SHA2_ADD("s0", a)                                    \
  CORVANE_SHA2_ADD("fe", h)                                    \
  "andn %[" g "], %[" e "], %[fe]\n\t"                       \
  "xor %[" ab "], %[t0]\n\t"                                 \
  "rorx %[s10], %[" e "], %[s0]\n\t"                         \
  CORVANE_SHA2_ADD("fe", h)                                    \
  "xor %[s0], %[t0]\n\t"                                     \
  "mov %[" a "], %[" ab "]\n\t"                              \
  "rorx %[s02], %[" a "], %[fe]\n\t"                         \
  CORVANE_SHA2_ADD("t0", h)                                    \
  "xor %[" b "], %[" ab "]\n\t"                              \
  "rorx %[s01], %[" a "], %[s0]\n\t"                         \
  "rorx %[s00], %[" a "], %[t0]\n\t"                         \
  CORVANE_SHA2_ADD(h, d)                                       \
  "and %[" ab "], %[" bc "]\n\t"                             \
  "xor %[fe], %[s0]\n\t"                                     \
  "xor %[" b "], %[" bc "]\n\t"                              \
  "xor %[t0], %[s0]\n\t"                                     \
  CORVANE_SHA2_ADD(bc, h)                                      \
  "mov %[" e "], %[fe]\n\t"

// SHA-2 rounds for 32- and 64-bit words (the operand size picks the instruction width), two per
// block of instructions. Value i of round T lives in S[(i - T) mod 8]; X[0] and X[1] take turns
// holding b ^ c, so neither is ever copied.
template <typename TWord>
struct TSHA2Rounds {
  using P = sharounds::TSHA2Params<TWord>;
  TWord S[8];
  TWord X[2];
  TWord PendingS0 = 0;
  TWord FE;

  CORVANE_SHA_INLINE explicit TSHA2Rounds(const TWord* H) {
    for (int I = 0; I < 8; ++I) S[I] = H[I];
    X[0] = S[1] ^ S[2];
    X[1] = 0;  // only ever written by the rounds
    FE = S[5];
  }

  // Rounds T and T + 1 (T even); the second sees a..h of the first moved one place on.
  template <int T>
  CORVANE_SHA_INLINE void RoundPair(const TWord& WK0, const TWord& WK1) {
    TWord T0;
    asm(CORVANE_SHA2_ROUND("a", "b", "d", "e", "f", "g", "h", "x0", "x1", "wk0")
        CORVANE_SHA2_ROUND("h", "a", "c", "d", "e", "f", "g", "x1", "x0", "wk1")
        : [a] "+r"(S[(0 - T) & 7]), [h] "+r"(S[(7 - T) & 7]), [d] "+r"(S[(3 - T) & 7]), [g] "+r"(S[(6 - T) & 7]),
          [c] "+r"(S[(2 - T) & 7]), [x0] "+r"(X[0]), [x1] "+r"(X[1]), [s0] "+r"(PendingS0), [fe] "+r"(FE),
          [t0] "=&r"(T0)
        : [b] "r"(S[(1 - T) & 7]), [e] "r"(S[(4 - T) & 7]), [f] "r"(S[(5 - T) & 7]), [wk0] "m"(WK0), [wk1] "m"(WK1),
          [s00] "i"(P::S0[0]), [s01] "i"(P::S0[1]), [s02] "i"(P::S0[2]), [s10] "i"(P::S1[0]), [s11] "i"(P::S1[1]),
          [s12] "i"(P::S1[2])
        : "cc");
  }

  template <int From, typename TWK, int... T>
  CORVANE_SHA_INLINE void RunFrom(TWK&& WK, std::integer_sequence<int, T...>) {
    (RoundPair<From + 2 * T>(WK.template operator()<From + 2 * T>(), WK.template operator()<From + 2 * T + 1>()), ...);
  }
  template <int From, int To, typename TWK>
  CORVANE_SHA_INLINE void Run(TWK&& WK) {
    static_assert(From % 2 == 0 && To % 2 == 0, "rounds run in pairs");
    RunFrom<From>(WK, std::make_integer_sequence<int, (To - From) / 2>{});
  }
  CORVANE_SHA_INLINE void AddTo(TWord* H) const {
    H[0] += S[0] + PendingS0;
    for (int I = 1; I < 8; ++I) H[I] += S[I];
  }
};

#undef CORVANE_SHA2_ROUND
#undef CORVANE_SHA2_ADD

// SHA-1: the rounds change every 20 and the working values come back to their registers every
// 5, so both blocks are written out whole; the schedule runs Ahead groups before the rounds.

using TSHA1Scheduled = uint32_t[20][8];

// Rounds of group G of block Lane, reading its words from the buffer.
template <int Lane, int G>
CORVANE_TWOBLOCKS_INLINE void SHA1RoundGroup(const TSHA1Scheduled& WK, TSHA1Rounds& R) {
  const auto Word = [&]<int T>() CORVANE_SHA_INLINE_LAMBDA -> const auto& { return WK[T / 4][Lane * 4 + T % 4]; };
  R.template Run<G * 4, (G + 1) * 4>(Word);
}

template <typename TSchedule, int... G>
CORVANE_TWOBLOCKS_INLINE void SHA1FirstBlock(TSchedule& Schedule, TSHA1Scheduled& WK, TSHA1Rounds& R,
                                             const uint8_t* Block0, const uint8_t* Block1,
                                             std::integer_sequence<int, G...>) {
  const auto Step = [&]<int K>() CORVANE_TWOBLOCKS_INLINE_LAMBDA {
    if constexpr (K + TSchedule::Ahead < TSchedule::Groups)
      Schedule.template Group<K + TSchedule::Ahead>(Block0, Block1, WK[K + TSchedule::Ahead]);
    SHA1RoundGroup<0, K>(WK, R);
  };
  (Step.template operator()<G>(), ...);
}

template <typename TSchedule, int... G>
CORVANE_TWOBLOCKS_INLINE void SHA1FirstGroups(TSchedule& Schedule, TSHA1Scheduled& WK, const uint8_t* Block0,
                                              const uint8_t* Block1, std::integer_sequence<int, G...>) {
  (Schedule.template Group<G>(Block0, Block1, WK[G]), ...);
}

template <int... G>
CORVANE_TWOBLOCKS_INLINE void SHA1SecondBlock(const TSHA1Scheduled& WK, TSHA1Rounds& R,
                                              std::integer_sequence<int, G...>) {
  (SHA1RoundGroup<1, G>(WK, R), ...);
}

// Two blocks per schedule; an odd last block is scheduled twice over and run once.
template <typename TSchedule>
CORVANE_TWOBLOCKS_INLINE void SHA1Blocks(uint32_t* H, const uint8_t* Data, size_t Count) {
  using Groups = std::make_integer_sequence<int, TSchedule::Groups>;
  for (; Count > 0; Data += 128) {
    const uint8_t* Second = Count > 1 ? Data + 64 : Data;
    // The ring of the schedule stays in registers; the words with their constants go through
    // this buffer.
    TSchedule Schedule;
    alignas(32) TSHA1Scheduled WK;
    SHA1FirstGroups(Schedule, WK, Data, Second, std::make_integer_sequence<int, TSchedule::Ahead>{});
    TSHA1Rounds First(H);
    SHA1FirstBlock(Schedule, WK, First, Data, Second, Groups{});
    First.AddTo(H);
    if (Count == 1) break;
    TSHA1Rounds Next(H);
    SHA1SecondBlock(WK, Next, Groups{});
    Next.AddTo(H);
    Count -= 2;
  }
}

// SHA-2: 16 rounds (Ring groups) make one loop step, after which the ring and the working
// values are back in their registers. Small loops run from the processor's cache of decoded
// instructions; 128 rounds written out would not fit it and would be bound by decoding.

// Rounds of Ring groups of block Lane, their words from WK (pointing at the first of them).
template <typename TSchedule, int Lane, typename TRounds, int... R>
CORVANE_TWOBLOCKS_INLINE void SHA2Step(TRounds& Rounds, const typename TSchedule::TWord* WK,
                                       std::integer_sequence<int, R...>) {
  constexpr int P = TSchedule::PerGroup;
  const auto Word = [&]<int T>() CORVANE_SHA_INLINE_LAMBDA -> const auto& { return WK[T / P * 2 * P + Lane * P + T % P]; };
  Rounds.template Run<0, TSchedule::Ring * P>(Word);
}

// The same while the schedule extends the ring into the next Ring groups (Next, with
// NextConstants).
template <typename TSchedule, typename TRounds, int... R>
CORVANE_TWOBLOCKS_INLINE void SHA2ScheduledStep(TSchedule& Schedule, TRounds& Rounds,
                                                const typename TSchedule::TWord* WK,
                                                typename TSchedule::TWord* Next,
                                                const typename TSchedule::TWord* NextConstants,
                                                std::integer_sequence<int, R...>) {
  constexpr int P = TSchedule::PerGroup;
  const auto Step = [&]<int G>() CORVANE_TWOBLOCKS_INLINE_LAMBDA {
    Schedule.template Extend<G>();
    Schedule.template Store<G>(Next + G * 2 * P, NextConstants + G * 2 * P);
    const auto Word = [&]<int T>() CORVANE_SHA_INLINE_LAMBDA -> const auto& { return WK[T / P * 2 * P + T % P]; };
    Rounds.template Run<G * P, (G + 1) * P>(Word);
  };
  (Step.template operator()<R>(), ...);
}

// Two blocks per schedule; an odd last block is scheduled twice over and run once.
template <typename TSchedule, typename TRounds>
CORVANE_TWOBLOCKS_INLINE void SHA2Blocks(typename TSchedule::TWord* H, const uint8_t* Data, size_t Count) {
  using TWord = typename TSchedule::TWord;
  constexpr int Ring = TSchedule::Ring, StepWords = Ring * 2 * TSchedule::PerGroup;
  constexpr int Steps = TSchedule::Groups / Ring;
  constexpr size_t BlockBytes = TSchedule::BlockBytes;
  const auto RingSlots = std::make_integer_sequence<int, Ring>{};
  for (; Count > 0; Data += 2 * BlockBytes) {
    const uint8_t* Second = Count > 1 ? Data + BlockBytes : Data;
    TSchedule Schedule;
    alignas(32) TWord WK[Steps * StepWords];
    [&]<int... R>(std::integer_sequence<int, R...>) CORVANE_TWOBLOCKS_INLINE_LAMBDA {
      ((Schedule.template Load<R>(Data, Second), Schedule.template Store<R>(WK + R * 2 * TSchedule::PerGroup,
                                                                           TSchedule::Constants + R * 2 * TSchedule::PerGroup)),
       ...);
    }(RingSlots);
    TRounds First(H);
#pragma GCC unroll 1
    for (int S = 0; S + 1 < Steps; ++S)
      SHA2ScheduledStep(Schedule, First, WK + S * StepWords, WK + (S + 1) * StepWords,
                        TSchedule::Constants + (S + 1) * StepWords, RingSlots);
    SHA2Step<TSchedule, 0>(First, WK + (Steps - 1) * StepWords, RingSlots);
    First.AddTo(H);
    if (Count == 1) break;
    TRounds Next(H);
#pragma GCC unroll 1
    for (int S = 0; S < Steps; ++S) SHA2Step<TSchedule, 1>(Next, WK + S * StepWords, RingSlots);
    Next.AddTo(H);
    Count -= 2;
  }
}

}  // namespace

}  // namespace corvane::crypto::shablocks
