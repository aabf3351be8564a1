// SHA-1, SHA-256 and SHA-512 over several independent messages at once, one message per vector
// lane, written once over a vector type V. Each kernel file defines CORVANE_LANES_INLINE (inline,
// always_inline and its instruction-set target) and its V before including this, so the code
// here is compiled for that instruction set only. V provides:
//   T (the register), Word, Lanes; Add, Xor, Or, Xor3, Ch, Maj; Rotl<N>, Rotr<N>, Shr<N>;
//   Set1(Word); LoadWords(Data, Offset, W) (word t of lane l = the big-endian word at
//   Data[l] + Offset + t * sizeof(Word), t < 16); Load/Store of one register from/to Lanes words.
// Internal to the multi-buffer kernels.
#pragma once

#ifndef CORVANE_LANES_INLINE
#error "define CORVANE_LANES_INLINE for the kernel's instruction set first"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/primitives/SHABlocks.h"
#include "crypto/primitives/SHARounds.h"

namespace corvane::crypto::shalanes {

// The chaining values of every lane in registers: value I of lane L is H[L][I].
template <typename V, int Count>
struct TLaneState {
  typename V::T S[Count];

  CORVANE_LANES_INLINE explicit TLaneState(typename V::Word* const* H) {
    alignas(64) typename V::Word Column[V::Lanes];
    for (int I = 0; I < Count; ++I) {
      for (int L = 0; L < V::Lanes; ++L) Column[L] = H[L][I];
      S[I] = V::Load(Column);
    }
  }
  CORVANE_LANES_INLINE void StoreTo(typename V::Word* const* H) const {
    alignas(64) typename V::Word Column[V::Lanes];
    for (int I = 0; I < Count; ++I) {
      V::Store(Column, S[I]);
      for (int L = 0; L < V::Lanes; ++L) H[L][I] = Column[L];
    }
  }
};

// ---- SHA-2: value i of round T lives in S[(i - T) mod 8], as in the scalar rounds ----

template <typename V, int T>
CORVANE_LANES_INLINE void SHA2Round(typename V::T (&S)[8], typename V::T (&W)[16]) {
  using TWord = typename V::Word;
  using P = sharounds::TSHA2Params<TWord>;
  if constexpr (T >= 16) {
    const auto W15 = W[(T + 1) & 15], W2 = W[(T + 14) & 15];
    const auto S0 = V::Xor3(V::template Rotr<P::s0[0]>(W15), V::template Rotr<P::s0[1]>(W15), V::template Shr<P::s0[2]>(W15));
    const auto S1 = V::Xor3(V::template Rotr<P::s1[0]>(W2), V::template Rotr<P::s1[1]>(W2), V::template Shr<P::s1[2]>(W2));
    W[T & 15] = V::Add(V::Add(W[T & 15], S0), V::Add(W[(T + 9) & 15], S1));
  }
  TWord K;
  if constexpr (sizeof(TWord) == 4)
    K = sharounds::K256[T];
  else
    K = sharounds::K512[T];
  const auto A = S[(0 - T) & 7], B = S[(1 - T) & 7], C = S[(2 - T) & 7];
  const auto E = S[(4 - T) & 7], F = S[(5 - T) & 7], G = S[(6 - T) & 7];
  auto& D = S[(3 - T) & 7];
  auto& H = S[(7 - T) & 7];
  const auto Sigma1 = V::Xor3(V::template Rotr<P::S1[0]>(E), V::template Rotr<P::S1[1]>(E), V::template Rotr<P::S1[2]>(E));
  const auto Sigma0 = V::Xor3(V::template Rotr<P::S0[0]>(A), V::template Rotr<P::S0[1]>(A), V::template Rotr<P::S0[2]>(A));
  const auto T1 = V::Add(V::Add(H, Sigma1), V::Add(V::Ch(E, F, G), V::Add(V::Set1(K), W[T & 15])));
  D = V::Add(D, T1);
  // After this round the value in H's slot is the new A.
  H = V::Add(T1, V::Add(Sigma0, V::Maj(A, B, C)));
}

template <typename V, int... T>
CORVANE_LANES_INLINE void SHA2Rounds(typename V::T (&S)[8], typename V::T (&W)[16], std::integer_sequence<int, T...>) {
  (SHA2Round<V, T>(S, W), ...);
}

// Blocks whole blocks of every lane; lane L's message continues at Data[L].
template <typename V>
CORVANE_LANES_INLINE void SHA2Lanes(typename V::Word* const* H, const uint8_t* const* Data, size_t Blocks) {
  using TWord = typename V::Word;
  constexpr size_t BlockBytes = 16 * sizeof(TWord);
  TLaneState<V, 8> State(H);
  for (size_t Offset = 0; Blocks > 0; --Blocks, Offset += BlockBytes) {
    typename V::T W[16], S[8];
    V::LoadWords(Data, Offset, W);
    for (int I = 0; I < 8; ++I) S[I] = State.S[I];
    SHA2Rounds<V>(S, W, std::make_integer_sequence<int, sharounds::TSHA2Params<TWord>::Rounds>{});
    for (int I = 0; I < 8; ++I) State.S[I] = V::Add(State.S[I], S[I]);
  }
  State.StoreTo(H);
}

// ---- SHA-1: value i of round T lives in S[(i - T) mod 5] ----

template <typename V, int T>
CORVANE_LANES_INLINE void SHA1Round(typename V::T (&S)[5], typename V::T (&W)[16]) {
  if constexpr (T >= 16)
    W[T & 15] = V::template Rotl<1>(V::Xor(V::Xor3(W[(T + 13) & 15], W[(T + 8) & 15], W[(T + 2) & 15]), W[T & 15]));
  constexpr auto Slot = [](int I) { return ((I - T) % 5 + 5) % 5; };
  const auto A = S[Slot(0)], C = S[Slot(2)], D = S[Slot(3)];
  auto& B = S[Slot(1)];
  auto& E = S[Slot(4)];
  typename V::T F;
  if constexpr (T < 20)
    F = V::Ch(B, C, D);
  else if constexpr (T >= 40 && T < 60)
    F = V::Maj(B, C, D);
  else
    F = V::Xor3(B, C, D);
  E = V::Add(V::Add(E, V::template Rotl<5>(A)), V::Add(F, V::Add(W[T & 15], V::Set1(sharounds::SHA1K<T>))));
  B = V::template Rotl<30>(B);
}

template <typename V, int... T>
CORVANE_LANES_INLINE void SHA1Rounds(typename V::T (&S)[5], typename V::T (&W)[16], std::integer_sequence<int, T...>) {
  (SHA1Round<V, T>(S, W), ...);
}

template <typename V>
CORVANE_LANES_INLINE void SHA1Lanes(uint32_t* const* H, const uint8_t* const* Data, size_t Blocks) {
  TLaneState<V, 5> State(H);
  for (size_t Offset = 0; Blocks > 0; --Blocks, Offset += 64) {
    typename V::T W[16], S[5];
    V::LoadWords(Data, Offset, W);
    for (int I = 0; I < 5; ++I) S[I] = State.S[I];
    SHA1Rounds<V>(S, W, std::make_integer_sequence<int, 80>{});
    for (int I = 0; I < 5; ++I) State.S[I] = V::Add(State.S[I], S[I]);
  }
  State.StoreTo(H);
}

}  // namespace corvane::crypto::shalanes
