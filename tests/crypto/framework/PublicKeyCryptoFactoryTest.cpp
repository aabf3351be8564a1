// The public-key factory: facades by identifier and OID, key material by algorithm and from
// key bytes.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/PublicKeyCryptoFactory.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto::test {
namespace {

TEST(PublicKeyCryptoFactoryTest, CreatesFacadesByIdAndOID) {
  TPublicKeyCryptoFactory Factory(&PKProvider());
  ASSERT_EQ(Factory.RegisteredClassCount(), 2);
  EXPECT_EQ(Factory.RegisteredClasses(0).Name, "RSA");
  EXPECT_EQ(Factory.RegisteredClasses(1).Name, "DSA");

  EXPECT_NE(dynamic_cast<TRSAPublicKeyCrypto*>(Factory.CreateInstance(ALG_SIG_SHA1_RSA).get()), nullptr);
  EXPECT_NE(dynamic_cast<TDSAPublicKeyCrypto*>(Factory.CreateInstance(ALG_PK_DSA).get()), nullptr);
  // The RSA facade is listed for 0x7401 but its constructor takes only scheme identifiers.
  EXPECT_EQ(ErrorOf([&] { Factory.CreateInstance(ALG_PK_RSA); }), "Unsupported algorithm: 29697");
  EXPECT_NE(dynamic_cast<TRSAPublicKeyCrypto*>(Factory.CreateInstance(PublicKeyAlgorithmIdToOID(ALG_PK_RSA)).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TDSAPublicKeyCrypto*>(Factory.CreateInstance(PublicKeyAlgorithmIdToOID(ALG_PK_DSA)).get()),
            nullptr);
  EXPECT_TRUE(Factory.IsAlgorithmSupported(ALG_PK_RSA));
  EXPECT_FALSE(Factory.IsAlgorithmSupported(ALG_UNKNOWN));
  EXPECT_EQ(Factory.CreateInstance(ALG_UNKNOWN), nullptr);
  const ByteArray Unknown = {0x2A, 0x03};
  EXPECT_FALSE(Factory.IsAlgorithmSupported(Unknown));
  EXPECT_EQ(Factory.CreateInstance(Unknown), nullptr);

  // Registration order decides between classes that both accept an identifier.
  int Made = 0;
  TPublicKeyCryptoClass Greedy = PublicKeyCryptoClassOf<TDSAPublicKeyCrypto>();
  Greedy.IsAlgorithmSupportedAlg = [](int32_t) { return true; };
  Greedy.CreateAlg = [&](int32_t, TCustomCryptoProviderManager*, TCustomCryptoProvider* Provider) {
    ++Made;
    return std::unique_ptr<TPublicKeyCrypto>(std::make_unique<TDSAPublicKeyCrypto>(Provider));
  };
  Factory.RegisterClass(Greedy);
  EXPECT_NE(dynamic_cast<TRSAPublicKeyCrypto*>(Factory.CreateInstance(ALG_SIG_SHA1_RSA).get()), nullptr);
  EXPECT_NE(Factory.CreateInstance(0x7403), nullptr);
  EXPECT_EQ(Made, 1);
}

TEST(PublicKeyCryptoFactoryTest, CreatesKeyMaterial) {
  TPublicKeyCryptoFactory Factory(&PKProvider());
  EXPECT_NE(dynamic_cast<TRSAKeyMaterial*>(Factory.CreateKeyInstance(ALG_SIG_SHA1_RSA).get()), nullptr);
  EXPECT_NE(dynamic_cast<TRSAKeyMaterial*>(Factory.CreateKeyInstance(ALG_PK_RSA).get()), nullptr);
  EXPECT_NE(dynamic_cast<TDSAKeyMaterial*>(Factory.CreateKeyInstance(ALG_PK_DSA).get()), nullptr);
  EXPECT_EQ(Factory.CreateKeyInstance(ALG_UNKNOWN), nullptr);

  const auto FromBytes = [&](const ByteArray& Data) {
    return Factory.CreateKeyInstance(Data.data(), static_cast<int32_t>(Data.size()), "");
  };
  const auto Rsa = FromBytes(ReadFixture("rsa1024.der"));
  ASSERT_NE(dynamic_cast<TRSAKeyMaterial*>(Rsa.get()), nullptr);
  EXPECT_TRUE(Rsa->SecretKey());
  const auto RsaPublic = FromBytes(ReadFixture("rsa1024-pub.der"));
  ASSERT_NE(dynamic_cast<TRSAKeyMaterial*>(RsaPublic.get()), nullptr);
  EXPECT_FALSE(RsaPublic->SecretKey());
  // A bare INTEGER (a DSA public value) is what only DSA material loads.
  TDSAKeyMaterial DsaKey(&PKProvider());
  const ByteArray DsaDer = ReadFixture("dsa1024.der");
  DsaKey.LoadSecret(DsaDer.data(), static_cast<int32_t>(DsaDer.size()));
  const auto Dsa = FromBytes(SavedPublic(DsaKey));
  ASSERT_NE(dynamic_cast<TDSAKeyMaterial*>(Dsa.get()), nullptr);
  EXPECT_FALSE(Dsa->SecretKey());
  EXPECT_EQ(FromBytes(ByteArray{0x30, 0x03, 0x01, 0x02}), nullptr);
  EXPECT_EQ(FromBytes(ByteArray()), nullptr);

  const ByteArray Der = ReadFixture("rsa1024.der");
  platform::TMemoryStream Stream;
  Stream.Write(Der.data(), static_cast<int64_t>(Der.size()));
  Stream.SetPosition(0);
  EXPECT_NE(dynamic_cast<TRSAKeyMaterial*>(Factory.CreateKeyInstance(Stream, "", 0).get()), nullptr);
}

TEST(PublicKeyCryptoFactoryTest, CreatesKeyMaterialFromEncryptedPEM) {
  TPublicKeyCryptoFactory Factory(&PKProvider());
  const auto FromFixture = [&](const std::string& Name, const std::string& Password) {
    const ByteArray Data = ReadFixture("../pem/" + Name);
    return Factory.CreateKeyInstance(Data.data(), static_cast<int32_t>(Data.size()), Password);
  };
  const auto Rsa = FromFixture("rsa-des3.pem", "test-pass");
  ASSERT_NE(dynamic_cast<TRSAKeyMaterial*>(Rsa.get()), nullptr);
  EXPECT_TRUE(Rsa->SecretKey());
  EXPECT_EQ(FromFixture("rsa-des3.pem", "wrong-pass"), nullptr);
}

}  // namespace
}  // namespace corvane::crypto::test
