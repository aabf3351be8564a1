/*
 * Checks a symmetric key object on its own, with no cipher run: generation and reset, a round trip
 * through the exported blob, and construction from an algorithm identifier with encoded
 * parameters. Keys are made with a null provider, so they stand alone until a clone is asked for.
 * Blobs come from one key and are imported into another, and refused imports are checked for side
 * effects as well as for the error. The parameter reader is also tested directly, including what
 * it leaves in its outputs on failure.
 */
#include <gtest/gtest.h>

#include "SymTestSupport.h"
#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using namespace testing;

// The first call passes no buffer and only learns the size; the second fills a buffer of exactly
// that size.
ByteArray Export(TBuiltInSymmetricCryptoKey& Key) {
  int32_t Size = 0;
  Key.ExportSecret(nullptr, Size, nullptr);
  ByteArray Blob(size_t(Size), 0);
  Key.ExportSecret(Blob.data(), Size, nullptr);
  return Blob;
}

TEST(BuiltInSymmetricCryptoKey, GeneratesAndResets) {
  TBuiltInSymmetricCryptoKey Key(nullptr);
  // Zero bits is accepted and gives an empty key, unlike the sizes refused below.
  Key.Generate(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Key.Bits(), 0);
  Key.Generate(128, nullptr, nullptr, nullptr);
  EXPECT_EQ(Key.Bits(), 128);
  const auto Value = Key.Value();
  // 12 is not a whole number of bytes and -8 is negative; both must fail before the 128-bit value
  // is touched.
  for (int32_t Bad : {12, -8}) {
    try {
      Key.Generate(Bad, nullptr, nullptr, nullptr);
      ADD_FAILURE() << Bad;
    } catch (const SymError& Error) {
      EXPECT_EQ(Error.Message(), "Invalid input block size");
    }
  }
  EXPECT_EQ(Key.Value(), Value);
  // The argument counts bits, so 64 gives 8 bytes and 7 is refused.
  Key.GenerateIV(64);
  EXPECT_EQ(Key.IV().size(), 8u);
  EXPECT_THROW(Key.GenerateIV(7), SymError);
  Key.SetMode(SYM_MODE_CTR);
  Key.ChangeAlgorithm(ALG_CIPHER_AES128);
  // Reset clears value, IV and mode but keeps the algorithm.
  Key.Reset();
  EXPECT_TRUE(Key.Value().empty());
  EXPECT_TRUE(Key.IV().empty());
  EXPECT_EQ(Key.Mode(), SYM_MODE_DEFAULT);
  EXPECT_EQ(Key.Algorithm(), ALG_CIPHER_AES128);
}

TEST(BuiltInSymmetricCryptoKey, ExportsAndImportsTheBlob) {
  TBuiltInSymmetricCryptoKey Key(nullptr);
  Key.ChangeAlgorithm(ALG_CIPHER_AES128);
  Key.SetValue(ByteArray(16, 0x11));
  Key.SetIV(ByteArray(16, 0x22));
  int32_t Size = 0;
  Key.ExportPublic(nullptr, Size, nullptr);
  EXPECT_EQ(Size, 70);
  ByteArray Blob(70);
  // One byte short of the 70 needed, so the export raises instead of truncating.
  Size = 69;
  EXPECT_THROW(Key.ExportPublic(Blob.data(), Size, nullptr), SymError);
  Blob = Export(Key);
  ASSERT_EQ(Blob.size(), 70u);
  EXPECT_EQ(Hex(ByteArray(Blob.begin(), Blob.begin() + 4)), "70050010");

  Blob.push_back(0x99);  // trailing bytes are ignored
  TBuiltInSymmetricCryptoKey Copy(nullptr);
  Copy.ImportSecret(Blob.data(), int32_t(Blob.size()), nullptr);
  EXPECT_EQ(Copy.Algorithm(), ALG_CIPHER_AES128);
  EXPECT_TRUE(Copy.Equals(Key, false, nullptr));
  // Key bytes and algorithm still match here; the IV alone makes the two keys unequal.
  Copy.SetIV(ByteArray(16, 0x23));
  EXPECT_FALSE(Copy.Equals(Key, false, nullptr));

  // Damaged or inconsistent blobs are refused and change nothing.
  const auto BlobOf = [](int32_t Alg, size_t KeyLen, size_t IVLen) {
    // Neither the setters nor the export check lengths against the algorithm, so this can build
    // blobs that only the import refuses.
    TBuiltInSymmetricCryptoKey K(nullptr);
    K.ChangeAlgorithm(Alg);
    K.SetValue(ByteArray(KeyLen, 1));
    K.SetIV(ByteArray(IVLen, 2));
    return Export(K);
  };
  ByteArray Altered = BlobOf(ALG_CIPHER_AES128, 16, 16);
  Altered.back() ^= 1;
  // In turn: a flipped last bit, an IV for RC4 which takes none, a 7-byte DES key, an 8-byte IV
  // for a 16-byte block, and a blob too short: 70 bytes less 16 of key and 16 of IV leaves 38, one
  // more than 37.
  for (const ByteArray& Bad : {Altered, BlobOf(ALG_CIPHER_RC4, 16, 8), BlobOf(ALG_CIPHER_DES, 7, 8),
                               BlobOf(ALG_CIPHER_AES128, 16, 8), ByteArray(37, 0)}) {
    try {
      Copy.ImportPublic(Bad.data(), int32_t(Bad.size()), nullptr);
      ADD_FAILURE() << Hex(Bad);
    } catch (const SymError& Error) {
      EXPECT_EQ(Error.Message(), "Invalid key material");
    }
    EXPECT_EQ(Copy.Algorithm(), ALG_CIPHER_AES128);
  }
  // An unknown id takes keys of 1 to 56 bytes and no IV.
  const ByteArray Unknown = BlobOf(0x70FF, 56, 0);
  Copy.ImportPublic(Unknown.data(), int32_t(Unknown.size()), nullptr);
  EXPECT_EQ(Copy.Algorithm(), 0x70FF);
  // 56 bytes times 8.
  EXPECT_EQ(Copy.Bits(), 448);
  const ByteArray TooLong = BlobOf(0x70FF, 57, 0);
  EXPECT_THROW(Copy.ImportPublic(TooLong.data(), int32_t(TooLong.size()), nullptr), SymError);
}

TEST(BuiltInSymmetricCryptoKey, CreatedFromOIDAndParameters) {
  const ByteArray AESOID = platform::StrToOID("2.16.840.1.101.3.4.1.2");
  const ByteArray IV = Hex("000102030405060708090a0b0c0d0e0f");
  // The parameters are a DER octet string: tag 04, length 0x10, then the 16 IV bytes.
  TBuiltInSymmetricCryptoKey Key(nullptr, AESOID, Hex("0410000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(Key.Algorithm(), ALG_CIPHER_AES128);
  EXPECT_EQ(Key.IV(), IV);
  TBuiltInSymmetricCryptoKey Unknown(nullptr, platform::StrToOID("1.2.3.4"), {});
  // An unrecognised identifier does not raise; it leaves algorithm 0 and no IV.
  EXPECT_EQ(Unknown.Algorithm(), 0);
  EXPECT_TRUE(Unknown.IV().empty());
  EXPECT_TRUE(Unknown.GetKeyProp("key-format", ByteArray{1}).empty());
  // Cloning needs the provider that registers the copy.
  EXPECT_THROW(Key.Clone(nullptr), EBuiltInCryptoProviderError);
}

TEST(ReadSymmetricCipherParameters, ReadsIVsAndRC2Versions) {
  const ByteArray RC2 = platform::StrToOID("1.2.840.113549.3.2");
  const ByteArray AES = platform::StrToOID("2.16.840.1.101.3.4.1.2");
  struct Case {
    const ByteArray* OID;
    const char* Params;
    bool Result;
    int32_t Bits;
    const char* IV;
  };
  // RC2 version 160 (00a0) means 40 bits, and a bare IV means 32. In the fourth row the 6-byte IV
  // is refused after Bits was already set to 40, so Bits means nothing when the result is false.
  const Case Cases[] = {
      {&RC2, "300e020200a004080102030405060708", true, 40, "0102030405060708"},
      {&RC2, "04080102030405060708", true, 32, "0102030405060708"},
      {&RC2, "04100102030405060708090a0b0c0d0e0f10", false, 0, "ff"},
      {&RC2, "300c020200a00406010203040506", false, 40, "ff"},
      {&AES, "04100102030405060708090a0b0c0d0e0f10", true, 0, "0102030405060708090a0b0c0d0e0f10"},
      {&AES, "0500", true, 0, "ff"},
      {&AES, "", true, 0, "ff"},
      {&AES, "0410", false, 0, "ff"},  // truncated
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Params);
    // Start values that no row expects for Bits, and ff for the IV, show which outputs were
    // written: Bits is set even on failure, while the IV changes only when one is accepted.
    int32_t Bits = -1;
    ByteArray IV = Hex("ff");
    EXPECT_EQ(ReadSymmetricCipherParameters(*C.OID, Hex(C.Params), Bits, IV), C.Result);
    EXPECT_EQ(Bits, C.Bits);
    EXPECT_EQ(Hex(IV), C.IV);
  }
  int32_t Bits = -1;
  ByteArray IV;
  // RC4's identifier is refused even with NULL parameters, which AES accepts above.
  EXPECT_FALSE(ReadSymmetricCipherParameters(platform::StrToOID("1.2.840.113549.3.4"), Hex("0500"), Bits, IV));
}

}  // namespace
}  // namespace corvane::crypto
