// Masks, selection, conditional copies and byte-string equality of the constant-time toolkit.
#include "platform/ConstantTime.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "platform/Bytes.h"

namespace corvane::platform {
namespace {

// Compares the masks with the ordinary operators for every pair of the chosen values. A mask is
// either all ones or zero, nothing between.
template <typename W>
void CheckMasks() {
  constexpr W Ones = std::numeric_limits<W>::max();
  constexpr W Top = static_cast<W>(W(1) << (sizeof(W) * 8 - 1));
  // The values crowd around zero, the top bit and the maximum, where a comparison built from
  // subtraction and the top bit goes wrong first: for bytes, 0x7F < 0x80 must hold. The casts undo
  // the promotion of small types to int.
  const W Values[] = {0, 1, 2, 0x7F, static_cast<W>(Top - 1), Top, static_cast<W>(Top + 1), static_cast<W>(Ones - 1),
                      Ones};
  EXPECT_EQ(CTMask<W>(true), Ones);
  EXPECT_EQ(CTMask<W>(false), W(0));
  for (W A : Values) {
    // The plus turns a byte into an int, so a failure prints a number and not a character.
    EXPECT_EQ(CTMaskZero(A), A == 0 ? Ones : W(0)) << +A;
    for (W B : Values) {
      EXPECT_EQ(CTMaskEqual(A, B), A == B ? Ones : W(0)) << +A << " " << +B;
      EXPECT_EQ(CTMaskLess(A, B), A < B ? Ones : W(0)) << +A << " < " << +B;
      // A full mask picks the first value and a zero mask the second, so this yields the smaller
      // of the two.
      EXPECT_EQ(CTSelect(CTMaskLess(A, B), A, B), A < B ? A : B);
    }
  }
}

TEST(ConstantTime, MasksForEveryWordSize) {
  CheckMasks<uint8_t>();
  CheckMasks<uint32_t>();
  CheckMasks<uint64_t>();
}

TEST(ConstantTime, ConditionalCopy) {
  std::array<uint64_t, 3> Dest = {1, 2, 3};
  const std::array<uint64_t, 3> Source = {7, 8, 9};
  CTConditionalCopy<uint64_t>(0, Dest, Source);
  EXPECT_EQ(Dest, (std::array<uint64_t, 3>{1, 2, 3}));
  // Without the template argument the word type is deduced, and that works from spans but not from
  // arrays.
  CTConditionalCopy(CTMask<uint64_t>(true), std::span<uint64_t>(Dest), std::span<const uint64_t>(Source));
  EXPECT_EQ(Dest, Source);
}

TEST(ConstantTime, EqualBytes) {
  const ByteArray A = {1, 2, 3, 4};
  EXPECT_TRUE(CTEqual(A, ByteArray{1, 2, 3, 4}));
  EXPECT_TRUE(CTEqual(ByteArray{}, ByteArray{}));
  EXPECT_FALSE(CTEqual(A, ByteArray{1, 2, 3}));     // another length
  EXPECT_FALSE(CTEqual(A, ByteArray{1, 2, 3, 5}));  // last byte
  // 0x01 and 0x81 differ in bit 7 alone, a difference that is lost if only the low bits of the
  // gathered result are tested.
  EXPECT_FALSE(CTEqual(A, ByteArray{0x81, 2, 3, 4}));  // top bit of the first
}

}  // namespace
}  // namespace corvane::platform
