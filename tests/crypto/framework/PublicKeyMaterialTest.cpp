// The public-key material base and facade base: PEM detection, provider resolution, key
// adoption, the base's refusals, and the default provider path.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/PublicKeyMaterial.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "tests/support/ReadLimitStream.h"

namespace corvane::crypto::test {
namespace {

TEST(PublicKeyMaterial, IsPEMData) {
  struct TCase {
    std::string Text;
    bool Expected;
  };
  const TCase Cases[] = {
      {"-----BEGIN", false}, {"-----BEGIN ", true},  {" \r\n\t-----BEGIN RSA", true}, {"-----begin RSA", false},
      {"", false},           {"  -----BEGI", false}, {"x-----BEGIN RSA", false},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(IsPEMData(Case.Text.data(), static_cast<int32_t>(Case.Text.size())), Case.Expected) << Case.Text;
  EXPECT_FALSE(IsPEMData(nullptr, 12));
}

TEST(PublicKeyMaterial, ProviderResolutionAndBaseRefusals) {
  TPublicKeyMaterial Bare(nullptr);
  EXPECT_EQ(Bare.CryptoProvider(), &PKProvider());
  EXPECT_EQ(Bare.CryptoProviderManager(), nullptr);
  EXPECT_FALSE(Bare.PublicKey());
  EXPECT_FALSE(Bare.SecretKey());
  EXPECT_FALSE(Bare.Exportable());
  EXPECT_FALSE(Bare.Valid());
  EXPECT_EQ(Bare.KeyHandle(), 0u);
  int32_t Size = 0;
  for (const auto& Call : std::initializer_list<std::function<void()>>{
           [&] { Bare.LoadPublic("x", 1); }, [&] { Bare.SaveSecret(nullptr, Size); }, [&] { Bare.Generate(512); },
           [&] { (void)Bare.Clone(); }, [&] { (void)Bare.SaveToXML(true); }})
    EXPECT_EQ(ErrorOf(Call), "Unsupported operation");

  TRSAKeyMaterial Managed(nullptr, nullptr);
  EXPECT_EQ(Managed.CryptoProviderManager(), &DefaultCryptoProviderManager());
  EXPECT_EQ(Managed.CryptoProvider(), &PKProvider());
}

TEST(PublicKeyMaterial, AssignCryptoKeyTakesACopy) {
  TRSAKeyMaterial Source(&PKProvider());
  Source.Generate(512);
  TRSAKeyMaterial Target(&PKProvider());
  Target.AssignCryptoKey(Source.Key());
  EXPECT_TRUE(Target.Equals(Source, false));
  EXPECT_NE(Target.Key(), Source.Key());
  EXPECT_TRUE(Source.Valid()) << "the caller's key stays usable";
}

// A count from the caller bounds the read but never sizes a buffer by itself.
TEST(PublicKeyMaterial, StreamLoadsTakeNoMoreThanTheStreamHolds) {
  const ByteArray Public = ReadFixture("rsa1024-pub.der"), Secret = ReadFixture("rsa1024.der");
  corvane::test::TReadLimitStream PublicStream(platform::StringOf(Public)), SecretStream(platform::StringOf(Secret));
  TRSAKeyMaterial Key(&PKProvider());
  Key.LoadPublic(PublicStream, INT32_MAX);
  EXPECT_TRUE(Key.PublicKey());
  Key.LoadSecret(SecretStream, INT32_MAX);
  EXPECT_TRUE(Key.SecretKey());
  EXPECT_EQ(PublicStream.LargestRead(), static_cast<int64_t>(Public.size()));
  EXPECT_EQ(SecretStream.LargestRead(), static_cast<int64_t>(Secret.size()));
}

// No provider and no manager anywhere: everything comes from the process-wide manager.
TEST(PublicKeyCrypto, DefaultProviderPathSignsAndVerifies) {
  TRSAKeyMaterial Key;
  Key.Generate(512);
  TRSAPublicKeyCrypto Crypto;
  Crypto.SetKeyMaterial(&Key);
  const ByteArray Message = Msg("default");
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Message, SignDetachedBytes(Crypto, Message)), pkvrSuccess);
  EXPECT_EQ(OpenContexts(), 0);
}

TEST(PublicKeyCrypto, BaseClassRefusesEverything) {
  TPublicKeyCrypto Base;
  int32_t Size = 0;
  platform::TMemoryStream In, Out;
  for (const auto& Call : std::initializer_list<std::function<void()>>{
           [&] { (void)Base.SupportsSigning(); }, [&] { Base.Encrypt("x", 1, nullptr, Size); },
           [&] { Base.SignDetached("x", 1, nullptr, Size); }, [&] { (void)Base.VerifyDetached("x", 1, "y", 1); },
           [&] { Base.Sign(In, Out, 0); }})
    EXPECT_EQ(ErrorOf(Call), "Unsupported operation");
  EXPECT_EQ(TPublicKeyCrypto::GetName(), "Empty");
}

TEST(PublicKeyCrypto, VerifySizeQueryReportsFailure) {
  // An attached verification is refused by RSA's estimate; the size rule itself is the
  // facade's: OutSize 0 answers pkvrFailure with the size.
  TRSAKeyMaterial Key(&PKProvider());
  Key.Generate(512);
  TRSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&Key);
  Crypto.SetCryptoType(rsapublickeycrypto::rsapktSSL3);
  int32_t Size = 0;
  EXPECT_EQ(Crypto.Verify("abc", 3, nullptr, Size), pkvrFailure);
  EXPECT_EQ(Size, 64);
}

}  // namespace
}  // namespace corvane::crypto::test
