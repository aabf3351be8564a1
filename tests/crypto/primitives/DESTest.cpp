/*
 * Checks the DES and triple-DES block routines against known-answer files and fixed vectors. A key
 * is first expanded into a 32-word schedule that serves one direction, then ProcessBlocks passes
 * the message to the block routine as pairs of 32-bit values. Triple combines three such
 * schedules, and their order and directions decide whether it encrypts or decrypts. Results are
 * compared as hex strings, while the parity test compares the schedules themselves.
 */
#include "crypto/primitives/DES.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CipherTestSupport.h"

namespace corvane::crypto {
namespace {

using namespace testing;

struct Schedule {
  TDESExpandedKey Words;
  // Key must hold at least Offset + 8 bytes, because the fixed-size span reads eight bytes from
  // there without checking.
  Schedule(const ByteArray& Key, size_t Offset, bool Decrypt) {
    const std::span<const uint8_t, 8> Part(Key.data() + Offset, 8);
    (Decrypt ? DESExpandKeyForDecryption : DESExpandKeyForEncryption)(Part, Words);
  }
  bool operator==(const Schedule& Other) const { return std::equal(Words, Words + 32, Other.Words); }
};

ByteArray Single(const ByteArray& Key, const ByteArray& In, bool Decrypt) {
  const Schedule K(Key, 0, Decrypt);
  return ProcessBlocks<2>(In, [&](uint32_t& B0, uint32_t& B1) { DESProcessBlock(B0, B1, K.Words); });
}

// The triple-DES cipher class's assembly: E(K1) D(K2) E(K3) and its inverse.
ByteArray Triple(const ByteArray& Key24, const ByteArray& In, bool Decrypt) {
  // Decryption runs the stages backwards: the first schedule comes from bytes 16 to 23, the last
  // from bytes 0 to 7. The middle key takes the opposite direction to the outer two both times.
  const Schedule K1(Key24, Decrypt ? 16 : 0, Decrypt), K2(Key24, 8, !Decrypt), K3(Key24, Decrypt ? 0 : 16, Decrypt);
  return ProcessBlocks<2>(In, [&](uint32_t& B0, uint32_t& B1) {
    TripleDESProcessBlock(B0, B1, K1.Words, K2.Words, K3.Words);
  });
}

// The SP 800-20 single-key tables (variable key and text, permutation and S-box tests),
// as DES and as triple DES with three equal keys.
TEST(DES, SP800_20KnownAnswers) {
  for (const char* File : {"TECBvarkey.rsp", "TECBvartext.rsp", "TECBpermop.rsp", "TECBsubtab.rsp",
                           "TECBinvperm.rsp"}) {
    int Count = 0;
    for (const auto& V : ReadCipherVectors(std::string("3DES/ECB/") + File)) {
      SCOPED_TRACE(std::string(File) + " " + V.Fields.at("count"));
      const ByteArray Key = V.Bytes("keys");
      const ByteArray In = V.Bytes(V.Decrypt ? "ciphertext" : "plaintext");
      const ByteArray Out = V.Bytes(V.Decrypt ? "plaintext" : "ciphertext");
      // With K1 = K2 = K3 the middle stage undoes the first, so triple DES must give the
      // single-DES answer.
      ByteArray Key24 = Key;
      Key24.insert(Key24.end(), Key.begin(), Key.end());
      Key24.insert(Key24.end(), Key.begin(), Key.end());
      EXPECT_EQ(Hex(Single(Key, In, V.Decrypt)), Hex(Out));
      EXPECT_EQ(Hex(Triple(Key24, In, V.Decrypt)), Hex(Out));
      ++Count;
    }
    // An empty vector list would skip the loop and pass, so at least 31 vectors are required.
    EXPECT_GT(Count, 30);
  }
}

// Multi-block messages with two and three distinct keys, both directions.
TEST(DES, TripleDESMultiBlock) {
  for (const char* File : {"TECBMMT1.rsp", "TECBMMT2.rsp", "TECBMMT3.rsp"}) {
    for (const auto& V : ReadCipherVectors(std::string("3DES/ECB/") + File)) {
      SCOPED_TRACE(std::string(File) + " " + V.Fields.at("count"));
      ByteArray Key24 = V.Bytes("key1");
      for (const char* Name : {"key2", "key3"}) {
        const ByteArray Part = V.Bytes(Name);
        Key24.insert(Key24.end(), Part.begin(), Part.end());
      }
      const ByteArray In = V.Bytes(V.Decrypt ? "ciphertext" : "plaintext");
      EXPECT_EQ(Hex(Triple(Key24, In, V.Decrypt)), Hex(V.Bytes(V.Decrypt ? "plaintext" : "ciphertext")));
    }
  }
}

TEST(DES, ParityBitsAreIgnored) {
  const ByteArray Key = Hex("0123456789abcdef");
  ByteArray Flipped = Key;
  // The lowest bit of a DES key byte is parity: 0x01 becomes 0x00 and 0x23 becomes 0x22, with the
  // same schedule.
  for (auto& B : Flipped) B ^= 0x01;
  EXPECT_TRUE(Schedule(Key, 0, false) == Schedule(Flipped, 0, false));
  EXPECT_TRUE(Schedule(Key, 0, true) == Schedule(Flipped, 0, true));
  // Bit 1 is a real key bit, which proves that the comparison can fail.
  Flipped[3] ^= 0x02;
  EXPECT_FALSE(Schedule(Key, 0, false) == Schedule(Flipped, 0, false));
}

TEST(DES, DecryptionScheduleRestoresBlocks) {
  const ByteArray Key = Hex("133457799bbcdff1");
  const ByteArray Plain = Hex("0123456789abcdef");
  // The worked example that accompanies FIPS 46.
  EXPECT_EQ(Hex(Single(Key, Plain, false)), "85e813540f0ab405");
  EXPECT_EQ(Hex(Single(Key, Hex("85e813540f0ab405"), true)), Hex(Plain));
}

}  // namespace
}  // namespace corvane::crypto
