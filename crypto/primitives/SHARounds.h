// The SHA-1 and SHA-2 rounds (SHA-2 written once for 32- and 64-bit words), fully unrolled,
// the working values renamed instead of moved; shared by the portable routines and the ones
// whose message schedule runs in vector registers. Internal to the SHA unit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

// Inlined even into callers compiled for wider instruction sets, so they get those.
#define CORVANE_SHA_INLINE inline __attribute__((always_inline))
#define CORVANE_SHA_INLINE_LAMBDA __attribute__((always_inline))

namespace corvane::crypto::sharounds {

inline constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline constexpr uint64_t K512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

template <typename TWord>
struct TSHA2Params;

template <>
struct TSHA2Params<uint32_t> {
  static constexpr int Rounds = 64;
  static constexpr int S0[3] = {2, 13, 22}, S1[3] = {6, 11, 25};
  static constexpr int s0[3] = {7, 18, 3}, s1[3] = {17, 19, 10};
};

template <>
struct TSHA2Params<uint64_t> {
  static constexpr int Rounds = 80;
  static constexpr int S0[3] = {28, 34, 39}, S1[3] = {14, 18, 41};
  static constexpr int s0[3] = {1, 8, 7}, s1[3] = {19, 61, 6};
};

template <typename TWord>
CORVANE_SHA_INLINE TWord SmallSigma0(TWord X) {
  using P = TSHA2Params<TWord>;
  return std::rotr(X, P::s0[0]) ^ std::rotr(X, P::s0[1]) ^ (X >> P::s0[2]);
}

template <typename TWord>
CORVANE_SHA_INLINE TWord SmallSigma1(TWord X) {
  using P = TSHA2Params<TWord>;
  return std::rotr(X, P::s1[0]) ^ std::rotr(X, P::s1[1]) ^ (X >> P::s1[2]);
}

template <typename TWord>
CORVANE_SHA_INLINE TWord BigSigma0(TWord X) {
  using P = TSHA2Params<TWord>;
  return std::rotr(X, P::S0[0]) ^ std::rotr(X, P::S0[1]) ^ std::rotr(X, P::S0[2]);
}

template <typename TWord>
CORVANE_SHA_INLINE TWord BigSigma1(TWord X) {
  using P = TSHA2Params<TWord>;
  return std::rotr(X, P::S1[0]) ^ std::rotr(X, P::S1[1]) ^ std::rotr(X, P::S1[2]);
}

// The working values of a block. Value i of round T lives in S[(i - T) mod 8], so no value
// moves between rounds; BC carries b ^ c of the next round (a ^ b of the last one), which
// halves the work of the majority.
template <typename TWord>
struct TSHA2State {
  TWord S[8];
  TWord BC;

  CORVANE_SHA_INLINE explicit TSHA2State(const TWord* H) {
    for (int I = 0; I < 8; ++I) S[I] = H[I];
    BC = S[1] ^ S[2];
  }
  // After a whole block (a multiple of 8 rounds) every value is back in its home slot.
  CORVANE_SHA_INLINE void AddTo(TWord* H) const {
    for (int I = 0; I < 8; ++I) H[I] += S[I];
  }
};

// Round T with the schedule word plus constant WK. Ch and the majority are each written as
// two parts with no bit in common, so they add into T1 and T2 side by side (and and-not is
// one instruction with BMI).
template <typename TWord, int T>
CORVANE_SHA_INLINE void Round(TSHA2State<TWord>& State, TWord WK) {
  TWord(&S)[8] = State.S;
  const TWord A = S[(0 - T) & 7], B = S[(1 - T) & 7];
  TWord& D = S[(3 - T) & 7];
  const TWord E = S[(4 - T) & 7], F = S[(5 - T) & 7], G = S[(6 - T) & 7];
  TWord& H = S[(7 - T) & 7];
  const TWord T1 = H + WK + BigSigma1(E) + (E & F) + (~E & G);
  const TWord AB = A ^ B;
  const TWord Maj = (AB & State.BC) ^ B;
  State.BC = AB;
  D += T1;
  // After this round the value in H's slot is the new A.
  H = T1 + BigSigma0(A) + Maj;
}

template <typename TWord, int From, typename TWK, int... T>
CORVANE_SHA_INLINE void RoundsFrom(TSHA2State<TWord>& State, TWK&& WK, std::integer_sequence<int, T...>) {
  (Round<TWord, From + T>(State, WK.template operator()<From + T>()), ...);
}

// Rounds From..To-1, taking WK<T>() for round T.
template <typename TWord, int From, int To, typename TWK>
CORVANE_SHA_INLINE void Rounds(TSHA2State<TWord>& State, TWK&& WK) {
  RoundsFrom<TWord, From>(State, WK, std::make_integer_sequence<int, To - From>{});
}

template <typename TWord, typename TWK>
CORVANE_SHA_INLINE void Compress(TWord* H, TWK&& WK) {
  TSHA2State<TWord> State(H);
  Rounds<TWord, 0, TSHA2Params<TWord>::Rounds>(State, WK);
  State.AddTo(H);
}

// ---- SHA-1 ----

template <int T>
inline constexpr uint32_t SHA1K = T < 20 ? 0x5A827999u : T < 40 ? 0x6ED9EBA1u : T < 60 ? 0x8F1BBCDCu : 0xCA62C1D6u;

// Round T with the schedule word plus constant WK; working value i in S[(i - T) mod 5]. The
// choice and the majority are sums of two parts with no bit in common.
template <int T>
CORVANE_SHA_INLINE void SHA1Round(uint32_t (&S)[5], uint32_t WK) {
  constexpr auto Slot = [](int I) { return ((I - T) % 5 + 5) % 5; };
  const uint32_t A = S[Slot(0)], C = S[Slot(2)], D = S[Slot(3)];
  uint32_t& B = S[Slot(1)];
  uint32_t& E = S[Slot(4)];
  uint32_t F;
  if constexpr (T < 20)
    F = (B & C) + (~B & D);
  else if constexpr (T >= 40 && T < 60)
    F = (B & C) + (D & (B ^ C));
  else
    F = B ^ C ^ D;
  E += WK + F + std::rotl(A, 5);
  B = std::rotl(B, 30);
}

template <int From, typename TWK, int... T>
CORVANE_SHA_INLINE void SHA1RoundsFrom(uint32_t (&S)[5], TWK&& WK, std::integer_sequence<int, T...>) {
  (SHA1Round<From + T>(S, WK.template operator()<From + T>()), ...);
}

// Rounds From..To-1; all 80 bring every value back to its home slot.
template <int From, int To, typename TWK>
CORVANE_SHA_INLINE void SHA1Rounds(uint32_t (&S)[5], TWK&& WK) {
  SHA1RoundsFrom<From>(S, WK, std::make_integer_sequence<int, To - From>{});
}

template <typename TWK>
CORVANE_SHA_INLINE void SHA1Compress(uint32_t* H, TWK&& WK) {
  uint32_t S[5] = {H[0], H[1], H[2], H[3], H[4]};
  SHA1Rounds<0, 80>(S, WK);
  for (int I = 0; I < 5; ++I) H[I] += S[I];
}

}  // namespace corvane::crypto::sharounds
