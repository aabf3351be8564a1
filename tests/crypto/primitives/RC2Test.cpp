/*
 * Checks the RC2 block cipher and the reading and writing of its CBC parameters. Cipher tests go
 * through one helper that expands the key and then runs the data block by block, so a wrong key
 * schedule shows up as a wrong block. The parameter tests work on DER bytes alone and tie the
 * encoded version number to an effective key size in bits.
 */
#include "crypto/primitives/RC2.h"

#include <gtest/gtest.h>

#include "CipherTestSupport.h"
#include "platform/Exceptions.h"

namespace corvane::crypto {
namespace {

using namespace testing;

// The key is expanded afresh for each call, and the flag only selects the block function, so both
// directions share one schedule. RC2 works on 8-byte blocks, passed here as two 32-bit words; the
// callers supply 8 or 32 bytes.
ByteArray Crypt(const ByteArray& Key, const ByteArray& In, bool Decrypt) {
  TRC2ExpandedKey K;
  RC2ExpandKey(Key, K);
  return ProcessBlocks<2>(In, [&](uint32_t& B0, uint32_t& B1) {
    (Decrypt ? RC2DecryptBlock : RC2EncryptBlock)(B0, B1, K);
  });
}

// RFC 2268 section 5, the vectors whose effective key length is the key's own length, and
// a 40-bit key checked with an independent implementation.
TEST(RC2, KnownAnswers) {
  struct Case {
    const char* Key;
    const char* Plain;
    const char* Cipher;
  };
  const Case Cases[] = {
      {"ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
      {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
      {"88bca90e90", "0000000000000000", "116a3d8017ae1fd8"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key);
    EXPECT_EQ(Hex(Crypt(Hex(C.Key), Hex(C.Plain), false)), C.Cipher);
    EXPECT_EQ(Hex(Crypt(Hex(C.Key), Hex(C.Cipher), true)), C.Plain);
  }
}

TEST(RC2, KeySizes) {
  // 0 and 129 lie just outside the accepted range of 1 to 128 bytes. The message gives the size in
  // bits, so 129 bytes reads as 1032.
  for (size_t Length : {0, 129, 300}) {
    TRC2ExpandedKey K;
    try {
      RC2ExpandKey(ByteArray(Length, 1), K);
      ADD_FAILURE() << Length << " bytes accepted";
    } catch (const platform::EEncryptionError& E) {
      EXPECT_EQ(E.Message(), "Invalid key size [" + std::to_string(8 * Length) + " bits]");
    }
  }
  ByteArray Plain(32);
  for (size_t I = 0; I < Plain.size(); ++I) Plain[I] = uint8_t(I);
  for (size_t Length : {1, 128}) {
    ByteArray Key(Length);
    // The cast wraps for long keys: at I = 85 the sum is 256 and the byte becomes 0.
    for (size_t I = 0; I < Length; ++I) Key[I] = uint8_t(I * 3 + 1);
    const ByteArray Cipher = Crypt(Key, Plain, false);
    EXPECT_NE(Cipher, Plain);
    EXPECT_EQ(Crypt(Key, Cipher, true), Plain);
  }
}

// RC2-CBC parameters as PKCS#5 writes them; the 40-bit form is what `openssl` writes for
// rc2-40-cbc.
TEST(RC2, ReadParameters) {
  // Bits is the effective key size, not the encoded version: 0x3a stands for 128, 0x78 for 64 and
  // 0xa0 for 40. A version of 256 or more is the size itself, as 0x012c = 300 shows, and a missing
  // version means 32. For refused input, Bits and IV are not compared.
  struct Case {
    const char* Der;
    bool Ok;
    int32_t Bits;
    const char* IV;
  };
  const Case Cases[] = {
      {"300d02013a04080102030405060708", true, 128, "0102030405060708"},
      {"300e020200a004080102030405060708", true, 40, "0102030405060708"},
      {"300d02017804080102030405060708", true, 64, "0102030405060708"},
      {"300e0202012c04080102030405060708", true, 300, "0102030405060708"},
      {"300a04080102030405060708", true, 32, "0102030405060708"},
      {"300d02016404080102030405060708", false, 0, ""},     // version 100 names no size
      {"3000", false, 0, ""},                               // empty SEQUENCE
      {"3003020101", false, 0, ""},                         // no IV after the version
      {"300302013a", false, 0, ""},                         // version only
      {"3103040101", false, 0, ""},                         // a SET, not a SEQUENCE
      {"300a0408010203040506070805", false, 0, ""},         // trailing byte after the SEQUENCE
      {"300a040801020304050607", false, 0, ""},             // truncated
      {"", false, 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Der);
    ByteArray IV;
    int32_t Bits = -1;
    ASSERT_EQ(RC2ReadParameters(Hex(C.Der), IV, Bits), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(Bits, C.Bits);
      EXPECT_EQ(Hex(IV), C.IV);
    }
  }
}

TEST(RC2, WriteParametersRoundTrip) {
  const ByteArray IV = Hex("0102030405060708");
  ByteArray Params;
  RC2WriteParameters(IV, 32, Params);
  EXPECT_EQ(Hex(Params), "300a04080102030405060708");
  // 40 bits is written as version 160. DER integers are signed, so 0xa0 needs a leading zero byte.
  // Params still holds the previous result, which must be replaced, not extended.
  RC2WriteParameters(IV, 40, Params);
  EXPECT_EQ(Hex(Params), "300e020200a004080102030405060708");
  for (int32_t Bits : {40, 64, 128, 256, 1024}) {
    RC2WriteParameters(IV, Bits, Params);
    ByteArray ReadIV;
    int32_t ReadBits = 0;
    ASSERT_TRUE(RC2ReadParameters(Params, ReadIV, ReadBits)) << Bits;
    EXPECT_EQ(ReadBits, Bits);
    EXPECT_EQ(ReadIV, IV);
  }
}

}  // namespace
}  // namespace corvane::crypto
