// The Montgomery kernels and contexts against plain big-number arithmetic: the ADX kernel
// against the portable one on random and extreme operands, conversions, modular sums, and
// the constant-time, sliding-window and two-base powers against square-and-multiply.
#include "crypto/primitives/Montgomery.h"

#include <gtest/gtest.h>

#include "BigNumTestUtil.h"
#include "FastPathSupport.h"
#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"
#include "platform/Bytes.h"

namespace corvane::crypto::montgomery {
namespace {

using testutil::Text;

TLimbs RandomLimbs(size_t Count) {
  TLimbs X(Count);
  RandomBytes(X.data(), static_cast<int32_t>(Count * sizeof(TLimb)));
  return X;
}

TLInt ToLInt(std::span<const TLimb> X) {
  TLInt Out;
  LimbsToLInt(X, Out);
  return Out;
}

// A mod N with plain arithmetic.
TLInt Reduced(const TLInt& A, const TLInt& N) {
  TLInt R;
  LIntMod(A, N, R);
  return R;
}

TLInt Product(const TLInt& A, const TLInt& B) {
  TLInt P;
  LIntMul(A, B, P);
  return P;
}

// Base^Exponent mod N by square-and-multiply with plain arithmetic.
TLInt PlainPower(const TLInt& Base, std::span<const TLimb> Exponent, const TLInt& N) {
  TLInt Acc = Reduced(testutil::Num(1), N);
  const TLInt B = Reduced(Base, N);
  for (int Bit = BitLength(Exponent) - 1; Bit >= 0; --Bit) {
    Acc = Reduced(Product(Acc, Acc), N);
    if ((Exponent[size_t(Bit / 64)] >> (Bit % 64)) & 1) Acc = Reduced(Product(Acc, B), N);
  }
  return Acc;
}

// Moduli of K limbs: random odd ones with the top bit set, the largest (all ones), and the
// smallest with the top limb's top bit (2^(64K - 1) + 1), where carries run furthest.
std::vector<TLimbs> Moduli(size_t K) {
  TLimbs Random = RandomLimbs(K);
  Random[0] |= 1;
  Random[K - 1] |= TLimb(1) << 63;
  TLimbs Largest(K, ~TLimb(0));
  TLimbs Smallest(K, 0);
  Smallest[0] = 1;
  Smallest[K - 1] |= TLimb(1) << 63;
  TLimbs Short = RandomLimbs(K);  // a top limb far from full
  Short[0] |= 1;
  Short[K - 1] = 3;
  return {Random, Largest, Smallest, Short};
}

// Operands below N: random, N - 1 and 1.
std::vector<TLimbs> Operands(const TLimbs& N) {
  TLimbs Random = RandomLimbs(N.size());
  Random.back() %= N.back();
  TLimbs NMinusOne = N;
  NMinusOne[0] -= 1;
  TLimbs One(N.size(), 0);
  One[0] = 1;
  return {Random, NMinusOne, One};
}

const std::vector<size_t> Sizes = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 24, 32, 33, 48, 64};

TEST(Montgomery, KernelsAgreeAndMatchPlainArithmetic) {
  const TMontgomeryKernel* ADX = ADXKernel();
  for (size_t K : Sizes)
    for (const TLimbs& N : Moduli(K)) {
      const TMontgomeryContext Context(N);
      const TLInt NInt = ToLInt(N);
      // R = 2^(64 K) as a plain number, to check A B = Out R (mod N).
      TLInt R;
      LIntSetZero(R);
      LIntSetBit(R, 64 * int(K), true);
      const TLimb NInv = 0 - [&] {
        TLimb X = N[0];
        for (int I = 0; I < 6; ++I) X *= 2 - N[0] * X;
        return X;
      }();
      for (const TLimbs& A : Operands(N))
        for (const TLimbs& B : Operands(N)) {
          TLimbs Portable(K), Fast(K), Square(K), FastSquare(K);
          PortableKernel().Mul(Portable.data(), A.data(), B.data(), N.data(), NInv, int(K));
          PortableKernel().Square(Square.data(), A.data(), N.data(), NInv, int(K));
          EXPECT_EQ(Text(Reduced(Product(ToLInt(Portable), R), NInt)), Text(Reduced(Product(ToLInt(A), ToLInt(B)), NInt)))
              << "K " << K;
          EXPECT_EQ(Text(Reduced(Product(ToLInt(Square), R), NInt)), Text(Reduced(Product(ToLInt(A), ToLInt(A)), NInt)))
              << "K " << K;
          EXPECT_LT(Compare(Portable, N), 0);
          if (ADX == nullptr) continue;
          ADX->Mul(Fast.data(), A.data(), B.data(), N.data(), NInv, int(K));
          ADX->Square(FastSquare.data(), A.data(), N.data(), NInv, int(K));
          EXPECT_EQ(Fast, Portable) << "K " << K;
          EXPECT_EQ(FastSquare, Square) << "K " << K;
        }
    }
}

TEST(Montgomery, ContextConversionsAndSums) {
  for (size_t K : {1u, 3u, 16u}) {
    const TLimbs N = Moduli(K)[0];
    const TMontgomeryContext Context(N);
    const TLInt NInt = ToLInt(N);
    // Values shorter and longer than N (several chunks of K limbs) come back reduced.
    for (size_t Length : {size_t(0), size_t(1), K, K + 1, 3 * K + 2}) {
      const TLimbs X = RandomLimbs(Length);
      TLimbs M(K), Back(K);
      Context.ToMontgomery(X, M.data());
      Context.FromMontgomery(M.data(), Back.data());
      EXPECT_EQ(Text(ToLInt(Back)), Text(Reduced(ToLInt(X), NInt))) << K << " " << Length;
    }
    for (const TLimbs& A : Operands(N))
      for (const TLimbs& B : Operands(N)) {
        TLimbs Sum(K), Difference(K);
        Context.AddMod(A.data(), B.data(), Sum.data());
        Context.SubMod(A.data(), B.data(), Difference.data());
        TLInt Expected;
        LIntAdd(ToLInt(A), ToLInt(B), Expected);
        EXPECT_EQ(Text(ToLInt(Sum)), Text(Reduced(Expected, NInt)));
        LIntAdd(ToLInt(A), NInt, Expected);
        LIntSub(Expected, ToLInt(B), Expected);
        EXPECT_EQ(Text(ToLInt(Difference)), Text(Reduced(Expected, NInt)));
      }
  }
}

TEST(Montgomery, PowersMatchSquareAndMultiply) {
  for (size_t K : {1u, 2u, 5u, 16u, 33u}) {
    const TLimbs N = Moduli(K)[0];
    const TMontgomeryContext Context(N);
    const TLInt NInt = ToLInt(N);
    const TLimbs Base = RandomLimbs(K + 1);
    TLimbs BaseM(K);
    Context.ToMontgomery(Base, BaseM.data());
    // Exponents: empty, one, short, with zero limbs on top, and long.
    TLimbs Short = {0x10001}, Padded = RandomLimbs(3), Long = RandomLimbs(K + 2);
    Padded[2] = 0;
    for (const TLimbs& Exponent : {TLimbs{}, TLimbs{1}, Short, Padded, Long}) {
      const std::string Expected = Text(PlainPower(ToLInt(Base), Exponent, NInt));
      TLimbs Out(K);
      auto Plain = [&](TLimbs X) {
        Context.FromMontgomery(X.data(), X.data());
        return Text(ToLInt(X));
      };
      for (int Bits : {BitLength(Exponent), 64 * int(Exponent.size()) + 7}) {
        ASSERT_TRUE(Context.PowerConstantTime(BaseM.data(), Exponent, Bits, Out.data()));
        EXPECT_EQ(Plain(Out), Expected) << K << " bits " << Bits;
      }
      Context.PowerVariableTime(BaseM.data(), Exponent, Out.data());
      EXPECT_EQ(Plain(Out), Expected) << K;

      // Two bases: Base^E * Other^F.
      const TLimbs Other = RandomLimbs(K), OtherExponent = RandomLimbs(2);
      TLimbs OtherM(K);
      Context.ToMontgomery(Other, OtherM.data());
      Context.DualPowerVariableTime(BaseM.data(), Exponent, OtherM.data(), OtherExponent, Out.data());
      const TLInt Both = Product(PlainPower(ToLInt(Base), Exponent, NInt), PlainPower(ToLInt(Other), OtherExponent, NInt));
      EXPECT_EQ(Plain(Out), Text(Reduced(Both, NInt))) << K;
    }
  }
}

TEST(Montgomery, PollStopsThePower) {
  const TLimbs N = Moduli(4)[0];
  const TMontgomeryContext Context(N);
  TLimbs Out(4, 7), Base(4);
  Context.ToMontgomery(RandomLimbs(4), Base.data());
  int Polls = 0;
  const TLimbs Exponent = RandomLimbs(2);
  EXPECT_TRUE(Context.PowerConstantTime(Base.data(), Exponent, 128, Out.data(), [&](int) { return ++Polls > 0; }));
  EXPECT_GE(Polls, 120);  // one per squaring: all bits below the top window
  EXPECT_FALSE(Context.PowerConstantTime(Base.data(), Exponent, 128, Out.data(), [](int Bit) { return Bit > 50; }));
}

TEST(Montgomery, NarrowedCPUCheckGivesTheSamePowers) {
  TLInt Base, Exponent, Modulus, Fast, Portable;
  RandomLInt(Base, 256);
  RandomLInt(Exponent, 256);
  RandomLInt(Modulus, 256);
  Modulus.Digits[0] |= 1;
  LIntModPower(Base, Exponent, Modulus, Fast);
  // Without ADX only, and without any extension (the table lookups' portable form too).
  for (const uint32_t Allowed : {cpu::AllFeatures & ~cpu::ADX, 0u}) {
    {
      const testing::TCPURestriction Narrowed(Allowed);
      EXPECT_EQ(ADXKernel(), nullptr);
      EXPECT_STREQ(ActiveKernel().Name, "portable");
      LIntModPower(Base, Exponent, Modulus, Portable);
    }
    EXPECT_EQ(Text(Fast), Text(Portable)) << Allowed;
  }
}

TEST(Montgomery, ByteAndRecordConversions) {
  const uint8_t Bytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  const TLimbs X = LimbsFromBytes(Bytes);
  ASSERT_EQ(X.size(), 2u);
  EXPECT_EQ(X[0], 0x0203040506070809u);
  EXPECT_EQ(X[1], 0x01u);
  EXPECT_EQ(LimbsFromBytes(Bytes, 3).size(), 3u);
  EXPECT_THROW(LimbsFromBytes(Bytes, 1), EMathException);
  uint8_t Out[12];
  LimbsToBytes(X, Out);
  EXPECT_EQ(platform::BytesToHex(Out), "000000010203040506070809");
  EXPECT_TRUE(LimbsFromBytes({}).empty());
  EXPECT_EQ(BitLength(X), 65);
  EXPECT_EQ(Text(ToLInt(X)), "10203040506070809");
  EXPECT_EQ(LimbsFromLInt(ToLInt(X)), X);
}

}  // namespace
}  // namespace corvane::crypto::montgomery
