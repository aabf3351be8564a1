// Modular power, extended GCD, Montgomery multiplication, primality and prime generation.
#include "crypto/primitives/MathModular.h"

#include <gtest/gtest.h>

#include "BigNumTestUtil.h"

namespace corvane::crypto {
namespace {

using testutil::Num;
using testutil::Text;

TEST(MathModular, PrimeTable) {
  // The table counts from zero, so entry 0 is the first prime.
  EXPECT_EQ(PrimeTable[0], 2);
  EXPECT_EQ(PrimeTable[300], 1993);
  EXPECT_EQ(PrimeTable[511], 3671);
  EXPECT_EQ(PrimeTable[2047], 17863);
}

TEST(MathModular, ModPowerEdgeCases) {
  TLInt R;
  LIntModPower(Num(4), Num(13), Num(497), R);
  EXPECT_EQ(Text(R), "1BD");  // 445
  LIntModPower(Num("123456789ABCDEF"), Num(0), Num(497), R);
  EXPECT_EQ(Text(R), "1");
  // Any number modulo 1 is 0, so even a zero exponent must not give 1 here.
  LIntModPower(Num("123456789ABCDEF"), Num(0), Num(1), R);
  EXPECT_EQ(Text(R), "0");
  LIntModPower(Num("123456789ABCDEF"), Num(1), Num(497), R);
  EXPECT_EQ(Text(R), "22");  // the base is reduced first: 0x123456789ABCDEF mod 497 = 34
  LIntModPower(Num(0), Num(5), Num(497), R);
  EXPECT_EQ(Text(R), "0");
  // Even moduli are computed too (2^64 mod 10^6, 3^200 mod 2^32).
  LIntModPower(Num(2), Num(64), Num(1000000), R);
  // 2^64 is 18446744073709551616, whose last six digits are 551616.
  EXPECT_EQ(R.Digits[0], 551616u);
  LIntModPower(Num(3), Num(200), Num("100000000"), R);
  // Unsigned 32-bit multiplication wraps modulo 2^32, so this loop yields 3^200 mod 2^32 without
  // big integers.
  uint32_t Expected = 1;
  for (int I = 0; I < 200; ++I) Expected *= 3;
  EXPECT_EQ(R.Digits[0], Expected);
  EXPECT_THROW(LIntModPower(Num(3), Num(5), Num(0), R), EMathException);
}

TEST(MathModular, ModPowerCancel) {
  int Calls = 0;
  // Returning false from the callback asks the calculation to stop.
  const TMathProgressFunc Cancel = [&Calls](void*) {
    ++Calls;
    return false;
  };
  TLInt R = Num(77);
  try {
    // The exponent 3 is binary 11 and has one bit below the top one, so the callback runs once.
    // The final true turns the cancellation into an exception.
    LIntModPower(Num(3), Num(3), Num(497), R, Cancel, nullptr, true);
    ADD_FAILURE() << "no cancel";
  } catch (const EMathException& E) {
    EXPECT_EQ(E.Message(), SMathOperationCanceled);
  }
  EXPECT_EQ(Calls, 1);
  // With the final argument false a cancelled call returns normally. R still holds 77, which is 4D
  // in hex, so the caller gets no sign of the cancellation from the result.
  LIntModPower(Num(3), Num("FFFFFFFFFFFF"), Num(497), R, Cancel, nullptr, false);
  EXPECT_EQ(Text(R), "4D");  // untouched
  // The callback sees every bit below the top one, with its data.
  int Polls = 0;
  const TMathProgressFunc Count = [](void* Data) {
    ++*static_cast<int*>(Data);
    return true;
  };
  // The exponent has 65 bits, which leaves 64 below the top one, and zero bits are polled too.
  LIntModPower(Num(3), Num("1FFFFFFFF00000001"), Num(497), R, Count, &Polls, true);
  EXPECT_EQ(Polls, 64);
  // An empty callback counts as permission to go on.
  EXPECT_FALSE(MathOperationCanceled({}, nullptr));
}

TEST(MathModular, ExtendedGCD) {
  TLInt G;
  TLInt C;
  // C is the inverse of 3: 3 * 2863311531 = 2 * 2^32 + 1.
  LIntExtendedGCD(Num(3), Num("100000000"), G, C);
  EXPECT_EQ(Text(G), "1");
  EXPECT_EQ(C.Digits[0], 2863311531u);
  // The coefficient satisfies C * A = G modulo B: 12 * 14 = 168 = 9 * 18 + 6.
  LIntExtendedGCD(Num(12), Num(18), G, C);
  EXPECT_EQ(Text(G), "6");
  EXPECT_EQ(Text(C), "E");  // 14
  EXPECT_THROW(LIntExtendedGCD(Num(0), Num(18), G, C), EMathException);
  EXPECT_THROW(LIntExtendedGCD(Num(18), Num(0), G, C), EMathException);
}

TEST(MathModular, MontgomeryMulOneWord) {
  // NInv = -97^(-1) mod 2^32; the result is A * B * 2^(-32) mod 97.
  uint32_t Inverse = 97;
  // Newton's step doubles the number of correct low bits. An odd number is its own inverse modulo
  // 8, so 97 starts with at least three, and five rounds pass 32.
  for (int I = 0; I < 5; ++I) Inverse *= 2 - 97 * Inverse;
  const uint32_t NInv = 0u - Inverse;
  const uint64_t RInverse = [] {  // 2^(-32) mod 97
    uint64_t R = 1;
    // Halving modulo 97, 32 times. An odd R gets 97 added to make it even: 1 becomes 49, and 2 *
    // 49 = 98 leaves 1.
    for (int I = 0; I < 32; ++I) R = (R % 2 == 0) ? R / 2 : (R + 97) / 2;
    return R;
  }();
  for (uint32_t A : {0u, 1u, 50u, 96u})
    for (uint32_t B : {1u, 13u, 96u}) {
      TLInt R;
      LIntMontgomeryMul(Num(A), Num(B), Num(97), R, NInv, 1);
      // A zero product must still occupy one word.
      EXPECT_EQ(R.Length, 1);
      EXPECT_EQ(R.Digits[0], A * B % 97 * RInverse % 97) << A << " * " << B;
    }
}

TEST(MathModular, IsPrime) {
  struct {
    const char* Hex;
    bool Prime;
  } const Cases[] = {
      {"0", false},  {"1", false},  {"2", true},  {"3", true},  {"4", false},
      {"E57", true},                 // 3671, table entry 511
      {"E59", true},                 // 3673, the next prime
      {"CE1455", false},             // 3673 * 3677: rejected by Miller-Rabin
      {"FFFFFFFB", true},            // 2^32 - 5
      {"1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false},
      {"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", true},  // 2^127 - 1
      {"3C3", false},                // 963 = 3 * 321: trial division
  };
  for (const auto& C : Cases) EXPECT_EQ(LIntIsPrime(Num(C.Hex)), C.Prime) << C.Hex;

  TLInt Product;
  LIntMul(Num("FFFFFFFB"), Num("FFFFFFEF"), Product);  // two primes below 2^32
  EXPECT_FALSE(LIntIsPrime(Product));
  // A Carmichael number beyond trial division: 6763 * 10627 * 29947.
  TLInt Carmichael;
  TLInt Part;
  LIntMul(Num(6763), Num(10627), Part);
  LIntMul(Part, Num(29947), Carmichael);
  // A Carmichael number meets Fermat's condition for all bases coprime to it, so a plain Fermat
  // test would accept it. Miller-Rabin looks at square roots of 1 as well.
  EXPECT_FALSE(LIntIsPrime(Carmichael));
  for (const char* Small : {"0", "1", "2", "4"}) EXPECT_EQ(LIntMillerRabinRound(Num(Small)), Small[0] == '2');
}

TEST(MathModular, GeneratePrime) {
  TLInt X;
  // The size is in 32-bit words, so 16 means 512 bits. The flag also sets the second-highest bit,
  // which puts the prime at 3/4 of the range or above; two such primes multiply to a full 1024
  // bits.
  LIntGeneratePrime(X, 16, true);
  EXPECT_EQ(X.Length, 16);
  EXPECT_EQ(LIntBitCount(X), 512);
  EXPECT_TRUE(LIntTestBit(X, 510));
  EXPECT_FALSE(LIntIsEven(X));
  EXPECT_TRUE(LIntIsPrime(X));

  LIntGeneratePrimeBits(X, 33, true);
  EXPECT_EQ(LIntBitCount(X), 33);
  EXPECT_TRUE(LIntTestBit(X, 31));
  EXPECT_TRUE(LIntIsPrime(X));

  // Very small sizes leave few candidates: with two bits just 2 and 3 are prime.
  for (int Bits : {2, 3, 5, 12}) {
    LIntGeneratePrimeBits(X, Bits, false);
    EXPECT_EQ(LIntBitCount(X), Bits);
    EXPECT_TRUE(LIntIsPrime(X)) << Text(X);
  }
  // No prime fits in one bit, and zero words hold no number, so both calls must throw.
  EXPECT_THROW(LIntGeneratePrimeBits(X, 1, false), EMathException);
  EXPECT_THROW(LIntGeneratePrime(X, 0, false), EMathException);
}

TEST(MathModular, GeneratePrimeCancel) {
  const TMathProgressFunc Cancel = [](void*) { return false; };
  TLInt X;
  EXPECT_THROW(LIntGeneratePrime(X, 8, true, Cancel, nullptr, true), EMathException);
  EXPECT_THROW(LIntGeneratePrimeBits(X, 256, true, Cancel, nullptr, true), EMathException);
  LIntGeneratePrimeBits(X, 256, true, Cancel, nullptr, false);  // returns quietly
  // After a quiet cancellation X has the requested bit count, but nothing here shows that it is
  // prime.
  EXPECT_EQ(LIntBitCount(X), 256);
}

}  // namespace
}  // namespace corvane::crypto
