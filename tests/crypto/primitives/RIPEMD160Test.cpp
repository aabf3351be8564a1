/*
 * Checks RIPEMD-160 against known digests and checks that the way a message is cut up does not
 * change its result. Messages are hashed either in one call or through a context that is
 * initialised, updated piece by piece and finalised. The lengths centre on the 64-byte block,
 * where buffering and padding change course.
 */
#include "crypto/primitives/RIPEMD160.h"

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
  return BytesToHex(DigestBytes(RIPEMD160Digest(M.data(), static_cast<uint32_t>(M.size()))));
}

// The lambda adapts the size_t piece length to the signed 32-bit length that RIPEMD160Update is
// given.
std::string InPieces(const ByteArray& M, const std::vector<size_t>& Sizes) {
  return DigestInPieces<TRMD160Context>(
      M, Sizes, RIPEMD160Init,
      [](TRMD160Context& C, const uint8_t* P, size_t N) { RIPEMD160Update(C, P, int32_t(N)); }, RIPEMD160Final);
}

// The published reference set (its 56-byte message needs the second padding block).
TEST(RIPEMD160, ReferenceVectors) {
  for (const auto& V : testing::ReadVectors("hashes/ripemd160/ripevectors.txt")) {
    ByteArray M = HexToBytes(V["Msg"]);
    // Len counts bits, so 448 gives 56 bytes. The resize makes Len decide the message length,
    // whatever Msg decodes to.
    M.resize(std::stoul(V["Len"]) / 8);
    EXPECT_EQ(OneShot(M), V["MD"]) << V["Msg"];
    EXPECT_EQ(InPieces(M, {1}), V["MD"]) << V["Msg"];
  }
  EXPECT_EQ(InPieces(ByteArray(1000000, 'a'), {4096, 1, 63}), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// Expected values from Python's hashlib.
TEST(RIPEMD160, BoundaryLengths) {
  // Padding adds one marker byte and an 8-byte length. 55 + 9 = 64 still fits one block, while 56
  // needs a second; 119 and 120 repeat this one block later.
  const std::pair<size_t, const char*> Cases[] = {
      {1, "b2afadd73b9922f395573a52e7032b7597ff8c3e"},   {55, "ced4a416d2eddc4c54a59c57fa299bc86af70de9"},
      {56, "581330764dcfaa5bbe4de58601aa56a838cc58d7"},  {57, "9694d882853e0ed51a4f81fe71c5c4ffe5bc8480"},
      {63, "f946627df85129e38a6142b694aed087f2f85d71"},  {64, "6049fc18acb2ba0205d12fbf2ebc57628031d28c"},
      {65, "a03bc7711af42632ce8e675adbdc1d690a850f07"},  {119, "22d9d4f2a6368b58145202e9ffa1479f0a13fd11"},
      {120, "c7ca324844fcb190fb8a9e7d843251391e2556de"}, {128, "0612b629dd5aedbd608df63782bac221b62336df"},
      {1000, "462fa67a8f19c1df2d98cff47379ba31d681b572"},
  };
  for (const auto& [Length, Digest] : Cases) EXPECT_EQ(OneShot(Pattern(Length)), Digest) << Length;
}

TEST(RIPEMD160, PiecewiseFeedingMatchesOneShot) {
  const ByteArray M = Pattern(1000);
  // 63 leaves a block one byte short, 64 fills it exactly and 65 runs over into the next.
  for (const auto& Sizes : std::vector<std::vector<size_t>>{{1}, {63}, {64}, {65}, {1, 63, 64, 65}})
    EXPECT_EQ(InPieces(M, Sizes), OneShot(M));
}

// The context counts completed blocks in two 32-bit halves; the tail stays in the buffer.
TEST(RIPEMD160, ContextKeepsCompletedBlockCount) {
  const ByteArray M = Pattern(150);
  TRMD160Context Ctx;
  RIPEMD160Init(Ctx);
  RIPEMD160Update(Ctx, M.data(), 150);
  // A negative length must leave the context unchanged.
  RIPEMD160Update(Ctx, M.data(), -1);
  // 150 = 2 * 64 + 22, so MessageSizeLo holds 128, the bytes of the completed blocks, and 22 bytes
  // wait in the buffer.
  EXPECT_EQ(Ctx.MessageSizeLo, 128u);
  EXPECT_EQ(Ctx.MessageSizeHi, 0u);
  EXPECT_EQ(Ctx.BufSize, 22u);
}

}  // namespace
}  // namespace corvane::crypto
