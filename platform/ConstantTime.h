// Building blocks for code that handles secrets in constant time: masks made from conditions
// without branches, selection and copies under a mask, and equality of byte strings whose
// running time depends only on their lengths. A mask is all ones for true, all zeros for false.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::platform {

// Hides X from the optimiser, so that arithmetic on masks is not turned back into branches.
template <std::unsigned_integral W>
inline W CTBarrier(W X) {
  __asm__("" : "+r"(X));
  return X;
}

// All ones when Condition holds.
template <std::unsigned_integral W>
inline W CTMask(bool Condition) {
  return CTBarrier(static_cast<W>(W(0) - W(Condition)));
}

// All ones when X is zero.
template <std::unsigned_integral W>
inline W CTMaskZero(W X) {
  constexpr int TopBit = sizeof(W) * 8 - 1;
  const W Top = static_cast<W>(static_cast<W>(~X) & static_cast<W>(X - 1));  // top bit set only for 0
  return CTBarrier(static_cast<W>(W(0) - static_cast<W>(Top >> TopBit)));
}

template <std::unsigned_integral W>
inline W CTMaskEqual(W A, W B) {
  return CTMaskZero(static_cast<W>(A ^ B));
}

// All ones when A < B (unsigned).
template <std::unsigned_integral W>
inline W CTMaskLess(W A, W B) {
  constexpr int TopBit = sizeof(W) * 8 - 1;
  const W Borrow = static_cast<W>(A ^ ((A ^ B) | (static_cast<W>(A - B) ^ B)));
  return CTBarrier(static_cast<W>(W(0) - static_cast<W>(Borrow >> TopBit)));
}

// Mask ? A : B.
template <std::unsigned_integral W>
inline W CTSelect(W Mask, W A, W B) {
  return static_cast<W>((Mask & A) | (static_cast<W>(~Mask) & B));
}

// Dest := Source where Mask is set; Dest keeps its words otherwise. Equal sizes.
template <std::unsigned_integral W>
inline void CTConditionalCopy(W Mask, std::span<W> Dest, std::span<const W> Source) {
  for (size_t I = 0; I < Dest.size(); ++I) Dest[I] = CTSelect(Mask, Source[I], Dest[I]);
}

// Equal lengths and equal bytes; the time depends on the lengths only (a MAC, tag or digest
// compared with the expected one).
bool CTEqual(std::span<const uint8_t> A, std::span<const uint8_t> B);

}  // namespace corvane::platform
