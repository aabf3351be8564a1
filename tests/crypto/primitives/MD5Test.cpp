/*
 * Checks MD5 through its one-call form, its string form and its Init, Update and Final sequence.
 * The one-call form is tied to known digests first and then serves as the reference for messages
 * fed in pieces. A last test looks at the context's byte count and at the digest record in memory.
 */
#include "crypto/primitives/MD5.h"

#include <gtest/gtest.h>

#include "tests/crypto/primitives/DigestFeeding.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;
using platform::HexToBytes;
using testing::DigestInPieces;
using testing::Pattern;

std::string OneShot(const ByteArray& M) {
  return BytesToHex(DigestBytes(MD5Digest(M.data(), static_cast<uint32_t>(M.size()))));
}

std::string InPieces(const ByteArray& M, const std::vector<size_t>& Sizes) {
  return DigestInPieces<TMD5Context>(
      M, Sizes, MD5Init, [](TMD5Context& C, const uint8_t* P, size_t N) { MD5Update(C, P, uint32_t(N)); },
      MD5Final);
}

// The RFC 1321 test suite, one-shot and byte by byte.
TEST(MD5, Rfc1321Suite) {
  for (const auto& V : testing::ReadVectors("hashes/MD5/rfc-1321.txt")) {
    ByteArray M = HexToBytes(V["Msg"]);
    // Len is in bits and decides the real length. With Len 0 the message becomes empty, whatever
    // Msg holds.
    M.resize(std::stoul(V["Len"]) / 8);
    EXPECT_EQ(OneShot(M), V["MD"]) << V["Msg"];
    EXPECT_EQ(InPieces(M, {1}), V["MD"]) << V["Msg"];
    EXPECT_EQ(BytesToHex(DigestBytes(MD5DigestOfString(M))), V["MD"]);
  }
}

// Lengths around the one/two padding block boundary; expected values from Python's hashlib.
TEST(MD5, BoundaryLengths) {
  // Padding adds one byte and an 8-byte length, so 55 + 9 = 64 fits one block while 56 needs a
  // second. 119 and 120 repeat this one block later.
  const std::pair<size_t, const char*> Cases[] = {
      {0, "d41d8cd98f00b204e9800998ecf8427e"},   {1, "8666683506aacd900bbd5a74ac4edf68"},
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
      {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
      {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
      {128, "10b2da1a82f16d99a81a7203fe9f02cb"}, {1000, "10046f077f2082ac19676b8079f1cb1a"},
  };
  for (const auto& [Length, Digest] : Cases) EXPECT_EQ(OneShot(Pattern(Length)), Digest) << Length;
}

TEST(MD5, PiecewiseFeedingMatchesOneShot) {
  const ByteArray M = Pattern(1000);
  // The list {0, 7} mixes empty updates with real ones. A list of zeros alone would keep
  // DigestInPieces looping forever, since its position would not advance.
  for (const auto& Sizes : std::vector<std::vector<size_t>>{{1}, {63}, {64}, {65}, {1, 63, 64, 65}, {0, 7}})
    EXPECT_EQ(InPieces(M, Sizes), OneShot(M));
}

TEST(MD5, ContextCountsEveryByteAndDigestRecordIsInOutputOrder) {
  TMD5Context Ctx;
  MD5Init(Ctx);
  MD5Update(Ctx, "ab", 2);
  // A null pointer with a zero count must leave the context as it was.
  MD5Update(Ctx, nullptr, 0);
  MD5Update(Ctx, "c", 1);
  EXPECT_EQ(Ctx.Size, 3);
  const TMessageDigest128 D = MD5Final(Ctx);
  // Reading the record as raw bytes checks its memory layout: the digest of "abc" starts with 90
  // and ends with 72.
  const auto* Bytes = reinterpret_cast<const uint8_t*>(&D);
  EXPECT_EQ(Bytes[0], 0x90);
  EXPECT_EQ(Bytes[15], 0x72);
}

}  // namespace
}  // namespace corvane::crypto
