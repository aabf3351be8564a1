// Kernels over little-endian word arrays that the big-number routines share: comparison,
// long division, and Montgomery multiplication and squaring built on one row primitive
// (T += A * b), so that a processor-specific row drops into the same routines. Internal to
// the primitives library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/ConstantTime.h"

namespace corvane::crypto::mathwords {

__extension__ typedef unsigned __int128 UInt128;

// The number of words in use once zero words are dropped from the top.
template <typename W>
int TrimmedLength(const W* Digits, int Count) {
  while (Count > 0 && Digits[Count - 1] == 0) --Count;
  return Count;
}

// -1, 0 or 1 for A < B, A = B, A > B; both of Count words.
template <typename W>
int CompareWords(const W* A, const W* B, int Count) {
  for (int I = Count - 1; I >= 0; --I)
    if (A[I] != B[I]) return A[I] > B[I] ? 1 : -1;
  return 0;
}

// The same for magnitudes of different lengths; zero words on top are ignored.
int CompareMagnitudes(const uint32_t* A, int ALength, const uint32_t* B, int BLength);

// Quotient (ALength - BLength + 1 words) and Remainder (BLength words) of A by B.
// Needs BLength >= 1, a non-zero top word of B and ALength >= BLength.
void DivideWords(const uint32_t* A, int ALength, const uint32_t* B, int BLength, uint32_t* Quotient,
                 uint32_t* Remainder);

// -N^(-1) mod 2^bits(W) for an odd N0 (Newton's iteration; each step doubles the good bits).
template <typename W>
W NegativeInverse(W N0) {
  W X = N0;  // correct to 3 bits for odd N0
  for (int I = 0; I < 6; ++I) X = static_cast<W>(X * static_cast<W>(2 - N0 * X));
  return static_cast<W>(0 - X);
}

// The row primitives in plain C++; DW is the double-width type of W.
template <typename W, typename DW>
struct TPortableRows {
  using Word = W;
  static constexpr int Bits = sizeof(W) * 8;

  // T[0 .. Count) += A[0 .. Count) * B, returning the word that carries out of T[Count - 1].
  static W MulAddRow(W* T, const W* A, int Count, W B) {
    W Carry = 0;
    for (int J = 0; J < Count; ++J) {
      const DW P = static_cast<DW>(A[J]) * B + T[J] + Carry;  // cannot overflow DW
      T[J] = static_cast<W>(P);
      Carry = static_cast<W>(P >> Bits);
    }
    return Carry;
  }

  // T[0 .. 2 Count) := 2 T + the squares of A's words, A[I]^2 at word 2 I. The top bit of T
  // is clear and the sum fits (T holds the cross products of a square).
  static void DoubleAddSquares(W* T, const W* A, int Count) {
    W Shifted = 0;  // the top bit of the previous word, shifted in
    W Carry = 0;
    for (int I = 0; I < Count; ++I) {
      const DW Square = static_cast<DW>(A[I]) * A[I];
      const DW Pair = (static_cast<DW>(T[2 * I + 1]) << Bits) | T[2 * I];
      const DW Doubled = (Pair << 1) | Shifted;
      Shifted = static_cast<W>(T[2 * I + 1] >> (Bits - 1));
      const DW Sum = Doubled + Square;
      const DW Total = Sum + Carry;
      Carry = static_cast<W>((Sum < Square) + (Total < Carry));
      T[2 * I] = static_cast<W>(Total);
      T[2 * I + 1] = static_cast<W>(Total >> Bits);
    }
  }
};

// The double-width type of a 32- or 64-bit word.
template <typename W>
using TDoubleWord = std::conditional_t<sizeof(W) == 4, uint64_t, UInt128>;

// Out := Value - N when Top is set or Value >= N, else Value, for Top:Value below 2N. The
// difference is always computed and kept or dropped under a mask, so the time depends on
// Count only. Out must not be Value.
template <typename W>
void SubtractModulusIfAbove(const W* Value, W Top, const W* N, int Count, W* Out) {
  W Borrow = 0;
#if defined(__x86_64__)
  if constexpr (sizeof(W) == 8) {  // one SBB chain
    unsigned char Flag = 0;
    for (int J = 0; J < Count; ++J) {
      unsigned long long D;
      Flag = _subborrow_u64(Flag, Value[J], N[J], &D);
      Out[J] = D;
    }
    Borrow = Flag;
  } else
#endif
  {
    using DW = TDoubleWord<W>;
    constexpr int TopBit = 2 * sizeof(W) * 8 - 1;
    for (int J = 0; J < Count; ++J) {
      const DW D = static_cast<DW>(Value[J]) - N[J] - Borrow;
      Out[J] = static_cast<W>(D);
      Borrow = static_cast<W>(D >> TopBit);
    }
  }
  const W Keep = platform::CTMaskZero(static_cast<W>(Borrow & ~Top));  // the difference
  for (int J = 0; J < Count; ++J) Out[J] = platform::CTSelect(Keep, Out[J], Value[J]);
}

// Out := (T[0 .. 2 Count) + Top * 2^(bits(W) * 2 Count)) / 2^(bits(W) * Count) mod N, for T
// below N * 2^(bits(W) * Count); T is overwritten. The time depends on Count only.
template <typename TRows, typename W = typename TRows::Word>
void MontgomeryReduce(W* T, const W* N, W NInv, int Count, W* Out) {
  W Top = 0;  // the word above T[I + Count - 1], as a carry into T[I + Count]
  for (int I = 0; I < Count; ++I) {
    const W M = static_cast<W>(T[I] * NInv);  // makes T[I] zero
    const W Carry = TRows::MulAddRow(T + I, N, Count, M);
    const W Sum = static_cast<W>(T[I + Count] + Carry);
    const W Sum2 = static_cast<W>(Sum + Top);
    Top = static_cast<W>((Sum < Carry) + (Sum2 < Top));
    T[I + Count] = Sum2;
  }
  SubtractModulusIfAbove(T + Count, Top, N, Count, Out);
}

// Out := A * B / 2^(bits(W) * Count) mod N for A, B below N. Scratch holds 2 Count words;
// Out may be an operand.
template <typename TRows, typename W = typename TRows::Word>
void MontgomeryMulWords(const W* A, const W* B, const W* N, W NInv, int Count, W* Scratch, W* Out) {
  std::fill(Scratch, Scratch + Count, W(0));
  for (int I = 0; I < Count; ++I) Scratch[I + Count] = TRows::MulAddRow(Scratch + I, A, Count, B[I]);
  MontgomeryReduce<TRows>(Scratch, N, NInv, Count, Out);
}

// Out := A^2 / 2^(bits(W) * Count) mod N: each cross product once, then doubled, then the
// squares of the words added. Scratch holds 2 Count words; Out may be A.
template <typename TRows, typename W = typename TRows::Word>
void MontgomerySquareWords(const W* A, const W* N, W NInv, int Count, W* Scratch, W* Out) {
  W* T = Scratch;
  std::fill(T, T + 2 * Count, W(0));
  for (int I = 0; I + 1 < Count; ++I) T[I + Count] = TRows::MulAddRow(T + 2 * I + 1, A + I + 1, Count - I - 1, A[I]);
  TRows::DoubleAddSquares(T, A, Count);
  MontgomeryReduce<TRows>(T, N, NInv, Count, Out);
}

}  // namespace corvane::crypto::mathwords
