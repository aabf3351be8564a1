// Key material base answers and the shared built-in key behaviour.
#include "crypto/framework/facades/KeyMaterial.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestProviders.h"
#include "crypto/framework/builtin/BuiltInCryptoKey.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/Streams.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using namespace test;

// Key material that only wraps a key object, as a subclass would.
class TWrappingMaterial : public TKeyMaterial {
public:
  explicit TWrappingMaterial(TCustomCryptoKey* Key) { FKey = Key; }
};

template <class TError>
std::string ErrorOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const TError& E) {
    EXPECT_EQ(E.ErrorCode(), 0);
    return E.Message();
  }
  return "no error";
}

TEST(KeyMaterial, BareMaterialAnswersNothingAndRefusesTheRest) {
  TKeyMaterial Material;
  TKeyMaterial Other;
  EXPECT_FALSE(Material.Valid());
  EXPECT_EQ(Material.Bits(), 0);
  EXPECT_FALSE(Material.Exportable());
  EXPECT_EQ(Material.Algorithm(), ALG_UNKNOWN);
  EXPECT_EQ(Material.Key(), nullptr);
  platform::TMemoryStream Stream;
  Material.Generate(1024);
  Material.Save(Stream);
  Material.Load(Stream, 0);
  EXPECT_EQ(Stream.Size(), 0);
  Material.Persistentiate();
  Material.SetKeyID(BytesOf("id"));
  Material.SetKeySubject(BytesOf("subject"));
  EXPECT_TRUE(Material.KeyID().empty());
  EXPECT_TRUE(Material.KeySubject().empty());
  using platform::EBaseError;
  EXPECT_EQ(ErrorOf<EBaseError>([&] { Material.Assign(Other); }), "Not implemented");
  EXPECT_EQ(ErrorOf<EBaseError>([&] { Material.Equals(Other, true); }), "Not implemented");
  EXPECT_EQ(ErrorOf<EBaseError>([&] { Material.Clone(); }), "Not implemented");
  EXPECT_EQ(ErrorOf<EBaseError>([&] { Material.AssignCryptoKey(nullptr); }), "Not implemented");
}

TEST(KeyMaterial, KeyIdentityLivesInKeyProperties) {
  TTestKey Key(nullptr);
  TWrappingMaterial Material(&Key);
  EXPECT_EQ(Material.Algorithm(), 0x7005);
  Key.Props[std::string(KEYPROP_WIN32_CONTAINERNAME)] = BytesOf("abc");
  EXPECT_EQ(Material.KeyID(), BytesOf("abc"));  // empty "p11-id" falls back to the container name
  Material.SetKeyID(BytesOf("xyz"));
  EXPECT_EQ(Key.Props.at("p11-id@corvane"), BytesOf("xyz"));
  EXPECT_EQ(Key.Props.at("win32-containername@corvane"), BytesOf("xyz"));
  Key.Props[std::string(KEYPROP_WIN32_CONTAINERNAME)] = BytesOf("other");
  EXPECT_EQ(Material.KeyID(), BytesOf("xyz"));
  Material.SetKeySubject(BytesOf("CN=test"));
  EXPECT_EQ(Key.Props.at("p11-subject@corvane"), BytesOf("CN=test"));
  EXPECT_EQ(Material.KeySubject(), BytesOf("CN=test"));
  Material.Persistentiate();
  EXPECT_EQ(Key.PersistentiateCalls, 1);
}

TEST(BuiltInCryptoKey, KeepsCopiesOfModeIVAndValue) {
  TTestKey Key(nullptr);
  EXPECT_EQ(Key.Mode(), SYM_MODE_DEFAULT);
  ByteArray IV = {1, 2, 3};
  ByteArray Value = {9, 8};
  Key.SetMode(5);  // not interpreted by the key
  Key.SetIV(IV);
  Key.SetValue(Value);
  IV[0] = Value[0] = 0;
  EXPECT_EQ(Key.Mode(), 5);
  EXPECT_EQ(Key.IV(), (ByteArray{1, 2, 3}));
  EXPECT_EQ(Key.Value(), (ByteArray{9, 8}));
  Key.Reset();
  Key.CancelPreparation();
  Key.TBuiltInCryptoKey::Persistentiate();
  EXPECT_FALSE(Key.AsyncOperationFinished());
  EXPECT_EQ(Key.Value(), (ByteArray{9, 8}));
}

TEST(BuiltInCryptoKey, RefusesWhatNoBuiltInKeyDoesByDefault) {
  TTestKey Key(nullptr);
  // Changing the algorithm is refused at the interface level, the rest by the built-in provider.
  EXPECT_EQ(ErrorOf<ECryptoProviderError>([&] { Key.ChangeAlgorithm(ALG_CIPHER_DES); }),
            "The algorithm cannot be changed");
  EXPECT_THROW(Key.ChangeAlgorithm(ALG_CIPHER_DES), ECryptoProviderError);
  EXPECT_EQ(ErrorOf<EBuiltInCryptoProviderError>([&] { Key.PrepareForEncryption(true); }), "Unsupported operation");
  EXPECT_EQ(ErrorOf<EBuiltInCryptoProviderError>([&] { Key.PrepareForSigning(false); }), "Unsupported operation");
  EXPECT_EQ(ErrorOf<EBuiltInCryptoProviderError>([&] { Key.Equals(Key, false, nullptr); }), "Method not implemented");
}

}  // namespace
}  // namespace corvane::crypto
