/*
 * Exercises the plain built-in provider from outside: support queries, algorithm properties, keys,
 * cipher and hash contexts, key unwrapping and random output. The fixture makes a fresh provider
 * for each test, and the keys and contexts that provider creates stay in its registry until they
 * are released or the provider is destroyed. That is why most tests drop their raw pointers
 * without freeing them. Failures are checked by exception class and full message text, so
 * rewording a message in the provider breaks these tests.
 */
#include "crypto/framework/builtin/CryptoProvBuiltIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ForkedChild.h"
#include "BuiltInProviderSupport.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/crypto/framework/TestProviders.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::BytesOf;
using platform::BytesToHex;

class BuiltInProvider : public ::testing::Test {
protected:
  // Prov has to be declared before P: members initialize in declaration order, and P is bound by
  // dereferencing Prov.
  TCryptoProviderPtr<TBuiltInCryptoProvider> Prov = CreateCryptoProvider<TBuiltInCryptoProvider>();
  TBuiltInCryptoProvider& P = *Prov;

  // Starts a cipher context with a new 16-byte key on each call, a size that suits the AES-128 and
  // RC4 cases here but not 3DES. Key and context both stay with the provider, so the returned
  // reference holds until the context is released or the fixture ends.
  TBuiltInCryptoContext& Cipher(int32_t Alg, int32_t Mode, bool Encrypting = true,
                                const TRelativeDistinguishedName* Params = nullptr) {
    TCustomCryptoKey* Key = MakeProviderKey(P, Alg, ByteArray(16, 1), ByteArray(16, 2));
    TCustomCryptoContext* Context = Encrypting ? P.EncryptInit(Alg, Mode, Key, Params, {}, nullptr)
                                               : P.DecryptInit(Alg, Mode, Key, Params, {}, nullptr);
    // Casting to a reference throws std::bad_cast for a context of another class, so a test stops
    // here instead of going on with a null pointer.
    return dynamic_cast<TBuiltInCryptoContext&>(*Context);
  }
};

TEST_F(BuiltInProvider, SupportQueries) {
  // The generic cipher id counts as supported because keys can carry it. EncryptInit still refuses
  // it, as ContextRefusals shows.
  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_CIPHER_GENERIC, 5));
  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_MAC_GENERIC, 0));
  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_CIPHER_AES256, 0));
  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_MAC_UMAC64, 0));
  EXPECT_FALSE(P.IsAlgorithmSupported(0x7408, 0));
  EXPECT_FALSE(P.IsAlgorithmSupported(ALG_HASH_MD4, 0));
  // IDEA is the extended provider's.
  EXPECT_FALSE(P.IsAlgorithmSupported(ALG_CIPHER_IDEA, 0));
  // This is the OID of SHA-256. The OID overload also takes algorithm parameters, empty here.
  EXPECT_TRUE(P.IsAlgorithmSupported(platform::StrToOID("2.16.840.1.101.3.4.2.1"), {}, 0));
  EXPECT_FALSE(P.IsAlgorithmSupported(platform::StrToOID("1.2.3.4.5"), {}, 0));

  TCustomCryptoKey* Key = MakeProviderKey(P, ALG_CIPHER_AES128, ByteArray(16, 1));
  // One row per question to IsOperationSupported. Key is null where the operation is asked about
  // without a key.
  struct Case {
    int32_t Operation, Algorithm;
    TCustomCryptoKey* Key;
    bool Expected;
  };
  // The operation decides what else matters. OP_NONE and OP_RANDOM succeed even with the
  // unsupported id 0x7408, OP_HASH depends on the algorithm, and OP_ENCRYPT with the same AES id
  // turns from false to true once a key is passed. Key storage and signing with a cipher id are
  // refused even though a key is given.
  const Case Cases[] = {
      {OP_NONE, 0x7408, nullptr, true},          {OP_RANDOM, 0x7408, nullptr, true},
      {OP_KEYSTORAGE_CREATE, ALG_HASH_SHA1, Key, false},
      {OP_SIGN, ALG_CIPHER_AES128, Key, false},  {OP_VERIFY, ALG_CIPHER_AES128, Key, false},
      {OP_HASH, ALG_HASH_SHA256, nullptr, true}, {OP_HASH, 0x7408, nullptr, false},
      {OP_CREATE_KEY, ALG_MAC_GENERIC, nullptr, true},
      {OP_ENCRYPT, ALG_CIPHER_AES128, nullptr, false}, {OP_ENCRYPT, ALG_CIPHER_AES128, Key, true},
      {OP_DECRYPT, ALG_CIPHER_AES128, Key, true},
  };
  // The operation and algorithm are streamed into the failure text, since all rows share this one
  // assertion.
  for (const Case& C : Cases)
    EXPECT_EQ(P.IsOperationSupported(C.Operation, C.Algorithm, 0, C.Key, nullptr), C.Expected)
        << C.Operation << " " << C.Algorithm;
  // A key without its secret part cannot decrypt.
  TCustomCryptoKey* MAC = P.CreateKey(ALG_MAC_GENERIC, 0, nullptr);
  EXPECT_FALSE(P.IsOperationSupported(OP_DECRYPT, ALG_CIPHER_AES128, 0, MAC, nullptr));
  // The OID names AES-128 in CBC mode, so the numeric mode argument can stay 0.
  EXPECT_TRUE(P.IsOperationSupported(OP_ENCRYPT, platform::StrToOID("2.16.840.1.101.3.4.1.2"), {}, 0, Key, nullptr));
}

TEST_F(BuiltInProvider, AlgorithmPropertiesAndClasses) {
  // Integer properties are four bytes, high byte first, and the digest size is in bits: 00000100
  // is 0x100, or 256, for SHA-256, and 00000060 is 96 for UMAC96.
  EXPECT_EQ(BytesToHex(P.GetAlgorithmProperty(ALG_HASH_SHA256, 0, ALGPROP_DIGEST_SIZE)), "00000100");
  EXPECT_EQ(BytesToHex(P.GetAlgorithmProperty(ALG_MAC_UMAC96, 0, ALGPROP_DIGEST_SIZE)), "00000060");
  // Unlike the digest size, block and key sizes are in bytes: 8 and 24 for 3DES.
  EXPECT_EQ(PropertyBufferToInteger(P.GetAlgorithmProperty(ALG_CIPHER_3DES, 0, ALGPROP_BLOCK_SIZE), 0), 8);
  EXPECT_EQ(PropertyBufferToInteger(P.GetAlgorithmProperty(ALG_CIPHER_3DES, 0, ALGPROP_DEFAULT_KEY_SIZE), 0), 24);
  // A property name the provider does not know gives an empty buffer for a cipher. The block size
  // asked of a hash, below, raises an error instead.
  EXPECT_TRUE(P.GetAlgorithmProperty(ALG_CIPHER_3DES, 0, "other@corvane").empty());
  // The OID is AES-256 in CBC mode, hence a default key of 32 bytes.
  EXPECT_EQ(PropertyBufferToInteger(
                P.GetAlgorithmProperty(platform::StrToOID("2.16.840.1.101.3.4.1.42"), {}, 0, ALGPROP_DEFAULT_KEY_SIZE), 0),
            32);
  ExpectError<ECryptoProviderError>([&] { P.GetAlgorithmProperty(ALG_HASH_SHA256, 0, ALGPROP_BLOCK_SIZE); },
                                    "Unknown algorithm property (block-size@corvane)");
  // RSA has an algorithm class, checked below, but no properties. The message prints the id in
  // decimal: 29697 is 0x7401.
  ExpectError<ECryptoProviderError>([&] { P.GetAlgorithmProperty(ALG_PK_RSA, 0, ALGPROP_DIGEST_SIZE); },
                                    "Unsupported algorithm (29697)");
  // Asked by OID, the error shows the dotted OID, because there is no numeric id to print.
  ExpectError<ECryptoProviderError>(
      [&] { P.GetAlgorithmProperty(platform::StrToOID("1.2.3.4.5"), {}, 0, ALGPROP_DIGEST_SIZE); },
      "Unsupported algorithm (1.2.3.4.5)");

  EXPECT_EQ(P.GetAlgorithmClass(ALG_CIPHER_RC4), ALG_CLASS_STREAM);
  EXPECT_EQ(P.GetAlgorithmClass(ALG_CIPHER_AES128), ALG_CLASS_BLOCK);
  EXPECT_EQ(P.GetAlgorithmClass(ALG_PK_RSA), ALG_CLASS_PUBLICKEY);
  EXPECT_EQ(P.GetAlgorithmClass(ALG_MAC_HMAC_SHA1), ALG_CLASS_HASH);
  // Class lookups answer ALG_CLASS_NONE for something unknown, where property lookups throw.
  EXPECT_EQ(P.GetAlgorithmClass(ALG_UNKNOWN), ALG_CLASS_NONE);
  EXPECT_EQ(P.GetAlgorithmClass(platform::StrToOID("1.2.3.4.5"), {}), ALG_CLASS_NONE);
}

TEST_F(BuiltInProvider, KeysAndTheirRegistry) {
  std::vector<std::string> Events;
  // Both handlers hold a reference to the local Events, so they must be taken off the provider
  // before this test returns.
  P.OnCreateObject = [&](TCustomCryptoProvider&, TCryptoProviderObject&) { Events.push_back("create"); };
  P.OnDestroyObject = [&](TCustomCryptoProvider&, TCryptoProviderObject&) { Events.push_back("destroy"); };

  TCustomCryptoKey* ByOID = P.CreateKey(platform::StrToOID("2.16.840.1.101.3.4.1.2"),
                                        platform::StrToOID("1.2.3"), nullptr);  // parameters not understood
  // The OID has been turned into the numeric id, so a key made by OID looks the same to callers as
  // one made by id.
  EXPECT_EQ(ByOID->Algorithm(), ALG_CIPHER_AES128);
  TCustomCryptoKey* ById = P.CreateKey(ALG_CIPHER_3DES, SYM_MODE_CTR, nullptr);
  EXPECT_EQ(ById->Algorithm(), ALG_CIPHER_3DES);
  EXPECT_EQ(ById->Mode(), SYM_MODE_CTR);
  // A MAC algorithm yields the MAC key class. The pointer form of the cast gives null for any
  // other class, which is what the check would catch.
  EXPECT_NE(dynamic_cast<TBuiltInMACKey*>(P.CreateKey(ALG_MAC_HMAC_SHA1, 0, nullptr)), nullptr);
  // A hash has no key, so its id is refused although the provider can compute it. 28929 is 0x7101.
  ExpectError<EBuiltInCryptoProviderError>([&] { P.CreateKey(ALG_HASH_SHA1, 0, nullptr); },
                                           "Unsupported algorithm (28929)");
  // Unlike GetAlgorithmProperty, CreateKey reports an unknown OID as the number 32767 and not in
  // dotted form.
  ExpectError<EBuiltInCryptoProviderError>([&] { P.CreateKey(platform::StrToOID("1.2.3.4.5"), {}, nullptr); },
                                           "Unsupported algorithm (32767)");

  ById->SetValue(ByteArray(24, 9));
  TCustomCryptoKey* Copy = P.CloneKey(ById);
  EXPECT_EQ(Copy->Value(), ByteArray(24, 9));
  // The four events are the key by OID, the 3DES key, the HMAC key and the clone. The two refused
  // CreateKey calls add none, so an event means that a key really exists.
  EXPECT_EQ(Events, std::vector<std::string>(4, "create"));

  // A key of another provider is neither cloned nor released here.
  test::TStubProvider Other;
  // Foreign has the right class but belongs to Other, so class alone does not let a key in. It
  // also lives on the stack, where a release that freed it would corrupt memory.
  TBuiltInMACKey Foreign(&Other);
  TCustomCryptoKey* ForeignRef = &Foreign;
  ExpectError<EBuiltInCryptoProviderError>([&] { P.CloneKey(ForeignRef); }, "Invalid key material");
  // ReleaseKey takes the pointer by reference and clears it when it frees the key. For a foreign
  // key it neither throws nor clears, so the unchanged pointer is the proof that nothing was done.
  P.ReleaseKey(ForeignRef);
  EXPECT_EQ(ForeignRef, &Foreign);
  P.DeleteKey(Copy);
  EXPECT_EQ(Copy, nullptr);
  EXPECT_EQ(Events.back(), "destroy");
  // The provider outlives Events, because the fixture is torn down after the test body. With the
  // handlers left in place, destroying the remaining keys would write to a vector that no longer
  // exists.
  P.OnCreateObject = nullptr;
  P.OnDestroyObject = nullptr;
}

// Destruction frees every key first, then every context, each after its event.
TEST(BuiltInProviderLifetime, DestructionSweepsKeysThenContexts) {
  // Declared outside the inner block because the events arrive while the provider is destroyed at
  // the end of that block.
  std::vector<std::string> Events;
  {
    auto Prov = CreateCryptoProvider<TBuiltInCryptoProvider>();
    // Objects are made in the order key, context, context, key. The expected list groups them by
    // kind, so it cannot be met by a sweep in creation order.
    TCustomCryptoKey* Key = MakeProviderKey(*Prov, ALG_CIPHER_AES128, ByteArray(16, 1), ByteArray(16, 0));
    Prov->EncryptInit(ALG_CIPHER_AES128, SYM_MODE_CBC, Key, nullptr, {}, nullptr);
    Prov->HashInit(ALG_HASH_SHA1, nullptr, nullptr, {}, nullptr);
    Prov->CreateKey(ALG_MAC_GENERIC, 0, nullptr);
    Prov->OnDestroyObject = [&](TCustomCryptoProvider&, TCryptoProviderObject& Obj) {
      // The cast can recognize a key only while the object is still whole, so the event must fire
      // before the key's destructor has run.
      Events.push_back(dynamic_cast<TCustomCryptoKey*>(&Obj) ? "key" : "context");
    };
  }
  EXPECT_EQ(Events, (std::vector<std::string>{"key", "key", "context", "context"}));
}

TEST_F(BuiltInProvider, ContextRefusals) {
  // An unsupported id is turned down before its kind is looked at. AES, in the next check, is
  // supported and so gets as far as the complaint that it is not a hash.
  ExpectError<ECryptoProviderError>([&] { P.HashInit(ALG_HASH_MD4, nullptr, nullptr, {}, nullptr); },
                                    "Unsupported algorithm (28936)");
  ExpectError<EBuiltInCryptoProviderError>([&] { P.HashInit(ALG_CIPHER_AES128, nullptr, nullptr, {}, nullptr); },
                                           "Unsupported hash algorithm (28677)");
  ExpectError<ECryptoProviderError>(
      [&] { P.HashInit(platform::StrToOID("1.2.3.4.5"), {}, nullptr, nullptr, {}, nullptr); },
      "Unsupported algorithm (1.2.3.4.5)");
  // HMAC runs through HashInit like a plain hash but needs a key, so a null key is an error here
  // and not for SHA-1.
  ExpectError<EBuiltInCryptoProviderError>([&] { P.HashInit(ALG_MAC_HMAC_SHA1, nullptr, nullptr, {}, nullptr); },
                                           "Invalid key material");
  // 29699 in the message is 0x7403 in decimal.
  ExpectError<ECryptoProviderError>([&] { P.EncryptInit(0x7403, 0, nullptr, nullptr, {}, nullptr); },
                                    "Unsupported algorithm (29699)");
  ExpectError<EBuiltInCryptoProviderError>([&] { P.EncryptInit(ALG_HASH_SHA1, 0, nullptr, nullptr, {}, nullptr); },
                                           "Invalid algorithm");
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignInit(ALG_HASH_SHA1, nullptr, true, nullptr, {}, nullptr); },
                                           "Invalid algorithm");
  // RSA gets past the algorithm check, so the complaint is about the null key.
  ExpectError<EBuiltInCryptoProviderError>([&] { P.EncryptInit(ALG_PK_RSA, 0, nullptr, nullptr, {}, nullptr); },
                                           "Invalid key material");
  // The generic cipher id names a key, not a cipher to run.
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { P.EncryptInit(ALG_CIPHER_GENERIC, 0, nullptr, nullptr, {}, nullptr); }, "Unsupported algorithm (28706)");

  TCustomCryptoContext* Hash = P.HashInit(ALG_HASH_SHA1, nullptr, nullptr, {}, nullptr);
  // Buffer and size are valid, which leaves the wrong kind of context as the reason for the errors
  // below.
  int32_t Size = 4;
  uint8_t Out[4];
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { P.EncryptUpdate(Hash, "abc", 3, Out, Size, nullptr, {}, nullptr); }, "Invalid context");
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignFinal(Hash, Out, Size, nullptr, {}, nullptr); },
                                           "Invalid context");
  TCustomCryptoContext* Sym = &Cipher(ALG_CIPHER_AES128, SYM_MODE_CBC);
  ExpectError<EBuiltInCryptoProviderError>([&] { P.HashUpdate(Sym, "abc", 3, nullptr, {}, nullptr); },
                                           "Invalid context");
  ExpectError<EBuiltInCryptoProviderError>([&] { P.HashFinal(Sym, nullptr, {}, nullptr); }, "Invalid context");
  // This context names P as its provider but was not made by one of P's init calls.
  // ReleaseCryptoContext throws for it, whereas ReleaseKey silently passes over a foreign key.
  test::TTestContext Foreign(&P, {});
  TCustomCryptoContext* ForeignRef = &Foreign;
  ExpectError<EBuiltInCryptoProviderError>([&] { P.ReleaseCryptoContext(ForeignRef); }, "Invalid context");
  P.ReleaseCryptoContext(Hash);
  EXPECT_EQ(Hash, nullptr);
}

TEST_F(BuiltInProvider, CipherContextAccessorsAndSizes) {
  struct ModeCase {
    int32_t Given, ReadBack;
  };
  // Mode() reports the mode in effect and not the argument: 5 is accepted and reads back as CBC.
  // The first element spells out its type so that the list type can be deduced, and the rest can
  // then be bare braces.
  for (const ModeCase M : {ModeCase{SYM_MODE_CFB8, SYM_MODE_CFB8}, {SYM_MODE_CTR, SYM_MODE_CTR}, {5, SYM_MODE_CBC},
                           {SYM_MODE_ECB, SYM_MODE_ECB}})
    EXPECT_EQ(Cipher(ALG_CIPHER_AES128, M.Given).Mode(), M.ReadBack) << M.Given;
  TBuiltInCryptoContext& CBC = Cipher(ALG_CIPHER_AES128, SYM_MODE_CBC);
  EXPECT_EQ(CBC.Algorithm(), ALG_CIPHER_AES128);
  EXPECT_EQ(CBC.AlgorithmClass(), ALG_CLASS_BLOCK);
  EXPECT_EQ(CBC.KeySize(), 16);
  EXPECT_EQ(CBC.BlockSize(), 16);
  CBC.SetPadding(SYM_PADDING_PKCS5);
  // With padding, encryption is estimated at the input in whole blocks plus one more: 16 bytes
  // give 16 + 16 = 32, and 17 give 32 + 16 = 48. Empty input is also put at 32, though PKCS#5
  // makes just 16 bytes of it, so treat the result as an upper bound for buffers.
  for (const auto& [In, Out] : {std::pair<int64_t, int64_t>{0, 32}, {16, 32}, {17, 48}})
    EXPECT_EQ(CBC.EstimateOutputSize(In), Out) << In;
  TBuiltInCryptoContext& Decrypting = Cipher(ALG_CIPHER_AES128, SYM_MODE_CBC, false);
  Decrypting.SetPadding(SYM_PADDING_PKCS5);
  // Decryption adds no padding block: 17 bytes round up to two blocks, 32.
  EXPECT_EQ(Decrypting.EstimateOutputSize(17), 32);
  ExpectError<EBuiltInCryptoProviderError>([&] { CBC.DigestSize(); }, "Not a hash context");
  // The setters exist on every context but throw here, since these values are fixed when the
  // context is initialized.
  for (const auto& Write : std::vector<std::function<void()>>{
           [&] { CBC.SetKeySize(1); }, [&] { CBC.SetBlockSize(1); }, [&] { CBC.SetDigestSize(1); },
           [&] { CBC.SetMode(1); }})
    ExpectError<EBuiltInCryptoProviderError>(Write, "Cannot change read-only property");

  TCustomCryptoContext* Hash = P.HashInit(ALG_HASH_SHA384, nullptr, nullptr, {}, nullptr);
  // The digest size is in bits, the output estimate in bytes: 384 / 8 = 48. The estimate does not
  // depend on the 1000 bytes of input.
  EXPECT_EQ(Hash->DigestSize(), 384);
  EXPECT_EQ(Hash->EstimateOutputSize(1000), 48);
  // A hash without a key answers 0 for its key size, while the questions about block, mode and
  // padding below throw.
  EXPECT_EQ(Hash->KeySize(), 0);
  EXPECT_EQ(Hash->AlgorithmClass(), ALG_CLASS_HASH);
  for (const auto& Call : std::vector<std::function<void()>>{
           [&] { Hash->BlockSize(); }, [&] { Hash->Mode(); }, [&] { Hash->Padding(); }, [&] { Hash->SetPadding(1); }})
    ExpectError<EBuiltInCryptoProviderError>(Call, "Not a symmetric cipher context");
  // Cloning is refused for cipher contexts; hash and MAC contexts allow it, as
  // HashContextsCloneMidStream shows.
  ExpectError<EBuiltInCryptoProviderError>([&] { CBC.Clone(nullptr); }, "Cannot clone a context");
}

TEST_F(BuiltInProvider, CipherContextProperties) {
  TBuiltInCryptoContext& CBC = Cipher(ALG_CIPHER_AES128, SYM_MODE_CBC);
  // The default applies to unknown properties alone. Padding is a known one, so an unset padding
  // reads as empty and not as "x".
  EXPECT_TRUE(CBC.GetContextProp(CTXPROP_PADDING_TYPE, BytesOf("x")).empty());
  // Padding names are case-sensitive: "PKCS#5" is refused, "pkcs#5" accepted.
  ExpectError<EBuiltInCryptoProviderError>([&] { CBC.SetContextProp(CTXPROP_PADDING_TYPE, BytesOf("PKCS#5")); },
                                           "Unsupported property value (PKCS#5)");
  CBC.SetContextProp(CTXPROP_PADDING_TYPE, BytesOf("pkcs#5"));
  EXPECT_EQ(CBC.GetContextProp(CTXPROP_PADDING_TYPE, {}), BytesOf("pkcs#5"));
  // An empty value switches padding off again, so the name read back can be written as it is, even
  // when empty.
  CBC.SetContextProp(CTXPROP_PADDING_TYPE, {});
  EXPECT_EQ(CBC.Padding(), SYM_PADDING_NONE);
  // The flag is stored and read back on a CBC context too; it is not tied to counter mode.
  CBC.SetContextProp(CTXPROP_CTR_LITTLE_ENDIAN, BooleanToPropertyBuffer(true));
  EXPECT_EQ(CBC.GetContextProp(CTXPROP_CTR_LITTLE_ENDIAN, {}), BooleanToPropertyBuffer(true));
  // Unknown keys: the default back, writes ignored.
  CBC.SetContextProp("unknown@corvane", BytesOf("v"));
  EXPECT_EQ(CBC.GetContextProp("unknown@corvane", BytesOf("default")), BytesOf("default"));

  struct Refusal {
    std::string_view PropID;
    const char* Message;
  };
  // The message tells which kind of context the property belongs to, and reading and writing fail
  // with the same one.
  const Refusal Refusals[] = {
      {CTXPROP_AEAD_NONCE, "Invalid cipher mode of operation"},
      {CTXPROP_AEAD_TAG_SIZE, "Invalid cipher mode of operation"},
      {CTXPROP_CCM_A_SIZE, "Invalid cipher mode of operation"},
      {CTXPROP_SKIP_KEYSTREAM_BYTES, "Not a RC4 context"},
      {CTXPROP_USE_ALGORITHM_PREFIX, "Not a RSA context"},
      {CTXPROP_INPUT_IS_HASH, "Not a public key operation context"},
      {CTXPROP_SALT_SIZE, "Invalid context"},
      {CTXPROP_ALG_SCHEME, "Invalid context"},
  };
  for (const Refusal& R : Refusals) {
    ExpectError<EBuiltInCryptoProviderError>([&] { CBC.GetContextProp(R.PropID, {}); }, R.Message);
    ExpectError<EBuiltInCryptoProviderError>([&] { CBC.SetContextProp(R.PropID, IntegerToPropertyBuffer(1)); },
                                             R.Message);
  }
  // The hash algorithm is readable on a cipher context, unlike the properties above, but it is
  // empty and the default "d" is again ignored.
  EXPECT_TRUE(CBC.GetContextProp(CTXPROP_HASH_ALGORITHM, BytesOf("d")).empty());

  // One parameter set serves both modes below: its 13-byte nonce is the longest that CCM allows,
  // and GCM takes nonces of other lengths too.
  TRelativeDistinguishedName AEAD;
  AEAD.Add(CTXPROP_AEAD_NONCE, BytesOf("nonce-13bytes"));
  AEAD.Add(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(16));
  TBuiltInCryptoContext& GCM = Cipher(ALG_CIPHER_AES128, SYM_MODE_GCM, true, &AEAD);
  // Nonce and tag size can still be replaced after EncryptInit, at least while no data has been
  // processed. Sizes are in bytes, here 16 down to 12.
  GCM.SetContextProp(CTXPROP_AEAD_NONCE, BytesOf("twelve bytes"));
  EXPECT_EQ(GCM.GetContextProp(CTXPROP_AEAD_NONCE, {}), BytesOf("twelve bytes"));
  GCM.SetContextProp(CTXPROP_AEAD_TAG_SIZE, IntegerToPropertyBuffer(12));
  EXPECT_EQ(PropertyBufferToInteger(GCM.GetContextProp(CTXPROP_AEAD_TAG_SIZE, {}), 0), 12);
  // A new GCM context reads true here before any data has been passed to it.
  EXPECT_EQ(GCM.GetContextProp(CTXPROP_AEAD_ASSOCIATED_DATA, {}), BooleanToPropertyBuffer(true));
  // The CCM sizes are refused even by GCM, the other AEAD mode. CCM has to know the payload length
  // in advance, so it accepts the one set below.
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { GCM.SetContextProp(CTXPROP_CCM_A_SIZE, IntegerToPropertyBuffer(1)); }, "Invalid cipher mode of operation");
  TBuiltInCryptoContext& CCM = Cipher(ALG_CIPHER_AES128, SYM_MODE_CCM, true, &AEAD);
  CCM.SetContextProp(CTXPROP_CCM_PAYLOAD_SIZE, IntegerToPropertyBuffer(77));
  EXPECT_EQ(PropertyBufferToInteger(CCM.GetContextProp(CTXPROP_CCM_PAYLOAD_SIZE, {}), 0), 77);

  // RC4 skips keystream bytes as told in the parameters (RFC 4345 "arcfour128" drops 1536).
  TRelativeDistinguishedName Skip;
  Skip.Add(CTXPROP_SKIP_KEYSTREAM_BYTES, IntegerToPropertyBuffer(1536));
  TCustomCryptoKey* Key = MakeProviderKey(P, ALG_CIPHER_RC4, ByteArray(16, 7));
  // Encrypting zeros exposes the RC4 keystream itself. The 32 bytes after the skip must therefore
  // equal bytes 1536 to 1567 of the unskipped stream. This also needs every Encrypt call to start
  // the keystream afresh from the key.
  const ByteArray Zeros(1536 + 32, 0);
  const ByteArray Full = P.Encrypt(ALG_CIPHER_RC4, 0, Key, Zeros);
  const ByteArray Skipped = P.Encrypt(ALG_CIPHER_RC4, 0, Key, ByteArray(32, 0), &Skip);
  EXPECT_EQ(Skipped, ByteArray(Full.begin() + 1536, Full.end()));
  TBuiltInCryptoContext& RC4 = Cipher(ALG_CIPHER_RC4, 0, true, &Skip);
  EXPECT_EQ(PropertyBufferToInteger(RC4.GetContextProp(CTXPROP_SKIP_KEYSTREAM_BYTES, {}), 0), 1536);
  EXPECT_EQ(RC4.AlgorithmClass(), ALG_CLASS_STREAM);
}

// A clone taken mid-stream finishes like the original; it is a context of the provider.
TEST_F(BuiltInProvider, HashContextsCloneMidStream) {
  TCustomCryptoKey* Key = P.CreateKey(ALG_MAC_GENERIC, 0, nullptr);
  Key->SetValue(BytesOf("Jefe"));
  // A null key gives the plain hash and the other row the HMAC. Key and text are a well-known
  // HMAC-SHA-1 test pair.
  for (const auto& [Algorithm, MacKey, Expected] :
       {std::tuple<int32_t, TCustomCryptoKey*, const char*>{ALG_HASH_SHA1, nullptr,
                                                            "8f820394f95335182045da24f34de52bf8bc3432"},
        {ALG_MAC_HMAC_SHA1, Key, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"}}) {
    const ByteArray Data = BytesOf("what do ya want for nothing?");
    TCustomCryptoContext* Original = P.HashInit(Algorithm, MacKey, nullptr, {}, nullptr);
    // The split at 3 of 28 bytes leaves a partly filled hash block at the moment of cloning, so
    // the clone has to carry buffered input as well as the running state.
    P.HashUpdate(Original, Data.data(), 3, nullptr, {}, nullptr);
    TCustomCryptoContext* Copy = Original->Clone(nullptr);
    EXPECT_EQ(Copy->CryptoProvider(), &P);
    // The original is finished first. The copy still has to give the right result, which it could
    // not if the two shared state.
    for (TCustomCryptoContext* Context : {Original, Copy}) {
      P.HashUpdate(Context, Data.data() + 3, int32_t(Data.size() - 3), nullptr, {}, nullptr);
      EXPECT_EQ(BytesToHex(P.HashFinal(Context, nullptr, {}, nullptr)), Expected) << Algorithm;
    }
    P.ReleaseCryptoContext(Copy);
    P.ReleaseCryptoContext(Original);
    EXPECT_EQ(Copy, nullptr);
  }
}

// A key wrapped with AES-CBC by OID comes back as a registered key of the wrapped algorithm.
TEST_F(BuiltInProvider, DecryptKeyUnwraps) {
  // The OID names AES-128 in CBC mode, matching the id and mode used to wrap the key below.
  const ByteArray CBC = platform::StrToOID("2.16.840.1.101.3.4.1.2");
  TCustomCryptoKey* KEK = MakeProviderKey(P, ALG_CIPHER_AES128, ByteArray(16, 0x11), ByteArray(16, 0x22));
  const ByteArray Secret(32, 0x77);
  const ByteArray Wrapped = P.Encrypt(ALG_CIPHER_AES128, SYM_MODE_CBC, KEK, Secret);
  // The OID of 3DES in CBC mode; it decides the algorithm of the unwrapped key.
  const ByteArray TripleDES = platform::StrToOID("1.2.840.113549.3.7");
  TCustomCryptoKey* Unwrapped = P.DecryptKey(Wrapped.data(), int32_t(Wrapped.size()), TripleDES, {}, KEK, CBC, {},
                                             nullptr, {}, nullptr);
  EXPECT_EQ(Unwrapped->Algorithm(), ALG_CIPHER_3DES);
  // The value comes back exactly as wrapped, 32 bytes, even though the default 3DES key has 24.
  EXPECT_EQ(Unwrapped->Value(), Secret);
  // A key that was never given a value. Using it to unwrap ends in the general decryption error.
  TCustomCryptoKey* MAC = P.CreateKey(ALG_MAC_GENERIC, 0, nullptr);
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { P.DecryptKey(Wrapped.data(), int32_t(Wrapped.size()), TripleDES, {}, MAC, CBC, {}, nullptr, {}, nullptr); },
      "Decryption failed");
}

TEST_F(BuiltInProvider, RandomGeneration) {
  P.RandomInit("base", 4, nullptr);
  P.RandomSeed("more", 4);
  ByteArray A(32), B(32);
  P.RandomGenerate(A.data(), 32);
  P.RandomGenerate(B.data(), 32);
  EXPECT_NE(A, B);
  bool SawNegative = false;
  for (int I = 0; I < 200; ++I) {
    // The result is signed and the limit exclusive on both sides: 10 gives -9 to 9. A caller that
    // wants an index has to deal with the negative half.
    const int32_t Value = P.RandomGenerate(10);
    EXPECT_GE(Value, -9);
    EXPECT_LE(Value, 9);
    SawNegative |= Value < 0;
    // A negative limit gives 0 and no error.
    EXPECT_EQ(P.RandomGenerate(-1), 0);
  }
  // With 200 draws, missing every negative value by chance is practically impossible.
  EXPECT_TRUE(SawNegative);
  // Two providers do not share a generator state.
  auto Other = CreateCryptoProvider<TBuiltInCryptoProvider>();
  Other->RandomGenerate(B.data(), 32);
  P.RandomGenerate(A.data(), 32);
  EXPECT_NE(A, B);
  // A forked child does not repeat what its parent draws.
  auto Draw = [&] {
    ByteArray Bytes(32);
    P.RandomGenerate(Bytes.data(), 32);
    return Bytes;
  };
  // The fork copies the generator state, and the parent draws nothing until the comparison. Both
  // sides thus start from the same state and would give equal bytes if the provider did not notice
  // the fork.
  const ByteArray InChild = test::InForkedChild(Draw);
  // An empty result from a failed child would differ from the parent's bytes and pass the next
  // check without proving anything.
  ASSERT_EQ(InChild.size(), 32u);
  EXPECT_NE(InChild, Draw());
}

}  // namespace
}  // namespace corvane::crypto
