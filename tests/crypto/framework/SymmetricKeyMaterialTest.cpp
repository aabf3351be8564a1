// Symmetric key material on the process-wide manager's provider: the stored form, its
// stream reading, random keys and IVs, and key ownership.
#include <gtest/gtest.h>

#include "SymmetricFacadeSupport.h"
#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "crypto/primitives/SHA.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::ByteArray;

ByteArray Saved(TSymmetricKeyMaterial& Key) {
  platform::TMemoryStream Stream;
  Key.Save(Stream);
  return Stream.Bytes();
}

// The stored form: id, key length, key, IV length, IV (big-endian lengths), SHA-256 of all
// that; it restores key, IV and algorithm, with and without an IV.
TEST(SymmetricKeyMaterial, StoredFormRoundTrip) {
  for (const ByteArray& IV : {ByteArray{}, Hex("000102030405060708090a0b0c0d0e0f")}) {
    SCOPED_TRACE(IV.size());
    TSymmetricKeyMaterial Key;
    Key.SetAlgorithm(ALG_CIPHER_AES128);
    Key.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
    Key.SetIV(IV);
    int32_t Size = 0;
    Key.Save(nullptr, Size);
    ASSERT_EQ(Size, int32_t(38 + 16 + IV.size()));
    ByteArray Form(static_cast<size_t>(Size));
    Key.Save(Form.data(), Size);
    const std::string Head =
        "7005"
        "0010"
        "2b7e151628aed2a6abf7158809cf4f3c" +
        platform::BytesToHex(ByteArray{0, uint8_t(IV.size())}) + platform::BytesToHex(IV);
    EXPECT_EQ(platform::BytesToHex(ByteArray(Form.begin(), Form.end() - 32)), Head);
    const ByteArray Check = DigestBytes(SHA256Digest(Form.data(), uint32_t(Form.size() - 32)));
    EXPECT_EQ(ByteArray(Form.end() - 32, Form.end()), Check);

    TSymmetricKeyMaterial Back;
    Back.Load(Form.data(), Size);
    EXPECT_EQ(Back.Key(), Key.Key());
    EXPECT_EQ(Back.IV(), IV);
    EXPECT_EQ(Back.Algorithm(), ALG_CIPHER_AES128);
    EXPECT_EQ(Back.Bits(), 128);

    // Through a stream, with bytes after the form left unread.
    platform::TMemoryStream Stream;
    Key.Save(Stream);
    Stream.WriteBytes(ByteArray(5, 0x77));
    Stream.SetPosition(0);
    TSymmetricKeyMaterial FromStream;
    FromStream.Load(Stream, 0);
    EXPECT_EQ(Stream.Position(), Size);
    EXPECT_EQ(FromStream.Key(), Key.Key());
    EXPECT_EQ(FromStream.IV(), IV);
    EXPECT_EQ(FromStream.Algorithm(), ALG_CIPHER_AES128);

    Size = 10;
    EXPECT_EQ(MessageOf<EBaseError>([&] { Key.Save(Form.data(), Size); }), "Buffer too small");
  }
}

TEST(SymmetricKeyMaterial, BadStoredForms) {
  TSymmetricKeyMaterial Key;
  Key.SetAlgorithm(ALG_CIPHER_3DES);
  Key.SetKey(ByteArray(24, 0x42));
  Key.SetIV(ByteArray(8, 0x24));
  const ByteArray Form = Saved(Key);  // 38 + 24 + 8 bytes
  const auto LoadStream = [](const ByteArray& Bytes, int32_t Count) {
    platform::TMemoryStream Stream;
    Stream.WriteBytes(Bytes);
    Stream.SetPosition(0);
    TSymmetricKeyMaterial Target;
    Target.Load(Stream, Count);
    return Stream.Position();
  };
  const std::string Format = "Invalid key format";
  // Too short for any form: nothing is read.
  platform::TMemoryStream Short;
  Short.WriteBytes(ByteArray(Form.begin(), Form.begin() + 37));
  Short.SetPosition(0);
  TSymmetricKeyMaterial Target;
  EXPECT_EQ(MessageOf<FacadeError>([&] { Target.Load(Short, 0); }), Format);
  EXPECT_EQ(Short.Position(), 0);
  // The key or the IV length reaches past what is available (the stream, or Count).
  EXPECT_EQ(MessageOf<FacadeError>([&] { LoadStream(ByteArray(Form.begin(), Form.begin() + 61), 0); }), Format);
  EXPECT_EQ(MessageOf<FacadeError>([&] { LoadStream(ByteArray(Form.begin(), Form.end() - 1), 0); }), Format);
  EXPECT_EQ(MessageOf<FacadeError>([&] { LoadStream(Form, int32_t(Form.size()) - 1); }), Format);
  EXPECT_EQ(LoadStream(Form, int32_t(Form.size())), int64_t(Form.size()));
  // A damaged check value, a key length the algorithm does not take, an IV of another
  // length than the block: the provider's refusal.
  for (size_t Index : {size_t(10), Form.size() - 1}) {
    ByteArray Bad = Form;
    Bad[Index] ^= 1;
    EXPECT_EQ(MessageOf<EBaseError>([&] { Target.Load(Bad.data(), int32_t(Bad.size())); }),
              "Invalid key material");
  }
  // An IV of 5 bytes for an 8-byte block, under a correct check value.
  ByteArray WrongIV(Form.begin(), Form.begin() + 29);
  WrongIV.push_back(5);
  WrongIV.insert(WrongIV.end(), 5, 0x24);
  const ByteArray Check = DigestBytes(SHA256Digest(WrongIV.data(), uint32_t(WrongIV.size())));
  WrongIV.insert(WrongIV.end(), Check.begin(), Check.end());
  EXPECT_EQ(MessageOf<EBaseError>([&] { Target.Load(WrongIV.data(), int32_t(WrongIV.size())); }),
            "Invalid key material");
}

TEST(SymmetricKeyMaterial, GenerationAndValidity) {
  TSymmetricKeyMaterial Key;
  EXPECT_TRUE(Key.Valid());
  EXPECT_TRUE(Key.Key().empty());
  Key.GenerateIV(128);
  EXPECT_EQ(Key.IV().size(), 16u);
  EXPECT_NE(Key.IV(), ByteArray(16, 0));
  EXPECT_EQ(MessageOf<FacadeError>([&] { Key.GenerateIV(100); }), "Invalid input block size");
  EXPECT_EQ(MessageOf<FacadeError>([&] { Key.GenerateIV(-8); }), "Invalid input block size");
  Key.Generate(256);
  EXPECT_EQ(Key.Key().size(), 32u);
  EXPECT_EQ(Key.Bits(), 256);
  TSymmetricKeyMaterial Other;
  Other.Generate(256);
  EXPECT_NE(Other.Key(), Key.Key());
  EXPECT_EQ(Key.CryptoProvider(), DefaultCryptoProviderManager().DefaultCryptoProvider());
}

// Adopted key objects are released through their provider with the key material.
TEST(SymmetricKeyMaterial, AdoptedKeyIsReleased) {
  TCustomCryptoProvider& Provider = *DefaultCryptoProviderManager().DefaultCryptoProvider();
  TCustomCryptoKey* ProviderKey = Provider.CreateKey(ALG_CIPHER_AES128, SYM_MODE_DEFAULT, nullptr);
  int Released = 0;
  Provider.OnDestroyObject = [&](TCustomCryptoProvider&, TCryptoProviderObject& Obj) {
    if (&Obj == ProviderKey) ++Released;
  };
  {
    TSymmetricKeyMaterial Key(*ProviderKey);
    EXPECT_EQ(Key.ProviderKey(), ProviderKey);
    EXPECT_EQ(Key.CryptoProvider(), &Provider);
    EXPECT_EQ(Key.Algorithm(), ALG_CIPHER_AES128);
  }
  Provider.OnDestroyObject = nullptr;
  EXPECT_EQ(Released, 1);
}

}  // namespace
}  // namespace corvane::crypto
