// TRandom against RC4 keystreams computed independently over the expanded key
// (data/gen_random.py), and the process-wide generator's entry points.
#include "crypto/primitives/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "../ForkedChild.h"
#include "platform/Streams.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;

// Output of gen_random.py.
constexpr const char* TimeSeedStream =
    "7ceb2b46284103ce756e5917ca98e4170e092ee3d78269f7d17099b266e51485546884c502895a9a558dc00fe1d00ac7";
constexpr const char* OneByteStream =
    "b956c4a70412b2051a10ee102575439df57dc2bee1035f3af080c4750d5ef20fafa59e9d0a9ba6b7bef375b045bbf1f8";
constexpr const char* LongSeedStream =
    "228fb01f5c4fb48ce2a3b78f7f2fbff7faf0ef974b4616def7c7cee433342b7e4cfa6b365694013153668aa7c380a7d7";
constexpr const char* ReseededStream =
    "f593ba78d6bf1a002d950d16110e2ecf5c9051e4adcde42ff416cec40c4038d7e7d3468b7be0a13ea527";

TEST(Random, OutputIsRC4OverTheExpandedKey) {
  TRandom A(0x12345678);
  EXPECT_EQ(BytesToHex(A.Generate(48)), TimeSeedStream);

  TRandom B(0);
  const uint8_t Seed[4] = {0x78, 0x56, 0x34, 0x12};
  B.Randomize(Seed, 4);
  EXPECT_EQ(BytesToHex(B.Generate(48)), TimeSeedStream);

  const uint8_t One = 0xA5;
  B.Randomize(&One, 1);
  EXPECT_EQ(BytesToHex(B.Generate(48)), OneByteStream);

  ByteArray Long(80);
  for (size_t I = 0; I < Long.size(); ++I) Long[I] = static_cast<uint8_t>(I);
  B.Randomize(Long);
  EXPECT_EQ(BytesToHex(B.Generate(48)), LongSeedStream);
}

TEST(Random, SeedPermutesTheCurrentState) {
  TRandom A(1);
  A.Randomize(platform::BytesOf("abc"));
  ByteArray Out = A.Generate(10);
  const uint8_t More[2] = {1, 2};
  A.Seed(More, 2);
  const ByteArray Rest = A.Generate(32);
  Out.insert(Out.end(), Rest.begin(), Rest.end());
  EXPECT_EQ(BytesToHex(Out), ReseededStream);

  // No bytes: no change at all, indices included.
  TRandom B(7);
  B.Generate(5);
  TRandom C = B;
  B.Seed(More, 0);
  EXPECT_EQ(B.Generate(32), C.Generate(32));
}

TEST(Random, GenerateForms) {
  TRandom A(99);
  TRandom B(99);
  uint8_t Buffer[20];
  A.Generate(Buffer, 20);
  EXPECT_EQ(ByteArray(Buffer, Buffer + 20), B.Generate(20));
  A.Generate(Buffer, 0);
  A.Generate(Buffer, -5);
  platform::TMemoryStream Stream;
  A.Generate(Stream, 16);
  EXPECT_EQ(Stream.Size(), 16);
  Stream.SetPosition(0);
  uint8_t FromStream[16];
  Stream.ReadBuffer(FromStream, 16);
  EXPECT_EQ(ByteArray(FromStream, FromStream + 16), B.Generate(16));
  EXPECT_TRUE(A.Generate(0).empty());
}

TEST(Random, RandomizeFromStream) {
  platform::TMemoryStream Stream;
  Stream.WriteBytes({0xEE, 0x78, 0x56, 0x34, 0x12});
  TRandom A(0);
  Stream.SetPosition(1);
  A.Randomize(Stream, 100);  // only what is left
  EXPECT_EQ(BytesToHex(A.Generate(48)), TimeSeedStream);
  Stream.SetPosition(3);
  A.Randomize(Stream, 0);  // the whole stream
  TRandom B(0);
  B.Randomize(ByteArray{0xEE, 0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(A.Generate(16), B.Generate(16));
}

TEST(Random, EmptySeedIsHarmless) {
  // Nothing is read past the (empty) seed: the state is reset and keyed with zeros, exactly as
  // a single zero byte keys it, whatever it held before.
  TRandom A(1), B(2);
  A.Randomize(ByteArray{});
  B.Randomize(ByteArray{0});
  EXPECT_EQ(A.Generate(64), B.Generate(64));
  A.Randomize(nullptr, 0);
  B.Randomize(ByteArray{0});
  EXPECT_EQ(A.Generate(64), B.Generate(64));
}

TEST(Random, GlobalGenerator) {
  // Distinct draws; the value forms follow their limits.
  std::set<ByteArray> Seen;
  for (int I = 0; I < 64; ++I) {
    ByteArray Bytes(16);
    RandomBytes(Bytes.data(), 16);
    Seen.insert(Bytes);
  }
  EXPECT_EQ(Seen.size(), 64u);
  for (int I = 0; I < 100; ++I) EXPECT_LT(RandomValue(10), 10u);
  uint32_t Or = 0;
  for (int I = 0; I < 100; ++I) Or |= RandomValue(0);
  EXPECT_GT(Or, 0xFFFFu);

  const uint8_t Extra[3] = {1, 2, 3};
  RandomAddSeed(Extra, 3);
  RandomSeedFromClock();
  RandomStirWithText("stirring text");
  (void)HighResolutionTicks();

  // Concurrent draws are serialised.
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([] {
      uint8_t B[64];
      for (int I = 0; I < 200; ++I) RandomBytes(B, sizeof B);
    });
  for (auto& T : Threads) T.join();
}

TEST(Random, ForkedChildDrawsItsOwnStream) {
  auto Draw = [] {
    ByteArray Bytes(32);
    RandomBytes(Bytes.data(), 32);
    return Bytes;
  };
  const uint32_t Before = RandomForkGeneration();
  Draw();  // the generator exists before the fork, so the child starts from the parent's state
  const ByteArray InChild = test::InForkedChild(Draw);
  ASSERT_EQ(InChild.size(), 32u);
  EXPECT_NE(InChild, Draw());
  EXPECT_EQ(RandomForkGeneration(), Before);  // only the child counts the fork
  const ByteArray ChildCount = test::InForkedChild([Before] {
    return ByteArray{static_cast<uint8_t>(RandomForkGeneration() - Before)};
  });
  EXPECT_EQ(ChildCount, ByteArray{1});
}

TEST(Random, OSSeedingChangesTheState) {
  TRandom A(5);
  TRandom B(5);
  RandomSeedFromOS(B, 100);
  EXPECT_NE(A.Generate(32), B.Generate(32));
}

TEST(Random, RandomLIntLengths) {
  TLInt X;
  X.Sign = false;
  RandomLInt(X, 0);
  EXPECT_EQ(X.Length, 0);
  EXPECT_FALSE(X.Sign);  // left as it was
  RandomLInt(X, 5);
  EXPECT_EQ(X.Length, 2);
  EXPECT_LT(X.Digits[1], 256u);
  RandomLInt(X, 8);
  EXPECT_EQ(X.Length, 2);
  RandomLInt(X, 3071);
  EXPECT_EQ(X.Length, 768);
  EXPECT_LT(X.Digits[767], 1u << 24);
  try {
    RandomLInt(X, 3072);
    ADD_FAILURE() << "no exception";
  } catch (const EMathException& E) {
    EXPECT_EQ(E.Message(), SNumberTooLarge);
  }
}

}  // namespace
}  // namespace corvane::crypto
