// The built-in RSA and DSA keys: defaults, imports and exports, properties, clones and
// generation.
#include "crypto/framework/builtin/CryptoProvBuiltInPKIKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

#include "PKTestSupport.h"
#include "TestProviders.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto::test {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::HexToBytes;

// Takes ownership of the raw pointer that Clone and ClonePublic return, so the copy is deleted
// however the test ends.
std::unique_ptr<TCustomCryptoKey> Owned(TCustomCryptoKey* Key) { return std::unique_ptr<TCustomCryptoKey>(Key); }

// Asks for the length with a null buffer, then calls again to fill one of exactly that length. A
// key with nothing to export reports 0; the second call is then skipped and the result is empty,
// which the tests use as the sign that no blob exists.
ByteArray Export(TCustomCryptoKey& Key, bool Secret) {
  int32_t Size = 0;
  Secret ? Key.ExportSecret(nullptr, Size, nullptr) : Key.ExportPublic(nullptr, Size, nullptr);
  ByteArray Out(static_cast<size_t>(Size));
  if (Size > 0) Secret ? Key.ExportSecret(Out.data(), Size, nullptr) : Key.ExportPublic(Out.data(), Size, nullptr);
  return Out;
}

void Import(TCustomCryptoKey& Key, const ByteArray& Blob, bool Secret) {
  Secret ? Key.ImportSecret(Blob.data(), int32_t(Blob.size()), nullptr)
         : Key.ImportPublic(Blob.data(), int32_t(Blob.size()), nullptr);
}

// Passes only if Call throws TError, or a type derived from it, with exactly this message. An
// exception of an unrelated type is not caught here and fails the test through the framework.
template <class TError>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const TError& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

class PKIKeys : public ::testing::Test {
protected:
  // Made anew for each test, so a limit lowered through Options() cannot reach another one. Keys
  // get the raw pointer; as a fixture member the provider outlives the keys local to a test body.
  TCryptoProviderPtr<TStubProvider> Provider = CreateCryptoProvider<TStubProvider>();
};

TEST_F(PKIKeys, NewRSAKeyHasTheDefaultSettings) {
  TBuiltInRSACryptoKey Key(Provider.get());
  // Integer properties come back as four bytes, high byte first: 0x14 is a salt of 20 bytes, the
  // length of a SHA-1 digest.
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_SALT_SIZE, {}), HexToBytes("00000014"));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_TRAILER_FIELD, {}), HexToBytes("00000001"));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_KEY_FORMAT, {}), BytesOf("pkcs#1"));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_HASH_ALGORITHM, {}), HashAlgorithmIdToOID(ALG_HASH_SHA1));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_MGF_ALGORITHM, {}), HexToBytes("2A864886F70D010108"));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_RSA_RAW_KEY, {}), ByteArray{0x00});
  // A name the key does not know is no error: the caller's default comes back unchanged.
  EXPECT_EQ(Key.GetKeyProp("unknown", {7}), ByteArray{7});
  EXPECT_FALSE(Key.IsPublic());
  // An empty key is valid without being public, so IsValid alone does not show that a key is
  // loaded.
  EXPECT_TRUE(Key.IsValid());

  // The upper-case name leaves the key at PKCS#1 and raises nothing; the other tests write format
  // names in lower case.
  Key.SetKeyProp(KEYPROP_KEY_FORMAT, BytesOf("PSS"));
  EXPECT_EQ(Key.KeyFormat(), rsaPKCS1);
  // The mask function's setting is kept apart from the message hash, which must still read SHA-1
  // afterwards.
  Key.SetKeyProp(KEYPROP_MGF_ALGORITHM, HashAlgorithmIdToOID(ALG_HASH_SHA256));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_MGF_ALGORITHM, {}), HashAlgorithmIdToOID(ALG_HASH_SHA256));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_HASH_ALGORITHM, {}), HashAlgorithmIdToOID(ALG_HASH_SHA1));
}

TEST_F(PKIKeys, RSAPublicImportsInBothFormsAndExports) {
  const ByteArray Info = ReadFixture("rsa2048-pub.der");
  TBuiltInRSACryptoKey Key(Provider.get());
  Import(Key, Info, false);
  EXPECT_TRUE(Key.IsPublic());
  EXPECT_FALSE(Key.IsSecret());
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_RSA_M, {}).size(), 256u);  // sign byte trimmed
  EXPECT_EQ(Key.Bits(), 2048);
  EXPECT_EQ(Export(Key, false), Info);
  // Only the stated size is one byte short. Room itself is large enough, so a missing check would
  // show as a failed expectation and not as an overrun.
  int32_t Size = int32_t(Info.size()) - 1;
  ByteArray Room(Info.size());
  ExpectError<ECryptoKeyError>([&] { Key.ExportPublic(Room.data(), Size, nullptr); }, "Buffer too small");

  // The same key as a bare RSAPublicKey.
  Key.SetKeyProp(KEYPROP_RSA_RAW_KEY, {0x01});
  // The raw setting is consulted at export time, so a key that is already loaded can change its
  // output form.
  const ByteArray Raw = Export(Key, false);
  TBuiltInRSACryptoKey RawKey(Provider.get());
  RawKey.SetKeyProp(KEYPROP_RSA_RAW_KEY, {0x01});
  Import(RawKey, Raw, false);
  EXPECT_EQ(RawKey.GetKeyProp(KEYPROP_RSA_M, {}), Key.GetKeyProp(KEYPROP_RSA_M, {}));
  // The setting also decides what an import accepts: the form is not detected from the data, and
  // the wrapped key is refused.
  ExpectError<ECryptoKeyError>([&] { Import(RawKey, Info, false); }, "Invalid public key");

}

TEST_F(PKIKeys, RSASecretImportResetsAndValidates) {
  const ByteArray Blob = ReadFixture("rsa1024.der");
  TBuiltInRSACryptoKey Key(Provider.get());
  // Moves the format off its default first; without this the check after the import would pass
  // even if the import left the format alone.
  Key.SetKeyProp(KEYPROP_KEY_FORMAT, BytesOf("pss"));
  Import(Key, Blob, true);
  EXPECT_EQ(Key.KeyFormat(), rsaPKCS1);
  EXPECT_TRUE(Key.IsSecret());
  EXPECT_TRUE(Key.IsValid());
  EXPECT_EQ(Export(Key, true), Blob);
  // The public half comes out of the secret import alone, with no public import in between.
  EXPECT_EQ(Export(Key, false), ReadFixture("rsa1024-pub.der"));
  ExpectError<ECryptoKeyError>([&] { Import(Key, ReadFixture("rsa1024-pub.der"), true); }, "Invalid secret key");
}

TEST_F(PKIKeys, RSAClonesAndEquality) {
  TBuiltInRSACryptoKey Key(Provider.get());
  Import(Key, ReadFixture("rsa1024.der"), true);
  const auto Public = Owned(Key.ClonePublic(nullptr));
  EXPECT_TRUE(Public->GetKeyProp(KEYPROP_RSA_D, {}).empty());
  EXPECT_FALSE(Public->IsSecret());
  EXPECT_FALSE(Key.Equals(*Public, true, nullptr));
  const auto Copy = Owned(Key.Clone(nullptr));
  EXPECT_TRUE(Key.Equals(*Copy, false, nullptr));
  EXPECT_EQ(Export(*Copy, true), Export(Key, true));
  Key.SetKeyProp(KEYPROP_KEY_FORMAT, BytesOf("oaep"));
  // Both keys hold the same numbers, so the format by itself makes them unequal. The temporary
  // owner lives until the whole expression has been evaluated, which keeps the reference given to
  // Equals valid.
  EXPECT_FALSE(Key.Equals(*Owned(Key.Clone(nullptr)), false, nullptr));  // the copy is PKCS#1

  Key.ClearSecret();
  EXPECT_FALSE(Key.IsSecret());
  // Clearing the secret drops the stored private blob as well as the number D.
  EXPECT_TRUE(Export(Key, true).empty());
}

TEST_F(PKIKeys, RSAKeyFromProperties) {
  TBuiltInRSACryptoKey Key(Provider.get());
  // IsPublic and IsSecret go by which numbers are present, not by their arithmetic: M alone is not
  // enough, M with E is public, and D makes it secret. The modulus here is 193, a prime, and is
  // accepted all the same.
  Key.SetKeyProp(KEYPROP_RSA_M, HexToBytes("C1"));
  EXPECT_FALSE(Key.IsPublic());
  Key.SetKeyProp(KEYPROP_RSA_E, HexToBytes("03"));
  EXPECT_TRUE(Key.IsPublic());
  Key.SetKeyProp(KEYPROP_RSA_D, HexToBytes("55"));
  EXPECT_TRUE(Key.IsSecret());
  EXPECT_TRUE(Export(Key, true).empty());  // no blob is built from properties
}

TEST_F(PKIKeys, RSAGenerateHonoursTheProviderLimit) {
  TBuiltInRSACryptoKey Key(Provider.get());
  Key.Generate(512, nullptr, {}, nullptr);
  EXPECT_TRUE(Key.IsSecret());
  EXPECT_EQ(Key.Bits(), 512);
  EXPECT_TRUE(Key.IsValid());
  // The limit is changed after the key was built and still applies, so Generate reads it on each
  // call: 512 is over 256.
  Provider->Options().SetMaxPublicKeySize(256);
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.Generate(512, nullptr, {}, nullptr); }, "Public key is too long");
}

TEST_F(PKIKeys, DSAPropertiesAndHashChoice) {
  TBuiltInDSACryptoKey Key(Provider.get());
  // The 32 bytes have their top bit set, so q counts 32 * 8 = 256 bits, and the hash follows that
  // size to SHA-256.
  Key.SetKeyProp(KEYPROP_DSA_Q, ByteArray(32, 0x80));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_DSA_QBITS, {}), IntegerToPropertyBuffer(256));
  EXPECT_EQ(Key.GetKeyProp(KEYPROP_HASH_ALGORITHM, {}), HashAlgorithmIdToOID(ALG_HASH_SHA256));
  // The bit count is derived from q, so writing it raises an error instead of being ignored.
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.SetKeyProp(KEYPROP_DSA_QBITS, IntegerToPropertyBuffer(160)); },
                                           "Cannot modify read-only property");
  EXPECT_FALSE(Key.IsPublic());
  // With q already set, these three complete the public key; x is then what makes it secret.
  for (std::string_view Prop : {KEYPROP_DSA_P, KEYPROP_DSA_G, KEYPROP_DSA_Y}) Key.SetKeyProp(Prop, {0x05});
  EXPECT_TRUE(Key.IsPublic());
  EXPECT_FALSE(Key.IsSecret());
  Key.SetKeyProp(KEYPROP_DSA_X, {0x02});
  EXPECT_TRUE(Key.IsSecret());
}

TEST_F(PKIKeys, DSAImportsExportsAndClones) {
  const ByteArray Blob = ReadFixture("dsa1024.der");
  TBuiltInDSACryptoKey Key(Provider.get());
  Key.SetKeyProp(KEYPROP_DSA_STRICT, {0x01});
  Import(Key, Blob, true);
  EXPECT_TRUE(Key.IsValid());  // strict: primes and orders checked
  EXPECT_EQ(Key.Bits(), 1024);
  EXPECT_EQ(Export(Key, true), Blob);

  const ByteArray Y = Export(Key, false);
  TBuiltInDSACryptoKey Other(Provider.get());
  Import(Other, Y, false);
  EXPECT_EQ(Other.GetKeyProp(KEYPROP_DSA_Y, {}), Key.GetKeyProp(KEYPROP_DSA_Y, {}));
  ExpectError<EBuiltInCryptoProviderError>([&] { Import(Other, Blob, false); }, "Invalid public key");
  int32_t Size = int32_t(Y.size()) - 1;
  ByteArray Room(Y.size());
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.ExportPublic(Room.data(), Size, nullptr); }, "Buffer too small");

  // Made before ClearSecret below, so it can still serve as the reference for the PrivateKeyInfo
  // import at the end.
  const auto Copy = Owned(Key.Clone(nullptr));
  EXPECT_TRUE(Key.Equals(*Copy, false, nullptr));
  const auto Public = Owned(Key.ClonePublic(nullptr));
  EXPECT_FALSE(Public->IsSecret());
  EXPECT_FALSE(Key.Equals(*Public, true, nullptr));
  Key.ClearSecret();
  EXPECT_TRUE(Export(Key, true).empty());

  // A PrivateKeyInfo imports the same numbers.
  TBuiltInDSACryptoKey FromInfo(Provider.get());
  Import(FromInfo, ReadFixture("dsa1024-pkcs8.der"), true);
  // Equality goes by the key's content and not its encoding, as the two keys came from differently
  // wrapped blobs.
  EXPECT_TRUE(FromInfo.Equals(*Copy, false, nullptr));
}

TEST_F(PKIKeys, DSAGenerateChoosesQFromTheSettings) {
  // A zero HashSetting or QBitsParam means that setting is not given to the key.
  struct TCase {
    int32_t Bits;
    int32_t HashSetting;
    int32_t QBitsParam;
    int32_t ExpectedQBits;
  };
  // With no setting q gets 160 bits, a SHA-224 hash raises it to 224, and an explicit parameter of
  // 256 is taken as it is.
  for (const TCase& C : {TCase{1024, 0, 0, 160}, TCase{1024, ALG_HASH_SHA224, 0, 224}, TCase{1024, 0, 256, 256}}) {
    TBuiltInDSACryptoKey Key(Provider.get());
    if (C.HashSetting != 0) Key.SetKeyProp(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(C.HashSetting));
    TRelativeDistinguishedName Params;
    if (C.QBitsParam != 0) Params.Add(KEYPROP_DSA_QBITS, IntegerToPropertyBuffer(C.QBitsParam));
    Key.Generate(C.Bits, &Params, {}, nullptr);
    EXPECT_EQ(Key.GetKeyProp(KEYPROP_DSA_QBITS, {}), IntegerToPropertyBuffer(C.ExpectedQBits));
    EXPECT_TRUE(Key.IsValid());
    EXPECT_FALSE(Export(Key, true).empty());
  }
  // Lowered only after the loop, whose 1024-bit keys would exceed it.
  Provider->Options().SetMaxPublicKeySize(512);
  TBuiltInDSACryptoKey Key(Provider.get());
  ExpectError<EBuiltInCryptoProviderError>([&] { Key.Generate(1024, nullptr, {}, nullptr); }, "Public key is too long");
}

// The generator writes g, y and x at the full width of p and q; one key in forty to ninety has
// one of them begin with a zero byte, and such a key must still equal itself loaded back from
// its private blob. Small keys make that case quick to reach, so every run meets it.
TEST_F(PKIKeys, DSAGeneratedNumberWithALeadingZeroByteEqualsItsImport) {
  TRelativeDistinguishedName Params;
  Params.Add(KEYPROP_DSA_QBITS, IntegerToPropertyBuffer(160));
  bool Met = false;
  // Ends at the first key that shows the case. At one key in ninety, 5000 misses in a row have
  // odds of about e to the power -55.
  for (int Attempt = 0; Attempt < 5000 && !Met; ++Attempt) {
    TBuiltInDSACryptoKey Key(Provider.get());
    Key.Generate(192, &Params, {}, nullptr);
    const size_t PWidth = Key.GetKeyProp(KEYPROP_DSA_P, {}).size(), QWidth = Key.GetKeyProp(KEYPROP_DSA_Q, {}).size();
    // 192 / 8 = 24 and 160 / 8 = 20. The widths must be right before a shorter number can be read
    // as one that lost a zero byte.
    ASSERT_EQ(PWidth, 24u);
    ASSERT_EQ(QWidth, 20u);
    const std::pair<std::string_view, size_t> Numbers[] = {
        {KEYPROP_DSA_G, PWidth}, {KEYPROP_DSA_Y, PWidth}, {KEYPROP_DSA_X, QWidth}};
    for (const auto& [Prop, Width] : Numbers) {
      const ByteArray Value = Key.GetKeyProp(Prop, {});
      ASSERT_FALSE(Value.empty());
      // A trimmed number is shorter than its width. One that still starts with zero counts as met
      // too, and the next line then reports it.
      if (Value.size() < Width || Value.front() == 0) Met = true;
      EXPECT_NE(Value.front(), 0) << Prop << " kept a leading zero byte";
    }
    if (!Met) continue;
    TBuiltInDSACryptoKey Loaded(Provider.get());
    Import(Loaded, Export(Key, true), true);
    // Compared from both sides, since each call runs on a different object and could treat the
    // other's numbers differently.
    EXPECT_TRUE(Loaded.Equals(Key, false, nullptr));
    EXPECT_TRUE(Key.Equals(Loaded, false, nullptr));
  }
  // Without this the test would pass having compared nothing.
  EXPECT_TRUE(Met) << "no generated number began with a zero byte";
}

}  // namespace
}  // namespace corvane::crypto::test
