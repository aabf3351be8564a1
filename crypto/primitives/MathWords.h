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

// Acc:Over += A * B, where Over counts the carries out of the double-width accumulator.
template <typename W, typename DW>
inline void MulAdd(DW& Acc, W& Over, W A, W B) {
  const DW P = static_cast<DW>(A) * B;
  Acc += P;
  Over = static_cast<W>(Over + (Acc < P));
}

// Montgomery product by columns (product scanning, the reduction interleaved): column I
// collects the product terms A[j] * B[I - j] through Column(I, Lo, Hi, Acc, Over) for j in
// Lo .. Hi, then the reduction terms M[j] * N[I - j]. Out := product / 2^(bits(W) * Count)
// mod N for operands below N. Scratch holds 2 * Count words; Out may be an operand.
template <typename W, typename DW, typename ColumnFn>
void MontgomeryColumns(const W* N, W NInv, int Count, W* Scratch, W* Out, ColumnFn&& Column) {
  constexpr int Bits = sizeof(W) * 8;
  W* M = Scratch;
  W* T = Scratch + Count;
  DW Acc = 0;
  W Over = 0;
  auto NextColumn = [&] {
    Acc = (Acc >> Bits) | (static_cast<DW>(Over) << Bits);
    Over = 0;
  };
  for (int I = 0; I < Count; ++I) {
    Column(I, 0, I, Acc, Over);
    for (int J = 0; J < I; ++J) MulAdd(Acc, Over, M[J], N[I - J]);
    M[I] = static_cast<W>(static_cast<W>(Acc) * NInv);
    MulAdd(Acc, Over, M[I], N[0]);  // clears the column's low word
    NextColumn();
  }
  for (int I = Count; I < 2 * Count; ++I) {
    Column(I, I - Count + 1, Count - 1, Acc, Over);
    for (int J = I - Count + 1; J < Count; ++J) MulAdd(Acc, Over, M[J], N[I - J]);
    T[I - Count] = static_cast<W>(Acc);
    NextColumn();
  }
  // T < 2N here, so one subtraction brings it below N.
  if (static_cast<W>(Acc) != 0 || CompareWords(T, N, Count) >= 0) {
    W Borrow = 0;
    for (int J = 0; J < Count; ++J) {
      const DW D = static_cast<DW>(T[J]) - N[J] - Borrow;
      T[J] = static_cast<W>(D);
      Borrow = static_cast<W>(D >> Bits) & 1;
    }
  }
  std::copy(T, T + Count, Out);
}

// Out := A * B / 2^(bits(W) * Count) mod N. DW is the double-width type of W.
template <typename W, typename DW>
void MontgomeryMulWords(const W* A, const W* B, const W* N, W NInv, int Count, W* Scratch, W* Out) {
  MontgomeryColumns<W, DW>(N, NInv, Count, Scratch, Out, [A, B](int I, int Lo, int Hi, DW& Acc, W& Over) {
    for (int J = Lo; J <= Hi; ++J) MulAdd(Acc, Over, A[J], B[I - J]);
  });
}

// Out := A^2 / 2^(bits(W) * Count) mod N: each cross product once, doubled.
template <typename W, typename DW>
void MontgomerySquareWords(const W* A, const W* N, W NInv, int Count, W* Scratch, W* Out) {
  constexpr int Bits = sizeof(W) * 8;
  MontgomeryColumns<W, DW>(N, NInv, Count, Scratch, Out, [A](int I, int Lo, int Hi, DW& Acc, W& Over) {
    DW Cross = 0;
    W CrossOver = 0;
    for (int J = Lo; J < I - J && J <= Hi; ++J) MulAdd(Cross, CrossOver, A[J], A[I - J]);
    CrossOver = static_cast<W>((CrossOver << 1) | static_cast<W>(Cross >> (2 * Bits - 1)));
    Cross <<= 1;
    Acc += Cross;
    Over = static_cast<W>(Over + CrossOver + (Acc < Cross));
    if (I % 2 == 0 && I / 2 >= Lo && I / 2 <= Hi) MulAdd(Acc, Over, A[I / 2], A[I / 2]);
  });
}

}  // namespace corvane::crypto::mathwords
