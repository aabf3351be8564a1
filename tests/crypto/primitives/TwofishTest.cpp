/*
 * Checks the Twofish block cipher with known answers, a chained run and round trips, and pins how
 * short keys are expanded. Expand turns key bytes into an expanded key, and Crypt feeds a buffer
 * through it four words at a time in either direction. Two tests examine the expanded record
 * itself.
 */
#include "crypto/primitives/Twofish.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CipherTestSupport.h"

namespace corvane::crypto {
namespace {

using namespace testing;

ByteArray Crypt(const TTwofishExpandedKey& K, const ByteArray& In, bool Decrypt) {
  return ProcessBlocks<4>(In, [&](uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
    (Decrypt ? TwofishDecryptBlock : TwofishEncryptBlock)(K, B0, B1, B2, B3);
  });
}

TTwofishExpandedKey Expand(const ByteArray& Key) {
  // Zeroing first matters: expansion leaves some words untouched for short keys, and
  // OddKeyLengthsArePaddedWithZeros compares whole records byte by byte.
  TTwofishExpandedKey K{};
  TwofishExpandKey(Key, K);
  return K;
}

// The known-answer vectors of the Twofish submission (ecb_tbl and the paper's examples).
TEST(Twofish, KnownAnswers) {
  struct Case {
    const char* Key;
    const char* Plain;
    const char* Cipher;
  };
  const Case Cases[] = {
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419"},
      {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419", "019f9809de1711858faac3a3ba20fbc3"},
      {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
       "efa71f788965bd4453f860178fc19101"},
      {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
       "57ff739d4dc92c1bd7fc01700cc8216f"},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
       "37527be0052334b89f0cfccae87cfa20"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key);
    const auto K = Expand(Hex(C.Key));
    // KeyLen is in bits and a hex digit holds four, so 32 digits give 128.
    EXPECT_EQ(K.KeyLen, int32_t(4 * std::strlen(C.Key)));
    EXPECT_EQ(Hex(Crypt(K, Hex(C.Plain), false)), C.Cipher);
    EXPECT_EQ(Hex(Crypt(K, Hex(C.Cipher), true)), C.Plain);
  }
}

// The 128-bit chain of ecb_tbl: plaintext i = ciphertext i-1, key i = ciphertext i-2.
TEST(Twofish, ChainOf49) {
  ByteArray Key(16, 0), Plain(16, 0);
  for (int I = 1; I <= 49; ++I) {
    ByteArray Cipher = Crypt(Expand(Key), Plain, false);
    // The order matters: the old plaintext has to become the key before the new ciphertext
    // replaces it.
    Key = Plain;
    Plain = Cipher;
  }
  EXPECT_EQ(Hex(Plain), "5d9d4eeffa9151575524f115815a12e0");
}

TEST(Twofish, ShortKeyLeavesUpperSBoxKeyWords) {
  TTwofishExpandedKey K;
  // A recognizable fill shows which words the expansion writes. A 16-byte key supplies only two
  // S-box key words, so indexes 2 and 3 must keep the pattern.
  std::memset(&K, 0xA5, sizeof(K));
  TwofishExpandKey(ByteArray(16, 0x11), K);
  EXPECT_EQ(K.SBoxKey[2], 0xA5A5A5A5u);
  EXPECT_EQ(K.SBoxKey[3], 0xA5A5A5A5u);
}

TEST(Twofish, OddKeyLengthsArePaddedWithZeros) {
  ByteArray Key20(20, 0x3C), Key24(24, 0);
  std::copy(Key20.begin(), Key20.end(), Key24.begin());
  const auto A = Expand(Key20), B = Expand(Key24);
  EXPECT_EQ(std::memcmp(&A, &B, sizeof(A)), 0);
  // The length is rounded up as well: 20 bytes are 160 bits, but the record reports the padded
  // 192.
  EXPECT_EQ(A.KeyLen, 192);
}

TEST(Twofish, RoundTrip) {
  // Four blocks, so the round trip also covers moving from one block to the next.
  ByteArray Plain(64);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I * 13 + 7);
  for (size_t Length : {16, 24, 32}) {
    ByteArray Key(Length);
    for (size_t I = 0; I < Length; ++I) Key[I] = uint8_t(255 - I);
    const auto K = Expand(Key);
    const ByteArray Cipher = Crypt(K, Plain, false);
    EXPECT_NE(Cipher, Plain);
    EXPECT_EQ(Crypt(K, Cipher, true), Plain);
  }
}

}  // namespace
}  // namespace corvane::crypto
