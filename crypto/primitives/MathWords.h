// Kernels over little-endian word arrays that the big-number routines share: comparison,
// long division and Montgomery multiplication. Internal to the primitives library.
#pragma once

#include <algorithm>
#include <cstdint>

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

// Out := A * B / 2^(bits(W) * Count) mod N (coarsely integrated operand scanning), for A and B
// below N. Scratch holds Count + 2 words. Out may be A or B. DW is the double-width type.
template <typename W, typename DW>
void MontgomeryMulWords(const W* A, const W* B, const W* N, W NInv, int Count, W* Scratch, W* Out) {
  constexpr int Bits = sizeof(W) * 8;
  W* T = Scratch;
  std::fill(T, T + Count + 2, W(0));
  for (int I = 0; I < Count; ++I) {
    DW Carry = 0;
    const DW Ai = A[I];
    for (int J = 0; J < Count; ++J) {
      const DW S = Ai * B[J] + T[J] + Carry;
      T[J] = static_cast<W>(S);
      Carry = S >> Bits;
    }
    DW S = static_cast<DW>(T[Count]) + Carry;
    T[Count] = static_cast<W>(S);
    T[Count + 1] = static_cast<W>(S >> Bits);

    const DW M = static_cast<W>(T[0] * NInv);
    S = M * N[0] + T[0];  // low word is zero by the choice of M
    Carry = S >> Bits;
    for (int J = 1; J < Count; ++J) {
      S = M * N[J] + T[J] + Carry;
      T[J - 1] = static_cast<W>(S);
      Carry = S >> Bits;
    }
    S = static_cast<DW>(T[Count]) + Carry;
    T[Count - 1] = static_cast<W>(S);
    T[Count] = static_cast<W>(T[Count + 1] + static_cast<W>(S >> Bits));
  }
  // T < 2N here, so one subtraction brings it below N.
  if (T[Count] != 0 || CompareWords(T, N, Count) >= 0) {
    W Borrow = 0;
    for (int J = 0; J < Count; ++J) {
      const W D = static_cast<W>(T[J] - N[J]);
      const W NextBorrow = (T[J] < N[J]) || (D < Borrow);
      T[J] = static_cast<W>(D - Borrow);
      Borrow = NextBorrow;
    }
  }
  std::copy(T, T + Count, Out);
}

}  // namespace corvane::crypto::mathwords
