/*
 * Checks the Serpent block cipher with known answers, key padding rules and round trips. Key
 * expands raw key bytes once on construction, and Crypt runs a buffer through the cipher block by
 * block with those words. The key tests compare expanded words directly, so they need no
 * encryption.
 */
#include "crypto/primitives/Serpent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "CipherTestSupport.h"

namespace corvane::crypto {
namespace {

using namespace testing;

struct Key {
  TSerpentExpandedKey Words;
  explicit Key(const ByteArray& Bytes) { SerpentExpandKey(Bytes, Words); }
  // Compares all 132 words: 33 round keys of four words each.
  bool operator==(const Key& Other) const { return std::equal(Words, Words + 132, Other.Words); }
};

ByteArray Crypt(const Key& K, const ByteArray& In, bool Decrypt) {
  return ProcessBlocks<4>(In, [&](uint32_t& X0, uint32_t& X1, uint32_t& X2, uint32_t& X3) {
    (Decrypt ? SerpentDecryptBlock : SerpentEncryptBlock)(X0, X1, X2, X3, K.Words);
  });
}

// NESSIE set 1, vector 0 (a single 1 bit at the top of the first key byte).
TEST(Serpent, NessieVectors) {
  struct Case {
    size_t KeyLength;
    const char* Cipher;
  };
  const Case Cases[] = {
      {16, "264e5481eff42a4606abda06c0bfda3d"},
      {32, "a223aa1288463c0e2be38ebd825616c0"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.KeyLength);
    ByteArray KeyBytes(C.KeyLength, 0);
    KeyBytes[0] = 0x80;
    const Key K(KeyBytes);
    EXPECT_EQ(Hex(Crypt(K, ByteArray(16, 0), false)), C.Cipher);
    EXPECT_EQ(Hex(Crypt(K, Hex(C.Cipher), true)), Hex(ByteArray(16, 0)));
  }
}

TEST(Serpent, ShortKeysArePaddedWithOneBit) {
  for (size_t Length : {0, 5, 16, 24, 31}) {
    SCOPED_TRACE(Length);
    ByteArray Short(Length), Padded(32, 0);
    for (size_t I = 0; I < Length; ++I) Short[I] = Padded[I] = uint8_t(I + 0x40);
    // The marker goes right behind the key bytes: a 5-byte key gets 0x01 at index 5 and zeros up
    // to index 31.
    Padded[Length] = 0x01;
    EXPECT_TRUE(Key(Short) == Key(Padded));
  }
  ByteArray Full(32, 0x77), Longer(40, 0x77);
  // Index 35 lies past the 32 bytes that count, so changing it must not alter the expanded key.
  Longer[35] = 0x12;
  EXPECT_TRUE(Key(Full) == Key(Longer));
  ByteArray Padless = Full;
  // A full-length key has no room for a marker, and its last byte must still matter.
  Padless[31] = 0x01;
  EXPECT_FALSE(Key(Full) == Key(Padless));
}

TEST(Serpent, RoundTripEveryKeyLength) {
  ByteArray Plain(48);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I * 29 + 3);
  for (size_t Length = 0; Length <= 32; ++Length) {
    SCOPED_TRACE(Length);
    ByteArray KeyBytes(Length);
    for (size_t I = 0; I < Length; ++I) KeyBytes[I] = uint8_t(I * 11);
    const Key K(KeyBytes);
    const ByteArray Cipher = Crypt(K, Plain, false);
    EXPECT_NE(Cipher, Plain);
    EXPECT_EQ(Crypt(K, Cipher, true), Plain);
  }
}

}  // namespace
}  // namespace corvane::crypto
