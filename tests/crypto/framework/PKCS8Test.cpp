// PKCS#8: plain and encrypted keys from openssl, saving, error codes and malformed input.
#include <gtest/gtest.h>

#include "PKTestSupport.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/support/ReadLimitStream.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

ByteArray Fixture(const std::string& Name) { return test::ReadFixture("../pem/" + Name); }

int32_t Load(TPKCS8PrivateKey& Key, const ByteArray& Data, const std::string& Passphrase) {
  return Key.LoadFromBuffer(Data.data(), static_cast<int32_t>(Data.size()), Passphrase);
}

ByteArray Save(TPKCS8PrivateKey& Key, const std::string& Passphrase, bool PEM) {
  int32_t Size = 0;
  EXPECT_EQ(Key.SaveToBuffer(nullptr, Size, Passphrase, PEM), PKCS8_ERROR_BUFFER_TOO_SMALL);
  ByteArray Out(static_cast<size_t>(Size));
  EXPECT_EQ(Key.SaveToBuffer(Out.data(), Size, Passphrase, PEM), 0);
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

TEST(PKCS8, LoadsOpenSSLKeys) {
  for (const std::string Name : {"rsa", "dsa"}) {
    TPKCS8PrivateKey Plain;
    ASSERT_EQ(Load(Plain, Fixture(Name + "-pkcs8.der"), "anything"), 0);
    EXPECT_EQ(Plain.SymmetricAlgorithm(), ALG_CIPHER_IDENTITY);
    EXPECT_EQ(platform::OIDToStr(Plain.KeyAlgorithm()), Name == "rsa" ? "1.2.840.113549.1.1.1" : "1.2.840.10040.4.1");
    const std::pair<std::string, int32_t> Encrypted[] = {{"-pkcs8-aes256.pem", ALG_CIPHER_AES256},
                                                         {"-pkcs8-des3.der", ALG_CIPHER_3DES}};
    for (const auto& [Suffix, Cipher] : Encrypted) {
      TPKCS8PrivateKey Key;
      ASSERT_EQ(Load(Key, Fixture(Name + Suffix), "test-pass"), 0) << Name << Suffix;
      EXPECT_EQ(Key.SymmetricAlgorithm(), Cipher);
      EXPECT_TRUE(Key.UseNewFeatures());
      EXPECT_EQ(Key.KeyMaterial(), Plain.KeyMaterial());
      EXPECT_EQ(Key.KeyAlgorithmParams(), Plain.KeyAlgorithmParams());
      TPKCS8PrivateKey Wrong;
      EXPECT_EQ(Load(Wrong, Fixture(Name + Suffix), "wrong-pass"), PKCS8_ERROR_INVALID_PASSWORD) << Name << Suffix;
    }
  }
  // The inner key of an RSA PKCS#8 key is the traditional PKCS#1 encoding.
  TPKCS8PrivateKey RSA;
  ASSERT_EQ(Load(RSA, Fixture("rsa-pkcs8.der"), ""), 0);
  const ByteArray Text = Fixture("rsa-plain.pem");
  ByteArray DER(Text.size());
  int32_t Size = static_cast<int32_t>(DER.size());
  std::string Header;
  ASSERT_EQ(PEMDecode(Text.data(), static_cast<int32_t>(Text.size()), DER.data(), "", Size, Header), 0);
  DER.resize(static_cast<size_t>(Size));
  EXPECT_EQ(RSA.KeyMaterial(), DER);
}

TEST(PKCS8Interop, SavedKeysLoadHereAndInOpenSSL) {
  TPKCS8PrivateKey Source;
  const ByteArray Plain = Fixture("rsa-pkcs8.der");
  ASSERT_EQ(Load(Source, Plain, ""), 0);
  EXPECT_EQ(Save(Source, "", false), Plain);
  const ByteArray PEM = Save(Source, "", true);
  EXPECT_EQ(platform::StringOf(PEM).rfind("-----BEGIN PRIVATE KEY-----\r\n", 0), 0u);

  const std::pair<int32_t, bool> Schemes[] = {
      {ALG_CIPHER_3DES, true}, {ALG_CIPHER_AES256, true}, {ALG_CIPHER_DES, false}, {ALG_CIPHER_RC4, false}};
  test::TTempDir Dir;
  for (const auto& [Cipher, V2] : Schemes) {
    Source.SetSymmetricAlgorithm(Cipher);
    Source.SetUseNewFeatures(V2);
    const ByteArray Saved = Save(Source, "s3cret", true);
    TPKCS8PrivateKey Back;
    ASSERT_EQ(Load(Back, Saved, "s3cret"), 0) << Cipher;
    EXPECT_EQ(Back.SymmetricAlgorithm(), Cipher);
    EXPECT_EQ(Back.KeyMaterial(), Source.KeyMaterial());
    // RC4 here and single DES in openssl's default provider are not read by openssl.
    if (Cipher == ALG_CIPHER_RC4 || Cipher == ALG_CIPHER_DES || !test::OpenSSLAvailable()) continue;
    const std::string In = Dir.Write("k.pem", Saved);
    ASSERT_TRUE(test::RunOpenSSL("pkey -in " + In + " -passin pass:s3cret -outform DER -out " + Dir.Path("k.der")))
        << Cipher;
    EXPECT_EQ(Dir.Read("k.der"), Source.KeyMaterial()) << Cipher;
  }
}

TEST(PKCS8, MalformedStructuresGiveCodes) {
  struct TCase {
    const char* Name;
    const char* Hex;
    int32_t Code;
  };
  // AlgorithmIdentifier rsaEncryption with NULL, and an OCTET STRING key.
  const TCase Cases[] = {
      {"not DER", "0102", PKCS8_ERROR_INVALID_ASN_DATA},
      {"truncated", "3010020100", PKCS8_ERROR_INVALID_ASN_DATA},
      {"not a sequence", "020100", PKCS8_ERROR_INVALID_FORMAT},
      {"two elements", "3006020100040100", PKCS8_ERROR_INVALID_FORMAT},
      {"version 1", "3015020101300d06092a864886f70d0101010500040100", PKCS8_ERROR_INVALID_VERSION},
      {"version not INTEGER", "3015040100300d06092a864886f70d0101010500040100", PKCS8_ERROR_INVALID_FORMAT},
      {"five elements", "301b020100300d06092a864886f70d0101010500040100040100040100", PKCS8_ERROR_INVALID_FORMAT},
      {"AlgorithmIdentifier without OID", "300b0201003003020100040100", PKCS8_ERROR_INVALID_ALGORITHM_IDENTIFIER},
      {"encrypted, unknown scheme", "3010300806042a03040505000404deadbeef", PKCS8_ERROR_UNSUPPORTED_ALGORITHM},
      {"encrypted, bad PBES1 params", "3017300f06092a864886f70d0105030402aabb0404deadbeef",
       PKCS8_ERROR_INVALID_PARAMETER},
      {"encrypted, data not OCTET STRING", "300b300606042a030405020101",
       PKCS8_ERROR_INVALID_FORMAT},
  };
  for (const auto& C : Cases) {
    const ByteArray Data = HexToBytes(C.Hex);
    // The container reports the encrypted form's verdict once the plain form failed.
    const bool Encrypted = std::string_view(C.Name).starts_with("encrypted");
    if (Encrypted) {
      TPKCS8PrivateKey Key;
      EXPECT_EQ(Load(Key, Data, "pw"), C.Code) << C.Name;
    } else {
      TPKCS8PrivateKeyInfo Info;
      EXPECT_EQ(Info.LoadFromBuffer(Data.data(), static_cast<int32_t>(Data.size())), C.Code) << C.Name;
    }
  }
  // A key under armour encrypted with another passphrase. Each encoding takes a fresh IV, so a
  // wrong passphrase passes the padding check one time in 256: enough encodings reach that case,
  // which must still be reported as a wrong passphrase.
  const ByteArray DER = Fixture("rsa-pkcs8.der");
  TPKCS8PrivateKey Key;
  for (int Encoding = 0; Encoding < 2000; ++Encoding) {
    int32_t Size = 0;
    PEMEncode(DER.data(), static_cast<int32_t>(DER.size()), nullptr, Size, "PRIVATE KEY", true, "pw");
    ByteArray Text(static_cast<size_t>(Size));
    ASSERT_TRUE(PEMEncode(DER.data(), static_cast<int32_t>(DER.size()), Text.data(), Size, "PRIVATE KEY", true, "pw"));
    ASSERT_EQ(Load(Key, Text, "other"), PEM_ERROR_INVALID_PASSPHRASE) << Encoding;
    ASSERT_EQ(Load(Key, Text, "pw"), 0) << Encoding;
  }

  TPKCS8PrivateKey Empty;
  int32_t Size = 0;
  EXPECT_EQ(Empty.SaveToBuffer(nullptr, Size, "", false), PKCS8_ERROR_UNSUPPORTED_ALGORITHM);
  EXPECT_THROW(RaisePKCS8Error(PKCS8_ERROR_INVALID_PASSWORD), EPKCS8Error);
  try {
    RaisePKCS8Error(7);
  } catch (const EPKCS8Error& E) {
    EXPECT_EQ(E.Message(), "PKCS8 error#7");
  }
}

// A 10-byte stream with a count near 2^31: refused without a buffer of that count.
TEST(PKCS8, StreamCountsBeyondTheStreamAreRefusedCheaply) {
  corvane::test::TReadLimitStream Info("0123456789"), Encrypted("0123456789"), Key("0123456789");
  EXPECT_EQ(TPKCS8PrivateKeyInfo().LoadFromStream(Info, INT32_MAX), PKCS8_ERROR_INVALID_FORMAT);
  EXPECT_EQ(TPKCS8EncryptedPrivateKeyInfo().LoadFromStream(Encrypted, INT32_MAX), PKCS8_ERROR_INVALID_FORMAT);
  EXPECT_EQ(TPKCS8PrivateKey().LoadFromStream(Key, "pw", INT32_MAX), PKCS8_ERROR_INVALID_FORMAT);
  for (const auto* Stream : {&Info, &Encrypted, &Key}) EXPECT_LE(Stream->LargestRead(), 10);

  const ByteArray DER = Fixture("rsa-pkcs8.der");
  corvane::test::TReadLimitStream Whole(platform::StringOf(DER));
  TPKCS8PrivateKey Loaded;
  EXPECT_EQ(Loaded.LoadFromStream(Whole, "", static_cast<int32_t>(DER.size())), 0);
}

TEST(PKCS8, EmptyParametersAreWrittenAsNull) {
  TPKCS8PrivateKey Key;
  Key.SetKeyAlgorithm(platform::StrToOID("1.2.840.113549.1.1.1"));
  Key.SetKeyMaterial(ByteArray{1, 2, 3});
  TPKCS8PrivateKey Back;
  ASSERT_EQ(Load(Back, Save(Key, "", false), ""), 0);
  EXPECT_EQ(Back.KeyAlgorithmParams(), (ByteArray{0x05, 0x00}));
}

}  // namespace
}  // namespace corvane::crypto
