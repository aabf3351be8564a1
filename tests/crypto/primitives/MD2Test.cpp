/*
 * Checks MD2 against the RFC 1319 digests and makes sure that the way a message is cut does not
 * change the result. InPieces runs Init, a series of Updates and Final on a fresh context through
 * DigestInPieces.
 */
#include "crypto/primitives/MD2.h"

#include <gtest/gtest.h>

#include "tests/crypto/primitives/DigestFeeding.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using testing::DigestInPieces;
using testing::Pattern;

std::string InPieces(const ByteArray& M, const std::vector<size_t>& Sizes) {
  // MD2Update takes a signed 32-bit count, hence the lambda that converts from size_t.
  return DigestInPieces<TMD2Context>(
      M, Sizes, MD2Init, [](TMD2Context& C, const uint8_t* P, size_t N) { MD2Update(C, P, int32_t(N)); },
      MD2Final);
}

ByteArray Text(const std::string& S) { return ByteArray(S.begin(), S.end()); }

// The RFC 1319 test suite; the 16- and 32-byte messages need a full block of padding.
TEST(MD2, Rfc1319Suite) {
  const std::pair<const char*, const char*> Cases[] = {
      {"", "8350e5a3e24c153df2275c9f80692773"},
      {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
      {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "d5976f79d83d3a0dc9806c3c66f3efd8"},
  };
  for (const auto& [Message, Digest] : Cases) {
    // A piece size of 1000 exceeds all these messages, so a non-empty one goes in with a single
    // update. The next check feeds single bytes, and the empty message causes no update at all.
    EXPECT_EQ(InPieces(Text(Message), {1000}), Digest) << Message;
    EXPECT_EQ(InPieces(Text(Message), {1}), Digest) << Message;
  }
}

TEST(MD2, PiecewiseFeedingMatchesOneCall) {
  for (size_t Length : {15u, 16u, 17u, 32u, 200u}) {
    const ByteArray M = Pattern(Length);
    const std::string Whole = InPieces(M, {Length});
    // The sizes lie around the 16-byte block. The pair 3 and 29 adds up to 32, so a piece starts
    // inside one block and ends on a later boundary.
    for (const auto& Sizes : std::vector<std::vector<size_t>>{{1}, {15}, {16}, {17}, {3, 29}})
      EXPECT_EQ(InPieces(M, Sizes), Whole) << Length;
  }
}

TEST(MD2, NonPositiveCountFeedsNothing) {
  TMD2Context Ctx;
  MD2Init(Ctx);
  MD2Update(Ctx, "abc", 3);
  MD2Update(Ctx, "xyz", 0);
  MD2Update(Ctx, "xyz", -5);
  // Neither the zero nor the negative count may change the byte total, since it determines the
  // padding.
  EXPECT_EQ(Ctx.Size, 3);
  EXPECT_EQ(platform::BytesToHex(DigestBytes(MD2Final(Ctx))), "da853b0d3f88d99b30283a69e6ded6bb");
}

}  // namespace
}  // namespace corvane::crypto
