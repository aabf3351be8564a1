// Representation rules and edge cases of the basic big-number routines.
#include "crypto/primitives/Math.h"

#include <gtest/gtest.h>

#include <functional>

#include "BigNumTestUtil.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

using testutil::Num;
using testutil::Text;

// Sign is true for values that are not negative. X is a copy, so the caller's record keeps its
// sign, and Negative(Num(0)) yields a zero with Sign false.
TLInt Negative(TLInt X) {
  X.Sign = false;
  return X;
}

// A number that fills the whole capacity, for the overflow cases. Its top digit is 1, so doubling
// it would still fit numerically; a test that needs a carry out of the top raises that digit
// first.
TLInt FullLength() {
  TLInt X;
  X.Length = MaxLIntDigits;
  for (auto& D : X.Digits) D = 0x12345678;
  X.Digits[MaxLIntDigits - 1] = 1;  // top bit clear
  return X;
}

// Only EMathException is caught, so another exception type escapes and fails the test by itself.
// Comparing the text tells a division by zero from an overflow.
void ExpectThrows(const std::function<void()>& Body, const char* Message) {
  try {
    Body();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const EMathException& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

TEST(Math, NewRecordHoldsOne) {
  PLInt X;
  LIntCreate(X);
  ASSERT_TRUE(X);
  EXPECT_EQ(X->Length, 1);
  EXPECT_EQ(X->Digits[0], 1u);
  EXPECT_TRUE(X->Sign);
  PLInt Y;
  LIntCreate(Y);
  LIntSetZero(*Y);
  TLInt* Before = X.get();
  LIntSwap(X, Y);
  EXPECT_EQ(Y.get(), Before);
  LIntDestroy(X);
  EXPECT_FALSE(X);
  LIntDestroy(X);  // an empty handle is ignored
}

TEST(Math, SignedAdditionAndSubtraction) {
  TLInt R;
  LIntAdd(Negative(Num(5)), Num(3), R);
  EXPECT_EQ(Text(R), "-2");
  LIntAdd(Num(5), Negative(Num(5)), R);
  EXPECT_TRUE(LIntIsZero(R));
  EXPECT_TRUE(R.Sign);
  LIntSub(Num(3), Num(5), R);
  EXPECT_EQ(Text(R), "-2");
  LIntSub(Num("123456789ABCDEF"), Num("123456789ABCDEF"), R);
  EXPECT_EQ(R.Length, 1);
  EXPECT_EQ(R.Digits[0], 0u);
  EXPECT_TRUE(R.Sign);

  // Two negatives stay negative also when the result record is one of them.
  TLInt A = Negative(Num(7));
  LIntAdd(A, Negative(Num(8)), A);
  EXPECT_EQ(Text(A), "-F");
  TLInt B = Negative(Num(8));
  LIntAdd(Negative(Num(7)), B, B);
  EXPECT_EQ(Text(B), "-F");

  TLInt X = Num("FFFFFFFF");
  LIntIncrement(X);
  EXPECT_EQ(Text(X), "100000000");
  EXPECT_EQ(X.Length, 2);
  LIntDecrement(X);
  EXPECT_EQ(Text(X), "FFFFFFFF");
  EXPECT_EQ(X.Length, 1);
}

TEST(Math, Comparisons) {
  EXPECT_TRUE(LIntEqual(Num(0), Negative(Num(0))));
  TLInt Untrimmed = Num(5);
  Untrimmed.Length = 2;
  Untrimmed.Digits[1] = 0;
  // Equality looks at Length as well as the value: 5 stored as one digit differs from 5 with a
  // zero digit on top. Results must be trimmed before they are compared this way.
  EXPECT_FALSE(LIntEqual(Num(5), Untrimmed));
  EXPECT_TRUE(LIntIsZero(Num("0000000000000000")));
  TLInt Empty;
  Empty.Length = 0;
  EXPECT_TRUE(LIntIsZero(Empty));
  EXPECT_FALSE(LIntEqual(Num(5), Negative(Num(5))));
  EXPECT_TRUE(LIntGreater(Negative(Num(6)), Num(5)));  // magnitudes
  EXPECT_FALSE(LIntGreater(Num(5), Num(5)));
  EXPECT_TRUE(LIntGreater(Num("100000000"), Num("FFFFFFFF")));
  EXPECT_EQ(LIntBitCount(Num(0)), 0);
  EXPECT_EQ(LIntBitCount(Num("100000000")), 33);
  EXPECT_EQ(LIntBitCount(Untrimmed), 3);
  // LIntGetBit counts from 1 but LIntTestBit from 0. In 4, binary 100, the set bit is number 3 for
  // the former; in 2^32 it is number 32 for the latter. LIntTestBit answers false for an index
  // outside the number.
  EXPECT_EQ(LIntGetBit(Num(4), 3), 1);
  EXPECT_EQ(LIntGetBit(Num(4), 2), 0);
  EXPECT_TRUE(LIntTestBit(Num("100000000"), 32));
  EXPECT_FALSE(LIntTestBit(Num(1), -1));
  EXPECT_FALSE(LIntTestBit(Num(1), 5000));
  EXPECT_TRUE(LIntIsEven(Num(0)));
  EXPECT_FALSE(LIntIsEven(Num(3)));
}

TEST(Math, MultiplicationSignRule) {
  TLInt R;
  LIntMul(Negative(Num(6)), Num(7), R);
  EXPECT_EQ(Text(R), "-2A");
  LIntMul(Negative(Num(6)), Negative(Num(7)), R);
  EXPECT_EQ(Text(R), "2A");
  LIntMul(Num("FFFFFFFFFFFFFFFF"), Num(0), R);
  EXPECT_EQ(R.Length, 1);
  EXPECT_TRUE(LIntIsZero(R));
  LIntMulWord(Num("FFFFFFFF"), 0xFFFFFFFF, R);
  EXPECT_EQ(Text(R), "FFFFFFFE00000001");
  LIntAddWord(Num("FFFFFFFFFFFFFFFF"), 1, R);
  EXPECT_EQ(Text(R), "10000000000000000");
  EXPECT_EQ(R.Length, 3);
  LIntSubWord(Num("10000000000000000"), 1, R);
  EXPECT_EQ(Text(R), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(R.Length, 2);
}

TEST(Math, DivisionAndRemainders) {
  TLInt Q;
  TLInt R;
  // 0x200000000 is 8589934592 = 3 * 2863311530 + 2. Q may keep a zero top digit, so it is compared
  // as text rather than with LIntEqual.
  LIntDivMod(Num("200000000"), Num(3), Q, R);
  EXPECT_EQ(Text(Q), "AAAAAAAA");  // 2863311530
  EXPECT_EQ(Q.Length, 2);         // untrimmed: a zero top digit
  EXPECT_EQ(Text(R), "2");
  LIntDivMod(Num(5), Num(7), Q, R);
  EXPECT_EQ(Text(Q), "0");
  EXPECT_EQ(Text(R), "5");

  const TLInt A = Num("1234567890ABCDEF1234567890");
  LIntMod(A, A, R);
  EXPECT_TRUE(LIntIsZero(R));
  LIntMod(Num(5), A, R);
  EXPECT_EQ(Text(R), "5");
  // Two reduction routines check each other. LIntEqual also demands equal Length, so both must
  // trim their remainder alike.
  LIntModBitwise(A, Num("FEDCBA987654321"), Q);
  LIntMod(A, Num("FEDCBA987654321"), R);
  EXPECT_TRUE(LIntEqual(Q, R));

  // The integer argument is decimal while string arguments are hexadecimal: 1234 = 10 * 123 + 4,
  // and 123 prints as 7B.
  LIntDivModWord(Num(1234), 10, Q, R);
  EXPECT_EQ(Text(Q), "7B");  // 123
  EXPECT_EQ(R.Digits[0], 4u);
  EXPECT_EQ(R.Length, 1);
  uint32_t W = 0;
  LIntModWord(Num("1234567890ABCDEF"), 10007, W);
  EXPECT_EQ(W, 0x1234567890ABCDEFull % 10007);

  ExpectThrows([] { TLInt X, Y; LIntDivMod(Num(5), Num(0), X, Y); }, SDivisionByZero);
  ExpectThrows([] { TLInt X; LIntMod(Num(5), Num(0), X); }, SDivisionByZero);
  ExpectThrows([] { TLInt X; LIntModBitwise(Num(5), Num(0), X); }, SDivisionByZero);
  ExpectThrows([] { TLInt X, Y; LIntDivModWord(Num(5), 0, X, Y); }, SDivisionByZero);
  ExpectThrows([] { uint32_t X; LIntModWord(Num(5), 0, X); }, SDivisionByZero);
}

TEST(Math, Shifts) {
  TLInt X = Num(0xFFFFFFFF);
  LIntShiftRight(X, 33);
  EXPECT_TRUE(LIntIsZero(X));
  TLInt R;
  // Shifting out all 64 bits leaves Length 0, not a single zero digit.
  LIntShiftRightTo(Num("123456789ABCDEF0"), R, 64);
  EXPECT_EQ(R.Length, 0);
  LIntShiftRightTo(Num("123456789ABCDEF0"), R, 4);
  EXPECT_EQ(Text(R), "123456789ABCDEF");

  X = Num(0x80000000);
  LIntShiftLeft1(X);
  EXPECT_EQ(Text(X), "100000000");
  EXPECT_EQ(X.Length, 2);
  LIntShiftRight1(X);
  EXPECT_EQ(Text(X), "80000000");
  EXPECT_EQ(X.Length, 1);

  X = Num(3);
  LIntShiftLeftWords(X, 2);
  EXPECT_EQ(Text(X), "30000000000000000");
  EXPECT_EQ(X.Length, 3);
  LIntShiftLeft(X, 0);
  EXPECT_EQ(Text(X), "30000000000000000");

  // Doubling a top digit of 1 would lose no bit, yet a number already at full length is refused.
  // Likewise 1 shifted by 32 * 767 would land in digit 767, the last one, and still has to throw.
  ExpectThrows([] { TLInt Y = FullLength(); LIntShiftLeft1(Y); }, SNumberTooLarge);
  ExpectThrows([] { TLInt Y = Num(1); LIntShiftLeft(Y, 32 * 767); }, SNumberTooLarge);
  ExpectThrows([] { TLInt Y = Num(1); LIntShiftLeftWords(Y, 768); }, SNumberTooLarge);
  ExpectThrows([] { TLInt Y; LIntShiftLeftTo(Num(1), Y, 32 * 767); }, SNumberTooLarge);
}

TEST(Math, SetBitGrowsWithClearedDigits) {
  TLInt X = Num(5);
  X.Digits[1] = 0xDEADBEEF;  // stale digit above Length
  // Bit 64 lies in digit 2, so Length goes from 1 to 3 and digit 1 comes into use. It must be
  // cleared on the way, or 0xDEADBEEF would show up in the value.
  LIntSetBit(X, 64, true);
  EXPECT_EQ(X.Length, 3);
  EXPECT_EQ(Text(X), "10000000000000005");
  LIntSetBit(X, 0, false);
  EXPECT_EQ(Text(X), "10000000000000004");
  ExpectThrows([] { TLInt Y; LIntSetBit(Y, 24576, true); }, SNumberTooLarge);
}

TEST(Math, HexText) {
  TLInt X;
  LIntFromHex(X, "-1");
  EXPECT_FALSE(X.Sign);
  EXPECT_EQ(Text(X), "-1");
  LIntFromHex(X, "00010001");
  EXPECT_EQ(X.Length, 1);
  EXPECT_EQ(X.Digits[0], 65537u);
  // The digit count follows the text length, leading zeros included: 15 characters at 8 per digit
  // round up to 2 digits.
  LIntFromHex(X, "00000000000000F");
  EXPECT_EQ(X.Length, 2);
  EXPECT_EQ(X.Digits[1], 0u);
  EXPECT_EQ(X.Digits[0], 15u);
  LIntFromHex(X, "");
  EXPECT_TRUE(LIntIsZero(X));
  EXPECT_TRUE(X.Sign);
  LIntFromHex(X, "abcDEF");
  EXPECT_EQ(X.Digits[0], 0xABCDEFu);
  // LIntToHex writes 8 characters for a digit, so 65537 keeps its leading zeros here, unlike in
  // Text.
  EXPECT_EQ(LIntToHex(Num(65537)), "00010001");
  EXPECT_EQ(LIntToHex(Negative(Num(1))), "-00000001");
  EXPECT_THROW(LIntFromHex(X, "12G4"), platform::EConvertError);
  ExpectThrows([] { TLInt Y; LIntFromHex(Y, std::string(8 * 768 + 1, '1')); }, SNumberTooLarge);
}

TEST(Math, CapacityLimits) {
  ExpectThrows([] { TLInt Y; LIntRandomWords(Y, 769); }, SNumberTooLarge);
  // Two top digits of 0xFFFFFFFF carry into a 769th digit. Z is both operand and result.
  ExpectThrows([] { TLInt Y = FullLength(); Y.Digits[767] = 0xFFFFFFFF; TLInt Z = Y; LIntAdd(Y, Z, Z); },
               SNumberTooLarge);
  ExpectThrows([] { TLInt Y = FullLength(); TLInt Z; LIntMul(Y, Num("100000000"), Z); }, SNumberTooLarge);
  // Length itself is out of range here, so the copy has to test it before relying on it.
  ExpectThrows([] { TLInt Y; Y.Length = 769; TLInt Z; LIntCopy(Z, Y); }, SNumberTooLarge);
  TLInt W;
  LIntRandomWords(W, 5);
  EXPECT_EQ(W.Length, 5);
  EXPECT_TRUE(W.Sign);
}

}  // namespace
}  // namespace corvane::crypto
