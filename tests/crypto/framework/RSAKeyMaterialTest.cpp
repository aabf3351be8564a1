// RSA key material in PEM and PKCS#8: openssl's key files in every protection, keys written
// here read by openssl, the PKCS#8 store format kept across a load and save, RSA-PSS and
// RSA-OAEP keys, and the savers' size rule with PEM output.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto::test {
namespace {

ByteArray Fixture(const std::string& Name) { return ReadFixture("../pem/" + Name); }

void Load(TRSAKeyMaterial& Key, const ByteArray& Data, const std::string& Passphrase) {
  Key.SetPassphrase(Passphrase);
  Key.LoadSecret(Data.data(), static_cast<int32_t>(Data.size()));
}

TEST(RSAKeyMaterial, LoadsOpenSSLKeyFilesInEveryProtection) {
  TRSAKeyMaterial Plain(&PKProvider());
  Load(Plain, Fixture("rsa-plain.pem"), "");
  ASSERT_TRUE(Plain.Valid());
  struct TCase {
    std::string Name;
    bool Encrypted;
    TKeyStoreFormat Store;
  };
  const TCase Cases[] = {
      {"rsa-des3.pem", true, ksfRaw},          {"rsa-aes128.pem", true, ksfRaw},
      {"rsa-aes256.pem", true, ksfRaw},        {"rsa-pkcs8.der", false, ksfPKCS8},
      {"rsa-pkcs8-des3.der", true, ksfPKCS8},  {"rsa-pkcs8-aes256.pem", true, ksfPKCS8},
  };
  for (const TCase& Case : Cases) {
    TRSAKeyMaterial Key(&PKProvider());
    Load(Key, Fixture(Case.Name), "test-pass");
    EXPECT_EQ(Key.PublicModulus(), Plain.PublicModulus()) << Case.Name;
    EXPECT_EQ(Key.PrivateExponent(), Plain.PrivateExponent()) << Case.Name;
    EXPECT_EQ(Key.StoreFormat(), Case.Store) << Case.Name;
    EXPECT_EQ(Key.KeyFormat(), TRSAKeyFormat::rsaPKCS1) << Case.Name;
    if (Case.Encrypted) {
      EXPECT_EQ(ErrorOf([&] { Load(Key, Fixture(Case.Name), "wrong-pass"); }), "Invalid passphrase") << Case.Name;
    }
  }

  const std::string Garbage = "-----BEGIN RSA PRIVATE KEY-----\r\n*not base64*\r\n-----END RSA PRIVATE KEY-----\r\n";
  TRSAKeyMaterial Key(&PKProvider());
  EXPECT_EQ(ErrorOf([&] { Key.LoadSecret(Garbage.data(), static_cast<int32_t>(Garbage.size())); }),
            "Invalid PEM data");
  EXPECT_EQ(ErrorOf([&] { Key.LoadPublic(Garbage.data(), static_cast<int32_t>(Garbage.size())); }),
            "Invalid PEM data");
  // The public loader reports a wrong passphrase like any other PEM failure.
  const ByteArray Encrypted = Fixture("rsa-des3.pem");
  Key.SetPassphrase("wrong-pass");
  EXPECT_EQ(ErrorOf([&] { Key.LoadPublic(Encrypted.data(), static_cast<int32_t>(Encrypted.size())); }),
            "Invalid PEM data");
  // A PKCS#8 key of another algorithm.
  EXPECT_EQ(ErrorOf([&] { Load(Key, Fixture("dsa-pkcs8.der"), ""); }), "Unsupported algorithm: 1.2.840.10040.4.1");
}

TEST(RSAKeyMaterialInterop, PEMWrittenHereLoadsInOpenSSL) {
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  TRSAKeyMaterial Key(&PKProvider());
  Load(Key, Fixture("rsa-plain.pem"), "");
  const ByteArray PKCS1 = SavedSecret(Key), SPKI = SavedPublic(Key);
  Key.SetPEMEncode(true);
  Key.SetPassphrase("s3cret");
  const ByteArray Text = SavedSecret(Key);
  ASSERT_EQ(platform::StringOf(ByteArray(Text.begin(), Text.begin() + 31)), "-----BEGIN RSA PRIVATE KEY-----");
  EXPECT_NE(platform::StringOf(Text).find("DEK-Info: DES-EDE3-CBC,"), std::string::npos);
  ASSERT_TRUE(RunOpenSSL("pkey -in " + Dir.Write("key.pem", Text) +
                         " -passin pass:s3cret -traditional -outform DER -out " + Dir.Path("key.der")));
  EXPECT_EQ(Dir.Read("key.der"), PKCS1);
  ASSERT_TRUE(RunOpenSSL("pkey -pubin -in " + Dir.Write("pub.pem", SavedPublic(Key)) + " -outform DER -out " +
                         Dir.Path("pub.der")));
  EXPECT_EQ(Dir.Read("pub.der"), SPKI);
}

TEST(RSAKeyMaterialInterop, PKCS8KeysAreSavedAsPKCS8) {
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  const ByteArray PlainPKCS8 = Fixture("rsa-pkcs8.der");
  TRSAKeyMaterial Key(&PKProvider());
  Load(Key, PlainPKCS8, "");
  EXPECT_EQ(SavedSecret(Key), PlainPKCS8);

  Load(Key, Fixture("rsa-pkcs8-des3.der"), "test-pass");
  const ByteArray Encrypted = SavedSecret(Key);
  TPKCS8PrivateKey Container;
  ASSERT_EQ(Container.LoadFromBuffer(Encrypted.data(), static_cast<int32_t>(Encrypted.size()), "test-pass"), 0);
  EXPECT_EQ(Container.SymmetricAlgorithm(), ALG_CIPHER_3DES);
  EXPECT_TRUE(Container.UseNewFeatures());
  ASSERT_TRUE(RunOpenSSL("pkey -inform DER -in " + Dir.Write("key.der", Encrypted) +
                         " -passin pass:test-pass -traditional -outform DER -out " + Dir.Path("plain.der")));
  EXPECT_EQ(Dir.Read("plain.der"), Container.KeyMaterial());

  // PEM output keeps its label whatever the inner form, and reads back here as PKCS#8.
  Key.SetPEMEncode(true);
  const ByteArray Text = SavedSecret(Key);
  EXPECT_EQ(platform::StringOf(ByteArray(Text.begin(), Text.begin() + 31)), "-----BEGIN RSA PRIVATE KEY-----");
  TRSAKeyMaterial Back(&PKProvider());
  Load(Back, Text, "test-pass");
  EXPECT_EQ(Back.StoreFormat(), ksfPKCS8);
  EXPECT_TRUE(Back.Equals(Key, false));
}

TEST(RSAKeyMaterial, PSSKeyKeepsItsParameters) {
  const ByteArray PSS = Fixture("rsa-pss-pkcs8.der");
  TRSAKeyMaterial Key(&PKProvider());
  Load(Key, PSS, "");
  EXPECT_TRUE(Key.Valid());
  EXPECT_EQ(Key.KeyFormat(), TRSAKeyFormat::rsaPSS);
  EXPECT_EQ(Key.StoreFormat(), ksfPKCS8);
  EXPECT_EQ(Key.HashAlgorithm(), ALG_HASH_SHA256);
  EXPECT_EQ(Key.SaltSize(), 32);
  // The key goes back out with id-RSASSA-PSS and [0] SHA-256, [1] MGF1-SHA-256, [2] 32,
  // byte for byte as openssl wrote it.
  EXPECT_EQ(SavedSecret(Key), PSS);
  Key.SetPEMEncode(true);
  const ByteArray Text = SavedSecret(Key);
  EXPECT_EQ(platform::StringOf(ByteArray(Text.begin(), Text.begin() + 31)), "-----BEGIN RSA PRIVATE KEY-----");
  TRSAKeyMaterial Back(&PKProvider());
  Load(Back, Text, "");
  EXPECT_EQ(Back.KeyFormat(), TRSAKeyFormat::rsaPSS);
  EXPECT_EQ(SavedSecret(Back), PSS);
}

TEST(RSAKeyMaterial, OAEPSettingsTravelInPKCS8) {
  TRSAKeyMaterial Key(&PKProvider());
  Load(Key, Fixture("rsa-plain.pem"), "");
  Key.SetKeyFormat(TRSAKeyFormat::rsaOAEP);
  Key.SetHashAlgorithm(ALG_HASH_SHA256);
  Key.SetStrLabel("label");
  Key.SetStoreFormat(ksfPKCS8);
  Key.SetPEMEncode(true);
  Key.SetPassphrase("s3cret");
  TRSAKeyMaterial Back(&PKProvider());
  Load(Back, SavedSecret(Key), "s3cret");
  EXPECT_EQ(Back.KeyFormat(), TRSAKeyFormat::rsaOAEP);
  EXPECT_EQ(Back.StoreFormat(), ksfPKCS8);
  EXPECT_EQ(Back.HashAlgorithm(), ALG_HASH_SHA256);
  EXPECT_EQ(Back.StrLabel(), "label");
  EXPECT_EQ(Back.PrivateExponent(), Key.PrivateExponent());
}

TEST(RSAKeyMaterial, PEMOutputFollowsTheSizeRule) {
  TRSAKeyMaterial Key(&PKProvider());
  Load(Key, Fixture("rsa-plain.pem"), "");
  Key.SetPEMEncode(true);
  Key.SetPassphrase("s3cret");
  ExpectSizeRule([&](void* Buffer, int32_t& Size) { Key.SavePublic(Buffer, Size); });
  ExpectSizeRule([&](void* Buffer, int32_t& Size) { Key.SaveSecret(Buffer, Size); });
}

}  // namespace
}  // namespace corvane::crypto::test
