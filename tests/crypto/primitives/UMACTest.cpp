#include "crypto/primitives/UMAC.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "tests/crypto/primitives/DigestFeeding.h"
#include "tests/crypto/primitives/FastPathSupport.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesToHex;
using testing::Pattern;

const ByteArray RfcKey = platform::BytesOf("abcdefghijklmnop");
const ByteArray RfcNonce = platform::BytesOf("bcdefghi");
constexpr int32_t TagLens[] = {4, 8, 12, 16};

std::string TagOf(TUMAC& Mac, const ByteArray& Nonce) {
  ByteArray Tag;
  Mac.Final(Nonce, Tag);
  return BytesToHex(Tag);
}

// Feeds the message in pieces of the given sizes (cycling), then finishes.
std::string InPieces(TUMAC& Mac, const ByteArray& M, const std::vector<size_t>& Sizes,
                     const ByteArray& Nonce = RfcNonce) {
  size_t Pos = 0;
  for (size_t I = 0; Pos < M.size(); ++I) {
    const size_t N = std::min(Sizes[I % Sizes.size()], M.size() - Pos);
    Mac.Update(M, static_cast<uint32_t>(Pos), static_cast<uint32_t>(N));
    Pos += N;
  }
  return TagOf(Mac, Nonce);
}

std::string OneShot(TUMAC& Mac, const ByteArray& M, const ByteArray& Nonce = RfcNonce) {
  ByteArray Tag;
  Mac.Calculate(M.data(), static_cast<uint32_t>(M.size()), Nonce, Tag);
  return BytesToHex(Tag);
}

ByteArray Repeat(const std::string& Unit, size_t Times) {
  ByteArray M;
  for (size_t I = 0; I < Times; ++I) M.insert(M.end(), Unit.begin(), Unit.end());
  return M;
}

struct Expected {
  ByteArray Message;
  std::string Tags[4];  // 4-, 8-, 12- and 16-byte tags
};

// RFC 4418 appendix (key "abcdefghijklmnop", nonce "bcdefghi"); its table has 32-, 64- and
// 96-bit tags, the 128-bit column comes from an independent implementation of the RFC that
// reproduces the other three.
const std::vector<Expected>& RfcVectors() {
  static const std::vector<Expected> All = {
      {{}, {"113145fb", "6e155fad26900be1", "32fedb100c79ad58f07ff764", "32fedb100c79ad58f07ff7643cc60465"}},
      {Repeat("a", 3),
       {"3b91d102", "44b5cb542f220104", "185e4fe905cba7bd85e4c2dc", "185e4fe905cba7bd85e4c2dc3d117d8d"}},
      {Repeat("a", 1 << 10),
       {"599b350b", "26bf2f5d60118bd9", "7a54abe04af82d60fb298c3c", "7a54abe04af82d60fb298c3cbd195bcb"}},
      {Repeat("a", 1 << 15),
       {"58dcf532", "27f8ef643b0d118d", "7b136bd911e4b734286ef2be", "7b136bd911e4b734286ef2be501f2c3c"}},
      {Repeat("a", 1 << 20),
       {"db6364d1", "a4477e87e9f55853", "f8acfa3ac31cfeea047f7b11", "f8acfa3ac31cfeea047f7b115b03bef5"}},
      {Repeat("abc", 1),
       {"abf3a3a0", "d4d7b9f6bd4fbfcf", "883c3d4b97a61976ffcf2323", "883c3d4b97a61976ffcf232308cba5a5"}},
      {Repeat("abc", 500),
       {"abeb3c8b", "d4cf26ddefd5c01a", "8824a260c53c66a36c9260a6", "8824a260c53c66a36c9260a62cb83aa1"}},
  };
  return All;
}

TEST(UMAC, Rfc4418Vectors) {
  for (const auto& V : RfcVectors()) {
    for (int T = 0; T < 4; ++T) {
      TUMAC Mac(RfcKey, TagLens[T]);
      EXPECT_EQ(OneShot(Mac, V.Message), V.Tags[T]) << V.Message.size() << " bytes, tag " << TagLens[T];
      EXPECT_EQ(InPieces(Mac, V.Message, {V.Message.size() + 1}), V.Tags[T]) << V.Message.size();
    }
  }
}

// Any split of the input gives the one-call tag: byte by byte, around the 64-byte NH blocks,
// around the 1024-byte chunks and pieces that end exactly on a chunk boundary.
TEST(UMAC, Rfc4418VectorsFedInPieces) {
  const std::vector<std::vector<size_t>> Splits = {
      {1}, {63, 64, 65}, {1023, 1024, 1025}, {1024, 1, 1023}, {500, 524, 10, 2048}, {31, 4096}};
  for (const auto& V : RfcVectors()) {
    if (V.Message.size() > (1 << 15)) continue;  // the 2^20 message is fed in pieces below
    for (int T = 0; T < 4; ++T) {
      TUMAC Mac(RfcKey, TagLens[T]);
      for (const auto& Sizes : Splits)
        EXPECT_EQ(InPieces(Mac, V.Message, Sizes), V.Tags[T]) << V.Message.size() << " bytes, tag " << TagLens[T];
    }
  }
  const Expected& Big = RfcVectors()[4];
  TUMAC Mac(RfcKey, 16);
  EXPECT_EQ(InPieces(Mac, Big.Message, {1}), Big.Tags[3]);
  EXPECT_EQ(InPieces(Mac, Big.Message, {1000, 48, 1024, 3}), Big.Tags[3]);
}

// Lengths around the padding, block and chunk boundaries: 1024 bytes is still one chunk,
// 2048 bytes ends exactly on a chunk. Expected tags from the independent RFC implementation.
TEST(UMAC, BoundaryLengths) {
  const std::vector<std::pair<size_t, std::vector<std::string>>> Cases = {
      {1, {"6166501b", "1e424a4db8c5e6da", "42a9cef0922c4063f318efa2", "42a9cef0922c4063f318efa24f1e5873"}},
      {31, {"8ba1aacc", "f485b09ab983f7d9", "a86e3427936a51607c9b82c9", "a86e3427936a51607c9b82c9a56c1987"}},
      {32, {"422b08ae", "3d0f12f829fe7bbc", "61e496450317dd05a1d40799", "61e496450317dd05a1d4079954570b1c"}},
      {33, {"6666f2db", "1942e88d24dc6953", "45a96c300e35cfea5f8b5ef6", "45a96c300e35cfea5f8b5ef6e37dd32e"}},
      {63, {"4fb3a0bf", "3097bae9a64ff1b9", "6c7c3e548ca65700aaf76306", "6c7c3e548ca65700aaf76306ac67e14f"}},
      {64, {"804517df", "ff610d89bba3f42b", "a38a8934914a52927b72db01", "a38a8934914a52927b72db017038f006"}},
      {65, {"0222c9b9", "7d06d3efa5dc1bcc", "21ed57528f35bd75af6d82ac", "21ed57528f35bd75af6d82ac12795ba2"}},
      {1023, {"e1bf89a5", "9e9b93f3e6ce0837", "c270174ecc27ae8e535dcf99", "c270174ecc27ae8e535dcf9958af9d50"}},
      {1025, {"cfa084db", "b0849e8da20a6f9b", "ec6f1a3088e3c9227dd8a830", "ec6f1a3088e3c9227dd8a830c4758e03"}},
      {2047, {"68b09833", "1794826544a93e75", "4b7f06d86e4098cc993d79e9", "4b7f06d86e4098cc993d79e9d185d36b"}},
      {2048, {"bc7fe830", "c35bf2668dd0a093", "9fb076dba739062a28b68062", "9fb076dba739062a28b68062a4840eee"}},
      {2049, {"963492b5", "e91088e37bf19361", "b5fb0c5e511835d839773a4a", "b5fb0c5e511835d839773a4a1382130b"}},
      {3000, {"e7d4569c", "98f04ccaaea3c51c", "c41bc877844a63a559a68e4b", "c41bc877844a63a559a68e4b67a77f1d"}},
  };
  for (const auto& [Length, Tags] : Cases) {
    const ByteArray M = Pattern(Length);
    for (int T = 0; T < 4; ++T) {
      TUMAC Mac(RfcKey, TagLens[T]);
      EXPECT_EQ(OneShot(Mac, M), Tags[T]) << Length << " bytes, tag " << TagLens[T];
      EXPECT_EQ(InPieces(Mac, M, {1}), Tags[T]) << Length << " bytes, tag " << TagLens[T];
      EXPECT_EQ(InPieces(Mac, M, {17, 1007}), Tags[T]) << Length << " bytes, tag " << TagLens[T];
    }
  }
}

// Past 2^24 bytes layer 2 stays with the 64-bit polynomial, so the RFC's tags (85ee5cae,
// faca46f856e9b45f, ...) are not reached; the expected tags come from the independent RFC
// implementation with its 128-bit polynomial stage left out.
TEST(UMAC, BeyondTwoToTheTwentyFourBytes) {
  const ByteArray M = Repeat("a", size_t(1) << 25);
  const std::string Rfc[4] = {"85ee5cae", "faca46f856e9b45f", "a621c2457c0012e64f3fdae9",
                              "a621c2457c0012e64f3fdae9e7e1870c"};
  const std::string Ours[4] = {"5109a660", "2e2dbc36860a0a5f", "72c6388bace3ace6fbf062d9",
                               "72c6388bace3ace6fbf062d919f5d8dd"};
  for (int T = 0; T < 4; ++T) {
    TUMAC Mac(RfcKey, TagLens[T]);
    const std::string Tag = OneShot(Mac, M);
    EXPECT_EQ(Tag, Ours[T]) << TagLens[T];
    EXPECT_NE(Tag, Rfc[T]) << TagLens[T];
  }
}

TEST(UMAC, InvalidTagSizes) {
  for (int32_t TagLen : {0, 2, 5, 20, -4, 1, 32}) {
    try {
      TUMAC Mac(RfcKey, TagLen);
      ADD_FAILURE() << "tag size " << TagLen << " accepted";
    } catch (const platform::EBaseError& E) {
      EXPECT_EQ(E.Message(), "Invalid UMAC tag size");
    }
    EXPECT_THROW(TUMAC(std::string("abcdefghijklmnop"), TagLen), platform::EBaseError);
  }
}

// Keys are cut or zero-padded to 16 bytes; the text form takes one byte per character.
TEST(UMAC, KeyLengths) {
  const ByteArray M = Pattern(100);
  ByteArray Long = RfcKey;
  Long.insert(Long.end(), {1, 2, 3, 4});
  TUMAC Reference(RfcKey, 8), FromLong(Long, 8), FromText(std::string("abcdefghijklmnop"), 8);
  const std::string Tag = OneShot(Reference, M);
  EXPECT_EQ(OneShot(FromLong, M), Tag);
  EXPECT_EQ(OneShot(FromText, M), Tag);

  ByteArray Short(RfcKey.begin(), RfcKey.begin() + 10), Padded = Short;
  Padded.resize(16, 0);
  TUMAC FromShort(Short, 8), FromPadded(Padded, 8);
  EXPECT_EQ(OneShot(FromShort, M), OneShot(FromPadded, M));
  EXPECT_NE(OneShot(FromShort, M), Tag);
}

// Only 8 nonce bytes count; shorter nonces are completed with zeros.
TEST(UMAC, NonceLengths) {
  const ByteArray M = Pattern(100);
  for (int32_t TagLen : TagLens) {
    TUMAC Mac(RfcKey, TagLen);
    const ByteArray Four = {1, 2, 3, 4}, FourPadded = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(OneShot(Mac, M, Four), OneShot(Mac, M, FourPadded));
    ByteArray Twelve = RfcNonce;
    Twelve.insert(Twelve.end(), {9, 9, 9, 9});
    EXPECT_EQ(OneShot(Mac, M, Twelve), OneShot(Mac, M, RfcNonce));
    EXPECT_EQ(OneShot(Mac, M, {}), OneShot(Mac, M, ByteArray(8, 0)));
  }
}

// The low bits of the last nonce byte pick a part of one AES block (4-byte tags: 2 bits,
// 8-byte tags: 1 bit); consecutive nonces on one object reuse or renew the cached block.
TEST(UMAC, NonceIndexBits) {
  const ByteArray M = platform::BytesOf("abc");
  const std::pair<int32_t, std::vector<std::string>> Cases[] = {
      {4, {"849bf9eb", "abf3a3a0", "d4d7b9f6", "35afe460"}},
      {8, {"849bf9eb2313f80f", "d4d7b9f6bd4fbfcf", "cf124e3cbf6db50e", "893f1bb95b8c1388"}},
  };
  for (const auto& [TagLen, Tags] : Cases) {
    TUMAC Mac(RfcKey, TagLen);
    for (int Round = 0; Round < 2; ++Round) {
      for (int I : {0, 1, 2, 3, 1, 0}) {
        ByteArray Nonce = RfcNonce;
        Nonce[7] = static_cast<uint8_t>(0x68 | I);
        EXPECT_EQ(OneShot(Mac, M, Nonce), Tags[I]) << TagLen << " index " << I;
      }
    }
  }
}

TEST(UMAC, FinalWithoutUpdateIsTheEmptyMessage) {
  for (int T = 0; T < 4; ++T) {
    TUMAC Mac(RfcKey, TagLens[T]);
    Mac.Update(Pattern(3000).data(), 3000);
    const std::string First = TagOf(Mac, RfcNonce);
    EXPECT_EQ(First.size(), 2u * TagLens[T]);
    EXPECT_EQ(TagOf(Mac, RfcNonce), RfcVectors()[0].Tags[T]);
    Mac.Update("abc", 3);
    Mac.Reset();
    EXPECT_EQ(TagOf(Mac, RfcNonce), RfcVectors()[0].Tags[T]);
  }
}

TEST(UMAC, CloneContinuesIndependently) {
  const ByteArray M = Pattern(3000);
  for (int32_t TagLen : TagLens) {
    TUMAC Mac(RfcKey, TagLen);
    const std::string Whole = OneShot(Mac, M);
    Mac.Update(M, 0, 1500);
    const std::unique_ptr<TUMAC> Copy = Mac.Clone();
    Mac.Update(M, 1500, 1500);
    EXPECT_EQ(TagOf(Mac, RfcNonce), Whole);
    // The source's progress did not touch the copy, which still holds the first half.
    Copy->Update(M, 1500, 1500);
    EXPECT_EQ(TagOf(*Copy, RfcNonce), Whole);
  }
}

// The vector NH (AVX2 where the machine has it) against the portable one: random keys, bytes,
// lengths and pieces, every tag size.
TEST(UMAC, FastPathMatchesPortable) {
  std::mt19937 Rng(4418);
  for (int Round = 0; Round < 40; ++Round) {
    const ByteArray Key = testing::RandomBytes(Rng, 16);
    const ByteArray M = testing::RandomBytes(Rng, Rng() % 5000);
    const ByteArray Nonce = testing::RandomBytes(Rng, 8);
    const std::vector<size_t> Pieces = {1 + Rng() % 300, 32 * (1 + Rng() % 40) + Rng() % 2};
    const int32_t TagLen = TagLens[Round % 4];
    testing::SameOnEveryPath(cpu::AllFeatures, [&] {
      TUMAC Mac(Key, TagLen);
      return platform::BytesOf(OneShot(Mac, M, Nonce) + InPieces(Mac, M, Pieces, Nonce));
    });
  }
}

TEST(UMAC, RangeOutsideTheBufferIsRefused) {
  TUMAC Mac(RfcKey, 8);
  const ByteArray M = Pattern(10);
  ByteArray Tag;
  EXPECT_THROW(Mac.Update(M, 5, 6), platform::EBaseError);
  EXPECT_THROW(Mac.Update(M, 0xFFFFFFFFu, 2), platform::EBaseError);
  EXPECT_THROW(Mac.Calculate(M, 11, 0, RfcNonce, Tag), platform::EBaseError);
  Mac.Update(M, 10, 0);
  Mac.Update(M.data(), -1);
  EXPECT_EQ(TagOf(Mac, RfcNonce), RfcVectors()[0].Tags[1]);
  Mac.Calculate(M, 3, 3, RfcNonce, Tag);
  EXPECT_EQ(BytesToHex(Tag), OneShot(Mac, ByteArray(M.begin() + 3, M.begin() + 6)));
}

}  // namespace
}  // namespace corvane::crypto
