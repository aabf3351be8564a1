// Long division over 32-bit word arrays (Knuth's algorithm D with normalisation).
#include "crypto/primitives/MathWords.h"

#include <bit>
#include <vector>

namespace corvane::crypto::mathwords {

// Compares and divides magnitudes held as little-endian words. The comparison settles on the
// trimmed lengths and looks at the words, from the top, only when these agree. The division takes
// a short path for a one-word divisor; otherwise it scales both operands by a power of two, finds
// the quotient words from the top down while the scaled dividend shrinks to the remainder, and
// scales that back.
int CompareMagnitudes(const uint32_t* A, int ALength, const uint32_t* B, int BLength) {
  ALength = TrimmedLength(A, ALength);
  BLength = TrimmedLength(B, BLength);
  if (ALength != BLength) return ALength > BLength ? 1 : -1;
  return CompareWords(A, B, ALength);
}

void DivideWords(const uint32_t* A, int ALength, const uint32_t* B, int BLength, uint32_t* Quotient,
                 uint32_t* Remainder) {
  if (BLength == 1) {
    uint64_t R = 0;
    for (int I = ALength - 1; I >= 0; --I) {
      // R stays below B[0], so each quotient word fits 32 bits. For A = {0, 1} and B = {3} the top
      // word gives 0 remainder 1, then 2^32 / 3 gives 1431655765 remainder 1.
      const uint64_t Cur = (R << 32) | A[I];
      Quotient[I] = static_cast<uint32_t>(Cur / B[0]);
      R = Cur % B[0];
    }
    Remainder[0] = static_cast<uint32_t>(R);
    return;
  }

  // Normalise so that the divisor's top bit is set; the quotient digit estimates are then
  // off by at most two.
  const int Shift = std::countl_zero(B[BLength - 1]);
  std::vector<uint32_t> V(static_cast<size_t>(BLength));
  std::vector<uint32_t> U(static_cast<size_t>(ALength) + 1);
  for (int I = BLength - 1; I > 0; --I)
    V[I] = Shift ? (B[I] << Shift) | (B[I - 1] >> (32 - Shift)) : B[I];
  V[0] = B[0] << Shift;
  // Shift is 0 when the divisor's top bit is already set, and shifting a 32-bit word by 32 is
  // undefined, hence the separate case.
  U[ALength] = Shift ? A[ALength - 1] >> (32 - Shift) : 0;
  for (int I = ALength - 1; I > 0; --I)
    U[I] = Shift ? (A[I] << Shift) | (A[I - 1] >> (32 - Shift)) : A[I];
  U[0] = A[0] << Shift;

  constexpr uint64_t Base = 1ull << 32;
  const uint64_t VTop = V[BLength - 1];
  const uint64_t VNext = V[BLength - 2];
  for (int J = ALength - BLength; J >= 0; --J) {
    const uint64_t Num = (static_cast<uint64_t>(U[J + BLength]) << 32) | U[J + BLength - 1];
    uint64_t QHat = Num / VTop;
    uint64_t RHat = Num % VTop;
    while (QHat >= Base || QHat * VNext > ((RHat << 32) | U[J + BLength - 2])) {
      --QHat;
      RHat += VTop;
      // Once RHat reaches 2^32 the second test can no longer hold, and RHat << 32 would overflow.
      if (RHat >= Base) break;
    }

    // U[J .. J + BLength] -= QHat * V
    uint64_t Carry = 0;
    uint64_t Borrow = 0;
    for (int I = 0; I < BLength; ++I) {
      const uint64_t P = QHat * V[I] + Carry;
      Carry = P >> 32;
      const uint64_t Sub = static_cast<uint32_t>(P) + Borrow;
      Borrow = U[I + J] < Sub;
      U[I + J] = static_cast<uint32_t>(U[I + J] - Sub);
    }
    const uint64_t Sub = Carry + Borrow;
    Borrow = U[J + BLength] < Sub;
    U[J + BLength] = static_cast<uint32_t>(U[J + BLength] - Sub);

    if (Borrow) {  // the estimate was one too large: add the divisor back
      --QHat;
      uint64_t C = 0;
      for (int I = 0; I < BLength; ++I) {
        const uint64_t S = static_cast<uint64_t>(U[I + J]) + V[I] + C;
        U[I + J] = static_cast<uint32_t>(S);
        C = S >> 32;
      }
      // The carry cancels the earlier borrow, so this sum is meant to wrap modulo 2^32.
      U[J + BLength] = static_cast<uint32_t>(U[J + BLength] + C);
    }
    Quotient[J] = static_cast<uint32_t>(QHat);
  }

  for (int I = 0; I < BLength; ++I)
    Remainder[I] = Shift ? (U[I] >> Shift) | (U[I + 1] << (32 - Shift)) : U[I];
}

}  // namespace corvane::crypto::mathwords
