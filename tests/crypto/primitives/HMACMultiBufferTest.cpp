/*
 * Checks the batch HMAC routine against published vectors and against a plain HMAC built here from
 * the single-message hash functions. A THMACMultiKey is prepared once per key, then a list of
 * jobs, holding three message pieces and an output pointer apiece, goes to HMACMany in one call.
 * The jobs refer to buffers owned by the test, so those must outlive the call. Random tests repeat
 * the same data under several CPU feature masks.
 */
#include "crypto/primitives/HMACMultiBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/primitives/SHA.h"
#include "tests/crypto/primitives/FastPathSupport.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;

// Textbook HMAC over the single-message routines.
template <typename TContext, typename TDigest>
ByteArray HMACOf(void (*Init)(TContext&), void (*Update)(TContext&, const void*, uint32_t), TDigest (*Final)(TContext&),
                 size_t Block, ByteArray Key, const ByteArray& Message) {
  // A key longer than the block is replaced by its digest, and the result is then zero-filled to
  // the block size. A key of exactly Block bytes is used as it is.
  if (Key.size() > Block) {
    TContext Ctx;
    Init(Ctx);
    Update(Ctx, Key.data(), static_cast<uint32_t>(Key.size()));
    Key = DigestBytes(Final(Ctx));
  }
  Key.resize(Block, 0);
  // One pass hashes the padded key followed by Data. It works on a copy of Key, since the outer
  // pass must start again from the key without the 0x36 mask.
  const auto Pass = [&](uint8_t Pad, const ByteArray& Data) {
    ByteArray Padded = Key;
    for (auto& B : Padded) B ^= Pad;
    TContext Ctx;
    Init(Ctx);
    Update(Ctx, Padded.data(), static_cast<uint32_t>(Padded.size()));
    Update(Ctx, Data.data(), static_cast<uint32_t>(Data.size()));
    return DigestBytes(Final(Ctx));
  };
  // The inner call runs first, and its digest is the message of the outer pass.
  return Pass(0x5C, Pass(0x36, Message));
}

ByteArray Reference(THMACHash Hash, const ByteArray& Key, const ByteArray& Message) {
  // SHA-512 leaves the switch for the final return, so the function returns a value on all paths.
  // Its block is 128 bytes, against 64 for the other two.
  switch (Hash) {
    case THMACHash::SHA1:
      return HMACOf(SHA1Init, SHA1Update, SHA1Final, 64, Key, Message);
    case THMACHash::SHA256:
      return HMACOf(SHA256Init, SHA256Update, SHA256Final, 64, Key, Message);
    case THMACHash::SHA512:
      break;
  }
  return HMACOf(SHA512Init, SHA512Update, SHA512Final, 128, Key, Message);
}

// Count messages of random lengths, each cut into three random pieces; every value must be the
// single-message HMAC.
std::vector<std::string> ManyAgainstReference(THMACHash Hash, std::mt19937& Rng, size_t Count, size_t MaxLength) {
  // About a third of the keys have 200 bytes, more than either block size, and so must be hashed
  // first. The rest have 32 to 64 bytes.
  const ByteArray Key = testing::RandomBytes(Rng, Rng() % 3 == 0 ? 200 : 32 + Rng() % 33);
  const THMACMultiKey Ready(Hash, Key);
  std::vector<ByteArray> Messages(Count), Values(Count, ByteArray(Ready.DigestSize()));
  std::vector<THMACMessage> Jobs(Count);
  for (size_t I = 0; I < Count; ++I) {
    Messages[I] = testing::RandomBytes(Rng, Rng() % (MaxLength + 1));
    const size_t Size = Messages[I].size();
    // The cuts satisfy 0 <= A <= B <= Size, so pieces may be empty. With Size 10 and A 4, B lies
    // between 4 and 10.
    const size_t A = Size == 0 ? 0 : Rng() % (Size + 1), B = A + (Size == A ? 0 : Rng() % (Size - A + 1));
    const std::span<const uint8_t> All(Messages[I]);
    // The job stores a pointer into Values[I] and spans over Messages[I]. Both vectors got their
    // full size before the loop, so no later growth moves them.
    Jobs[I] = {{All.first(A), All.subspan(A, B - A), All.subspan(B)}, Values[I].data()};
  }
  HMACMany(Ready, Jobs);
  std::vector<std::string> Hex;
  for (size_t I = 0; I < Count; ++I) {
    EXPECT_EQ(BytesToHex(Values[I]), BytesToHex(Reference(Hash, Key, Messages[I])))
        << "message " << I << " of " << Count << ", " << Messages[I].size() << " bytes";
    Hex.push_back(BytesToHex(Values[I]));
  }
  return Hex;
}

TEST(HMACMultiBuffer, RFC4231AndRFC2202Vectors) {
  // RFC 4231 test case 2 and RFC 2202 test case 2: key "Jefe", "what do ya want for nothing?",
  // here in two pieces.
  const ByteArray Key = platform::BytesOf(std::string("Jefe"));
  const ByteArray Head = platform::BytesOf(std::string("what do ya ")), Tail = platform::BytesOf(std::string("want for nothing?"));
  const struct {
    THMACHash Hash;
    const char* Expected;
  } Cases[] = {
      {THMACHash::SHA1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {THMACHash::SHA256, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {THMACHash::SHA512,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b"
       "636e070a38bce737"},
  };
  for (const auto& Case : Cases) {
    const THMACMultiKey Ready(Case.Hash, Key);
    // Nine jobs share one message but have separate zeroed outputs, so a job that is skipped or
    // written to the wrong place shows up.
    std::vector<ByteArray> Out(9, ByteArray(Ready.DigestSize()));
    std::vector<THMACMessage> Jobs;
    for (auto& Value : Out) Jobs.push_back({{Head, Tail, {}}, Value.data()});
    HMACMany(Ready, Jobs);
    for (const auto& Value : Out) EXPECT_EQ(BytesToHex(Value), Case.Expected);
  }
}

// Random counts and lengths, with the widest lanes, with AVX2 lanes only, and with no vector
// path at all (the single-message compression); all agree with the textbook HMAC.
TEST(HMACMultiBuffer, AgreesWithSingleMessageHMACOnEveryPath) {
  const uint32_t Paths[] = {cpu::AllFeatures, cpu::AllFeatures & ~cpu::AVX512, 0};
  for (const THMACHash Hash : {THMACHash::SHA1, THMACHash::SHA256, THMACHash::SHA512}) {
    for (int Round = 0; Round < 12; ++Round) {
      // Rounds 0 to 2 use 1, 2 and 3 messages. Later rounds use 5 to 37: round 3 gives 2 + 21 =
      // 23, round 6 gives 2 + 42 % 37 = 7.
      const size_t Count = Round < 3 ? size_t(Round) + 1 : 2 + static_cast<size_t>(Round * 7 % 37);
      const size_t MaxLength = Round % 2 == 0 ? 300 : 5000;
      for (const uint32_t Path : Paths) {
        testing::TCPURestriction Only(Path);
        // Seeding inside the path loop gives the three paths the same key, messages and cuts in a
        // round. Seeding outside it would make a failure on one path hard to compare with the
        // others.
        std::mt19937 Rng(static_cast<uint32_t>(Round * 131 + static_cast<int>(Hash)));
        ManyAgainstReference(Hash, Rng, Count, MaxLength);
      }
    }
  }
}

TEST(HMACMultiBuffer, EqualLengthBurstOfPackets) {
  // The transport's case: sixteen packets of one size, sequence number as its own piece.
  std::mt19937 Rng(7);
  const ByteArray Key = testing::RandomBytes(Rng, 32);
  const THMACMultiKey Ready(THMACHash::SHA256, Key);
  std::vector<ByteArray> Packets(16), Numbers(16, ByteArray(4)), Values(16, ByteArray(32));
  std::vector<THMACMessage> Jobs;
  for (size_t I = 0; I < 16; ++I) {
    Packets[I] = testing::RandomBytes(Rng, 32800);
    platform::StoreBE32(Numbers[I].data(), static_cast<uint32_t>(1000 + I));
    // The pieces are 4, 5 and 32795 bytes long, so the block boundaries of the hash do not line up
    // with the piece boundaries.
    Jobs.push_back({{Numbers[I], std::span<const uint8_t>(Packets[I]).first(5), std::span<const uint8_t>(Packets[I]).subspan(5)}, Values[I].data()});
  }
  HMACMany(Ready, Jobs);
  for (size_t I = 0; I < 16; ++I) {
    // The reference takes one contiguous message, so the number and its packet are joined in the
    // order of the job's pieces.
    ByteArray Whole = Numbers[I];
    Whole.insert(Whole.end(), Packets[I].begin(), Packets[I].end());
    EXPECT_EQ(BytesToHex(Values[I]), BytesToHex(Reference(THMACHash::SHA256, Key, Whole)));
  }
}

}  // namespace
}  // namespace corvane::crypto
