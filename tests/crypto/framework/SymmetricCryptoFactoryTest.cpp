// The cipher factory and the facade's algorithm classes.
#include <gtest/gtest.h>

#include "SymmetricFacadeSupport.h"
#include "TestProviders.h"
#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "platform/OID.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::ByteArray;

TCustomCryptoProvider& BuiltIn() { return *DefaultCryptoProviderManager().DefaultCryptoProvider(); }

TEST(SymmetricCryptoFactory, CreatesByIdOnTheManagersProvider) {
  TSymmetricCryptoFactory Factory;
  const auto RC4 = Factory.CreateInstance(ALG_CIPHER_RC4, FMode::cmDefault);
  const auto* AsRC4 = dynamic_cast<const TRC4SymmetricCrypto*>(RC4.get());
  ASSERT_NE(AsRC4, nullptr);
  EXPECT_EQ(AsRC4->SkipKeystreamBytes(), 0);
  EXPECT_EQ(RC4->Padding(), FPad::cpPKCS5);
  EXPECT_EQ(RC4->TagSize(), 0);  // made with a manager
  EXPECT_EQ(RC4->CryptoProvider(), &BuiltIn());
  EXPECT_EQ(RC4->CryptoProviderManager(), &DefaultCryptoProviderManager());

  const auto AES = Factory.CreateInstance(ALG_CIPHER_AES128, FMode::cmCTR);
  ASSERT_TRUE(AES);
  EXPECT_EQ(typeid(*AES), typeid(TSymmetricCrypto));
  EXPECT_EQ(AES->AlgID(), 0x7005);
  EXPECT_EQ(AES->Mode(), FMode::cmCTR);

  // No provider at all: the manager's refusal passes.
  EXPECT_THROW(Factory.CreateInstance(0x7099, FMode::cmCBC), ECryptoProviderManagerError);
  EXPECT_THROW(Factory.CreateInstance(platform::StrToOID("1.2.3.4"), FMode::cmCBC), ECryptoProviderManagerError);
  EXPECT_TRUE(Factory.IsAlgorithmSupported(ALG_CIPHER_SERPENT));
  EXPECT_FALSE(Factory.IsAlgorithmSupported(0x7099));
  int32_t KeyLen = 0, BlockLen = 0;
  EXPECT_TRUE(Factory.GetDefaultKeyAndBlockLengths(ALG_CIPHER_AES256, KeyLen, BlockLen));
  int32_t ProviderKeyLen = 0, ProviderBlockLen = 0;
  TSymmetricCrypto::GetDefaultKeyAndBlockLengths(ALG_CIPHER_AES256, ProviderKeyLen, ProviderBlockLen, &BuiltIn());
  EXPECT_EQ(KeyLen, ProviderKeyLen);
  EXPECT_EQ(BlockLen, 16);
}

// By OID the object keeps only the factory's own provider and chooses at each call.
TEST(SymmetricCryptoFactory, CreatesByOID) {
  TSymmetricCryptoFactory Factory;
  const auto RC4 = Factory.CreateInstance(AlgorithmIdToOID(ALG_CIPHER_RC4), FMode::cmDefault);
  ASSERT_NE(dynamic_cast<TRC4SymmetricCrypto*>(RC4.get()), nullptr);
  EXPECT_EQ(RC4->AlgID(), ALG_UNKNOWN);
  EXPECT_EQ(RC4->CryptoProvider(), nullptr);
  EXPECT_EQ(RC4->CryptoProviderManager(), nullptr);
  EXPECT_EQ(RC4->TagSize(), 16);

  // It works like the id form: RC4 with skipped keystream gives the engine's known answer.
  const auto& Known = RC4SkipKnownAnswer;
  auto Key = MakeKeyMaterial(platform::HexToBytes(Known.Key));
  RC4->SetKeyMaterial(Key.get());
  static_cast<TRC4SymmetricCrypto&>(*RC4).SetSkipKeystreamBytes(1536);
  EXPECT_EQ(platform::BytesToHex(RunOneShot(*RC4, true, platform::HexToBytes(Known.Plain))), Known.Cipher);

  const auto TripleDES = Factory.CreateInstance(platform::StrToOID("1.2.840.113549.3.7"), FMode::cmCBC);
  ASSERT_TRUE(TripleDES);
  EXPECT_EQ(typeid(*TripleDES), typeid(TSymmetricCrypto));
  EXPECT_EQ(TripleDES->BlockSize(), 8);
}

// A factory with its own provider asks only that one: a refusal is a null result.
TEST(SymmetricCryptoFactory, OwnProviderThatSupportsNothing) {
  test::TSupportProvider Nothing;
  TSymmetricCryptoFactory Factory;
  Factory.SetCryptoProvider(&Nothing);
  EXPECT_EQ(Factory.CreateInstance(ALG_CIPHER_AES128, FMode::cmCBC), nullptr);
  EXPECT_EQ(Factory.CreateInstance(platform::StrToOID("2.16.840.1.101.3.4.1.2"), FMode::cmCBC), nullptr);
  EXPECT_FALSE(Factory.IsAlgorithmSupported(ALG_CIPHER_AES128));

  Factory.SetCryptoProvider(&BuiltIn());
  const auto AES = Factory.CreateInstance(ALG_CIPHER_AES128, FMode::cmCBC);
  ASSERT_TRUE(AES);
  EXPECT_EQ(AES->CryptoProviderManager(), nullptr);
}

// The mode-only constructors fix the class's algorithm; the id forms take the id given.
TEST(SymmetricCryptoFactory, AlgorithmClasses) {
  TCustomCryptoProvider& Provider = BuiltIn();
  T3DESSymmetricCrypto TripleDES(FMode::cmDefault, &Provider);
  EXPECT_EQ(TripleDES.AlgID(), 0x7003);
  EXPECT_EQ(TripleDES.Mode(), FMode::cmCBC);
  TRC4SymmetricCrypto RC4(FMode::cmCBC, &Provider);
  EXPECT_EQ(RC4.AlgID(), ALG_CIPHER_RC4);
  EXPECT_EQ(RC4.Mode(), FMode::cmDefault);
  TRC2SymmetricCrypto RC2(FMode::cmECB, nullptr, &Provider);
  EXPECT_EQ(RC2.AlgID(), ALG_CIPHER_RC2);
  EXPECT_EQ(RC2.Mode(), FMode::cmECB);
  TAESSymmetricCrypto AES128(FMode::cmCTR);
  EXPECT_EQ(AES128.AlgID(), ALG_CIPHER_AES128);
  EXPECT_EQ(AES128.KeySize(), 16);

  // An AES object made with the AES-256 id is AES-256: the engine table's known answer.
  const auto& C = CipherKnownAnswers()[5];
  ASSERT_EQ(C.Alg, ALG_CIPHER_AES256);
  TAESSymmetricCrypto AES256(ALG_CIPHER_AES256, FMode::cmCBC);
  EXPECT_EQ(AES256.KeySize(), 32);
  auto Key = MakeKeyMaterial(platform::HexToBytes(C.Key), platform::HexToBytes(C.IV));
  AES256.SetKeyMaterial(Key.get());
  AES256.SetPadding(FPad::cpNone);
  ExpectEveryForm(AES256, true, platform::HexToBytes(C.Plain), C.CBC, {17});
  EXPECT_EQ(MessageOf<FacadeError>([] { TAESSymmetricCrypto(0x7099, FMode::cmCBC); }), "Unsupported algorithm 28825");
}

}  // namespace
}  // namespace corvane::crypto
