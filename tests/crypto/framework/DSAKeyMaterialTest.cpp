// DSA key material in PEM and PKCS#8: openssl's key files, keys written here read by openssl,
// the PKCS#8 store format on save, and the saver's size rule with PEM output.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"

namespace corvane::crypto::test {
namespace {

ByteArray Fixture(const std::string& Name) { return ReadFixture("../pem/" + Name); }

void Load(TDSAKeyMaterial& Key, const ByteArray& Data, const std::string& Passphrase) {
  Key.SetPassphrase(Passphrase);
  Key.LoadSecret(Data.data(), static_cast<int32_t>(Data.size()));
}

TEST(DSAKeyMaterial, LoadsOpenSSLKeyFiles) {
  TDSAKeyMaterial Plain(&PKProvider());
  Load(Plain, Fixture("dsa-plain.pem"), "");
  ASSERT_TRUE(Plain.Valid());
  for (const std::string Name : {"dsa-des3.pem", "dsa-aes128.pem", "dsa-aes256.pem", "dsa-pkcs8.der"}) {
    TDSAKeyMaterial Key(&PKProvider());
    Load(Key, Fixture(Name), "test-pass");
    EXPECT_TRUE(Key.Equals(Plain, false)) << Name;
    EXPECT_EQ(Key.X(), Plain.X()) << Name;
    EXPECT_EQ(Key.Y(), Plain.Y()) << Name;
    EXPECT_EQ(Key.StoreFormat(), ksfRaw) << Name;
    if (Name != "dsa-pkcs8.der") {
      EXPECT_EQ(ErrorOf([&] { Load(Key, Fixture(Name), "wrong-pass"); }), "Invalid passphrase") << Name;
    }
  }
  // No PKCS#8 container is opened for DSA: only the key object's plain PrivateKeyInfo loads.
  for (const std::string Name : {"dsa-pkcs8-des3.der", "dsa-pkcs8-aes256.pem"}) {
    TDSAKeyMaterial Key(&PKProvider());
    EXPECT_EQ(ErrorOf([&] { Load(Key, Fixture(Name), "test-pass"); }), "Invalid secret key") << Name;
  }
  const std::string Garbage = "-----BEGIN DSA PRIVATE KEY-----\r\n*not base64*\r\n-----END DSA PRIVATE KEY-----\r\n";
  TDSAKeyMaterial Key(&PKProvider());
  EXPECT_EQ(ErrorOf([&] { Key.LoadSecret(Garbage.data(), static_cast<int32_t>(Garbage.size())); }),
            "Invalid PEM data");
}

TEST(DSAKeyMaterialInterop, PEMAndPKCS8WrittenHereLoadInOpenSSL) {
  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  TDSAKeyMaterial Key(&PKProvider());
  Load(Key, Fixture("dsa-plain.pem"), "");
  const ByteArray Raw = SavedSecret(Key);
  Key.SetPEMEncode(true);
  Key.SetPassphrase("s3cret");
  const ByteArray Text = SavedSecret(Key);
  ASSERT_EQ(platform::StringOf(ByteArray(Text.begin(), Text.begin() + 31)), "-----BEGIN DSA PRIVATE KEY-----");
  ASSERT_TRUE(RunOpenSSL("pkey -in " + Dir.Write("key.pem", Text) +
                         " -passin pass:s3cret -traditional -outform DER -out " + Dir.Path("key.der")));
  EXPECT_EQ(Dir.Read("key.der"), Raw);
  TDSAKeyMaterial Back(&PKProvider());
  Load(Back, Text, "s3cret");
  EXPECT_TRUE(Back.Equals(Key, false));

  // PKCS#8: plain it is what openssl writes; encrypted openssl opens it.
  Key.SetStoreFormat(ksfPKCS8);
  Key.SetPEMEncode(false);
  Key.SetPassphrase("");
  EXPECT_EQ(SavedSecret(Key), Fixture("dsa-pkcs8.der"));
  Key.SetPassphrase("s3cret");
  ASSERT_TRUE(RunOpenSSL("pkey -inform DER -in " + Dir.Write("key8.der", SavedSecret(Key)) +
                         " -passin pass:s3cret -traditional -outform DER -out " + Dir.Path("key8-plain.der")));
  EXPECT_EQ(Dir.Read("key8-plain.der"), Raw);

  // A public-only key has nothing to put in a PrivateKeyInfo.
  TDSAKeyMaterial Public(&PKProvider());
  const ByteArray P = Key.P(), Q = Key.Q(), G = Key.G(), Y = Key.Y();
  const auto Len = [](const ByteArray& Value) { return static_cast<int32_t>(Value.size()); };
  Public.ImportPublicKey(P.data(), Len(P), Q.data(), Len(Q), G.data(), Len(G), Y.data(), Len(Y));
  ASSERT_TRUE(Public.PublicKey());
  Public.SetStoreFormat(ksfPKCS8);
  int32_t Size = 0;
  Public.SaveSecret(nullptr, Size);
  EXPECT_EQ(Size, 0);
}

TEST(DSAKeyMaterial, PEMOutputFollowsTheSizeRule) {
  TDSAKeyMaterial Key(&PKProvider());
  Load(Key, Fixture("dsa-plain.pem"), "");
  Key.SetPEMEncode(true);
  Key.SetPassphrase("s3cret");
  ExpectSizeRule([&](void* Buffer, int32_t& Size) { Key.SaveSecret(Buffer, Size); });
}

}  // namespace
}  // namespace corvane::crypto::test
