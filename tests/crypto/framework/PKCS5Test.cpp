// PKCS#5: PBKDF2 against RFC 6070, parameter reading and writing, round trips, bounds.
#include <gtest/gtest.h>

#include "crypto/framework/encodings/PKCS5.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::HexToBytes;

TEST(PKCS5, PBKDF2MatchesRFC6070) {
  struct TCase {
    std::string Password, Salt;
    int32_t Iterations, Length;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& C : Cases) {
    TPKCS5PBE PBE(ALG_CIPHER_AES128, ALG_HASH_SHA256, true);
    PBE.SetSalt(platform::BytesOf(C.Salt));
    PBE.SetIterationCount(C.Iterations);
    EXPECT_EQ(PBE.DeriveKey(C.Password, C.Length * 8), HexToBytes(C.Expected)) << C.Iterations;
  }
}

TEST(PKCS5, NewObjectWritesStandardParameters) {
  TPKCS5PBE PBE(ALG_CIPHER_AES256, 0, true);
  EXPECT_EQ(PBE.Version(), p5v2);
  EXPECT_EQ(platform::OIDToStr(PBE.EncryptionAlgorithmOID()), "1.2.840.113549.1.5.13");
  EXPECT_EQ(PBE.IterationCount(), 2048);
  ASSERT_EQ(PBE.Salt().size(), 8u);
  // A reader gets back the same scheme, salt and count.
  TPKCS5PBE Read(PBE.EncryptionAlgorithmOID(), PBE.EncryptionAlgorithmParams());
  EXPECT_EQ(Read.Algorithm(), ALG_CIPHER_AES256);
  EXPECT_EQ(Read.Salt(), PBE.Salt());
  EXPECT_EQ(Read.IterationCount(), 2048);

  TPKCS5PBE V1(ALG_CIPHER_RC2, 0, false);
  EXPECT_EQ(platform::OIDToStr(V1.EncryptionAlgorithmOID()), "1.2.840.113549.1.5.11");
  EXPECT_EQ(V1.EncryptionAlgorithmParams().size(), 2u + 10u + 4u);
}

TEST(PKCS5, RefusesUnsupportedChoices) {
  try {
    TPKCS5PBE(ALG_CIPHER_AES128, 0, false);
    FAIL();
  } catch (const EPKCS5UnsupportedError& E) {
    EXPECT_EQ(E.Message(), "Unsupported algorithm: 28677");
  }
  EXPECT_THROW(TPKCS5PBE(ALG_CIPHER_BLOWFISH, 0, true), EPKCS5UnsupportedError);
}

TEST(PKCS5, EveryCipherRoundTrips) {
  const std::pair<int32_t, bool> Choices[] = {
      {ALG_CIPHER_DES, false}, {ALG_CIPHER_RC2, false},    {ALG_CIPHER_DES, true},     {ALG_CIPHER_3DES, true},
      {ALG_CIPHER_RC2, true},  {ALG_CIPHER_AES128, true}, {ALG_CIPHER_AES192, true}, {ALG_CIPHER_AES256, true}};
  const ByteArray Plain = platform::BytesOf("attack at dawn, bring snacks");
  for (const auto& [Alg, V2] : Choices) {
    TPKCS5PBE Enc(Alg, ALG_HASH_SHA1, V2);
    int32_t Size = 0;
    Enc.Encrypt(Plain.data(), static_cast<int32_t>(Plain.size()), nullptr, Size, "pw");
    EXPECT_EQ(Size, static_cast<int32_t>(Plain.size()) + 32);
    ByteArray Cipher(static_cast<size_t>(Size));
    Enc.Encrypt(Plain.data(), static_cast<int32_t>(Plain.size()), Cipher.data(), Size, "pw");
    Cipher.resize(static_cast<size_t>(Size));
    TPKCS5PBE Dec(Enc.EncryptionAlgorithmOID(), Enc.EncryptionAlgorithmParams());
    ByteArray Out(Cipher.size());
    int32_t OutSize = static_cast<int32_t>(Out.size());
    Dec.Decrypt(Cipher.data(), Size, Out.data(), OutSize, "pw");
    Out.resize(static_cast<size_t>(OutSize));
    EXPECT_EQ(Out, Plain) << Alg << V2;
  }
}

TEST(PKCS5, BadParametersAreCleanErrors) {
  const ByteArray PBES1 = platform::StrToOID("1.2.840.113549.1.5.3");
  const ByteArray PBES2 = platform::StrToOID("1.2.840.113549.1.5.13");
  struct TCase {
    const char* Name;
    ByteArray OID;
    const char* Params;
  };
  const TCase Cases[] = {
      {"empty", PBES1, ""},
      {"16-byte salt", PBES1, "3014041000112233445566778899aabbccddeeff02010a"},
      {"count 0", PBES1, "300c04080011223344556677020100"},
      {"count above bound", PBES1, "3010040800112233445566770204 7fffffff"},
      {"trailing element", PBES1, "300f0408001122334455667702010a0500"},
      {"truncated", PBES1, "300c0408001122"},
      {"PBES2 one element", PBES2, "30023000"},
      {"PBES2 huge count", PBES2,
       "303e301d06092a864886f70d01050c30100408000000000000000002047fffffff301d0609608648016503040102041000000000000000000000000000000000"},
      {"RC2 effective bits 2000", PBES2,
       "3038301a06092a864886f70d01050c300d04080000000000000000020108301a06082a864886f70d0302300e020207d004080000000000000000"},
  };
  for (const auto& C : Cases) {
    std::string Hex = C.Params;
    std::erase(Hex, ' ');
    EXPECT_THROW(TPKCS5PBE(C.OID, HexToBytes(Hex)), EPKCS5Error) << C.Name;
  }
  EXPECT_THROW(TPKCS5PBE(platform::StrToOID("1.2.3.4"), ByteArray{}), EPKCS5UnsupportedError);
}

TEST(PKCS5, DigestTooShortAndZeroIterations) {
  TPKCS5PBE MD5DES(platform::StrToOID("1.2.840.113549.1.5.3"), HexToBytes("300d04080001020304050607020101"));
  EXPECT_THROW(MD5DES.DeriveKey("x", 136), EPKCS5InternalError);
  EXPECT_EQ(MD5DES.DeriveKey("x", 128).size(), 16u);
  MD5DES.SetIterationCount(0);
  EXPECT_THROW(MD5DES.DeriveKey("x", 64), EPKCS5InvalidParameterError);
  TPKCS5PBE V2(ALG_CIPHER_AES128, 0, true);
  EXPECT_EQ(V2.DeriveKey("x", 1).size(), 1u);
  EXPECT_EQ(V2.DeriveKey("x", 129).size(), 17u);
  V2.SetIterationCount(0);
  EXPECT_THROW(V2.DeriveKey("x", 64), EPKCS5InvalidParameterError);
}

TEST(PKCS5, SymmetricKeyMaterialDerivesFromPasswords) {
  const auto Derive = [](auto... Args) {
    TSymmetricKeyMaterial Key;
    Key.DeriveKey(Args...);
    return Key.Key();
  };
  const auto Plain = Derive(128, std::string("password"));
  EXPECT_EQ(Plain.size(), 16u);
  EXPECT_EQ(Plain, Derive(128, std::string("password")));
  // Salt "salt" with 2 iterations is the RFC 6070 vector.
  EXPECT_EQ(Derive(160, std::string("password"), platform::BytesOf("salt"), 2),
            HexToBytes("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"));
  EXPECT_NE(Derive(128, std::string("password"), std::string("salt")), Plain);
  EXPECT_NE(Derive(128, std::string("password"), ByteArray{}, 1), Plain);
  EXPECT_THROW(Derive(128, std::string("password"), ByteArray{}, 0), EPKCS5InvalidParameterError);
}

}  // namespace
}  // namespace corvane::crypto
