// RSA and DSA through the built-in provider: keys it creates, public-key contexts over the
// engines with openssl-made signatures and ciphertexts as known answers, the spool and
// buffer rules of Update and Final, and the public-key context properties.
#include <gtest/gtest.h>

#include "BuiltInProviderSupport.h"
#include "PKTestSupport.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIKeys.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {
namespace {

using namespace testing;
using platform::BytesOf;
using test::ReadFixture;

int32_t Len(const ByteArray& B) { return int32_t(B.size()); }

class BuiltInProviderPublicKeys : public ::testing::Test {
protected:
  TCryptoProviderPtr<TBuiltInExtendedCryptoProvider> Prov = CreateCryptoProvider<TBuiltInExtendedCryptoProvider>();
  // Binds to the object that Prov owns, so Prov has to stay declared above it: members are
  // initialised in declaration order, and the other way round this would dereference a pointer
  // that is not yet built.
  TBuiltInExtendedCryptoProvider& P = *Prov;
  const ByteArray Message = ReadFixture("msg.bin");

  // Makes an empty key of the given algorithm in the provider and fills it from a DER fixture that
  // holds the private key. The blob lives only until the return, so the key must not keep a
  // pointer into it.
  TCustomCryptoKey* Key(int32_t Alg, const char* Fixture) {
    TCustomCryptoKey* Result = P.CreateKey(Alg, 0, nullptr);
    const ByteArray Blob = ReadFixture(Fixture);
    Result->ImportSecret(Blob.data(), Len(Blob), nullptr);
    return Result;
  }
  // Builds the parameter set that picks the digest. It holds one entry, with the hash written as
  // its OID rather than as the numeric id. Callers keep the result in a named local because the
  // provider takes its address.
  static TRelativeDistinguishedName Hash(int32_t HashAlgorithm) {
    TRelativeDistinguishedName Params;
    Params.Add(CTXPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(HashAlgorithm));
    return Params;
  }
};

TEST_F(BuiltInProviderPublicKeys, KeysAndSupport) {
  TCustomCryptoKey* RSA = Key(ALG_PK_RSA, "rsa2048.der");
  EXPECT_NE(dynamic_cast<TBuiltInRSACryptoKey*>(RSA), nullptr);
  EXPECT_EQ(RSA->Bits(), 2048);
  TCustomCryptoKey* DSA = Key(ALG_PK_DSA, "dsa1024.der");
  EXPECT_NE(dynamic_cast<TBuiltInDSACryptoKey*>(DSA), nullptr);
  // A clone is a key of its own: it is released here while the original goes on serving the
  // support queries below. ReleaseKey also sets the caller's pointer to null, so a released key
  // cannot be used again through that variable.
  TCustomCryptoKey* Copy = P.CloneKey(RSA);
  EXPECT_EQ(Copy->Bits(), 2048);
  P.ReleaseKey(Copy);
  EXPECT_EQ(Copy, nullptr);

  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_PK_RSA, 0));
  EXPECT_TRUE(P.IsAlgorithmSupported(ALG_PK_DSA, 0));
  EXPECT_FALSE(P.IsAlgorithmSupported(ALG_PK_EC, 0));
  EXPECT_TRUE(P.IsAlgorithmSupported(platform::StrToOID("1.2.840.113549.1.1.5"), {}, 0));  // sha1WithRSA
  // The attached forms of signing and verifying are refused for RSA, while the detached forms are
  // accepted with the same key. Callers have to ask for the detached operation by its own code.
  EXPECT_FALSE(P.IsOperationSupported(OP_SIGN, ALG_PK_RSA, 0, RSA, nullptr));
  EXPECT_FALSE(P.IsOperationSupported(OP_VERIFY, ALG_PK_RSA, 0, RSA, nullptr));
  EXPECT_TRUE(P.IsOperationSupported(OP_SIGN_DETACHED, ALG_PK_RSA, 0, RSA, nullptr));
  // The answer depends on the key and not just on the algorithm: the query that succeeded one line
  // up fails when no key is given.
  EXPECT_FALSE(P.IsOperationSupported(OP_SIGN_DETACHED, ALG_PK_RSA, 0, nullptr, nullptr));
  // DSA is a signature algorithm only, so encryption is refused even with a full key pair.
  EXPECT_FALSE(P.IsOperationSupported(OP_ENCRYPT, ALG_PK_DSA, 0, DSA, nullptr));
  EXPECT_TRUE(P.IsOperationSupported(OP_VERIFY_DETACHED, ALG_PK_DSA, 0, DSA, nullptr));
  // The public half alone cannot sign.
  TCustomCryptoKey* Public = P.CreateKey(ALG_PK_RSA, 0, nullptr);
  const ByteArray PublicBlob = ReadFixture("rsa2048-pub.der");
  Public->ImportPublic(PublicBlob.data(), Len(PublicBlob), nullptr);
  EXPECT_FALSE(P.IsOperationSupported(OP_SIGN_DETACHED, ALG_PK_RSA, 0, Public, nullptr));
  EXPECT_TRUE(P.IsOperationSupported(OP_VERIFY_DETACHED, ALG_PK_RSA, 0, Public, nullptr));
  EXPECT_TRUE(P.IsOperationSupported(OP_ENCRYPT, ALG_PK_RSA, 0, Public, nullptr));
}

// PKCS#1 v1.5 signatures are deterministic: streamed and one-shot, by id and by OID, they
// equal openssl's; the public key verifies them.
TEST_F(BuiltInProviderPublicKeys, RSASignaturesLikeOpenSSL) {
  TCustomCryptoKey* RSA = Key(ALG_PK_RSA, "rsa2048.der");
  const TRelativeDistinguishedName SHA256 = Hash(ALG_HASH_SHA256);
  const ByteArray Expected = ReadFixture("rsa2048-pkcs1-sha256.sig");

  TCustomCryptoContext* Context = P.SignInit(ALG_PK_RSA, RSA, true, &SHA256, {}, nullptr);
  EXPECT_EQ(dynamic_cast<TBuiltInCryptoContext&>(*Context).Operation(),
            TBuiltInCryptoContextOperation::ccoSignDetached);
  EXPECT_EQ(Context->KeySize(), 2048);
  int32_t Size = 0;
  // A null output buffer turns the update into a size query: it asks for 1 byte of room and takes
  // no input. Had these 10 bytes been taken, they would be hashed twice and the signature would no
  // longer equal Expected.
  P.SignUpdate(Context, Message.data(), 10, nullptr, Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 1);
  uint8_t Scratch = 0;
  // Each real update offers a one-byte buffer although nothing is written to it: Size goes in as 1
  // and comes back as 0, so it is set again on every turn. The last piece is cut to what is left;
  // a message of 25 bytes would go in as 10, 10 and 5.
  for (size_t Pos = 0; Pos < Message.size(); Pos += 10) {
    Size = 1;
    P.SignUpdate(Context, Message.data() + Pos, int32_t(std::min<size_t>(10, Message.size() - Pos)), &Scratch, Size,
                 nullptr, {}, nullptr);
    EXPECT_EQ(Size, 0);
  }
  Size = 0;
  // Another size query. The signature is as long as the modulus, 2048 / 8 = 256 bytes, and asking
  // for it leaves the context ready for the real call.
  P.SignFinal(Context, nullptr, Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 256);
  // One byte less than needed must throw rather than cut the signature short. The error must not
  // end the job either, as the same context finishes successfully below.
  ByteArray Signature(255);
  Size = 255;
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { P.SignFinal(Context, Signature.data(), Size, nullptr, {}, nullptr); }, "Buffer too small");
  // Too much room is fine. Size comes back as the true length, and the resize then trims the 300
  // bytes to 256 before the comparison.
  Signature.resize(300);
  Size = 300;
  P.SignFinal(Context, Signature.data(), Size, nullptr, {}, nullptr);
  Signature.resize(size_t(Size));
  EXPECT_EQ(Signature, Expected);
  P.ReleaseCryptoContext(Context);

  EXPECT_EQ(P.Sign(ALG_PK_RSA, RSA, true, Message, &SHA256), Expected);
  const ByteArray SHA256WithRSA = platform::StrToOID("1.2.840.113549.1.1.11");
  const auto ByOID = OneShot([&](void* Out, int32_t& OutSize) {
    P.Sign(SHA256WithRSA, {}, RSA, true, Message.data(), Len(Message), Out, OutSize, &SHA256, {}, nullptr);
  });
  // Stops the test when no output came back, because the next line dereferences the result.
  ASSERT_TRUE(ByOID);
  EXPECT_EQ(*ByOID, Expected);

  TCustomCryptoKey* Public = P.CreateKey(ALG_PK_RSA, 0, nullptr);
  const ByteArray PublicBlob = ReadFixture("rsa2048-pub.der");
  Public->ImportPublic(PublicBlob.data(), Len(PublicBlob), nullptr);
  EXPECT_EQ(P.VerifyDetached(ALG_PK_RSA, Public, Message, Expected, &SHA256), pkvrSuccess);
  // A wrong message gives the result code for a bad signature and no exception, so callers can
  // tell it from pkvrFailure, which the missing buffer causes further down.
  EXPECT_EQ(P.VerifyDetached(ALG_PK_RSA, Public, BytesOf("other"), Expected, &SHA256), pkvrInvalidSignature);
  EXPECT_EQ(P.VerifyDetached(SHA256WithRSA, {}, Public, Message.data(), Len(Message), Expected.data(), Len(Expected),
                             &SHA256, {}, nullptr),
            pkvrSuccess);

  // Verification contexts: the signature makes the detached form; VerifyFinal without a
  // buffer only reports failure and a size of 1.
  TCustomCryptoContext* Verifying = P.VerifyInit(ALG_PK_RSA, Public, Expected.data(), Len(Expected), &SHA256, {}, nullptr);
  EXPECT_EQ(dynamic_cast<TBuiltInCryptoContext&>(*Verifying).Operation(),
            TBuiltInCryptoContextOperation::ccoVerifyDetached);
  // Updates of a verification follow the same buffer rule as those of signing: one byte of scratch
  // space must be offered, though no data comes out.
  Size = 1;
  P.VerifyUpdate(Verifying, Message.data(), Len(Message), &Scratch, Size, nullptr, {}, nullptr);
  Size = 0;
  EXPECT_EQ(P.VerifyFinal(Verifying, nullptr, Size, nullptr, {}, nullptr), pkvrFailure);
  EXPECT_EQ(Size, 1);
  // Size still holds the 1 that the failed call reported, which is just the length of Scratch. The
  // same context now gives the real verdict, so the failure above has used nothing up.
  EXPECT_EQ(P.VerifyFinal(Verifying, &Scratch, Size, nullptr, {}, nullptr), pkvrSuccess);
  EXPECT_EQ(Size, 0);
  P.ReleaseCryptoContext(Verifying);
}

// Encryption collects the input and works at Final, twice with a buffer: once to size it.
TEST_F(BuiltInProviderPublicKeys, RSAEncryptionSpoolsUntilFinal) {
  TCustomCryptoKey* RSA = Key(ALG_PK_RSA, "rsa2048.der");
  const ByteArray OpenSSLCipher = ReadFixture("rsa2048-pkcs1.enc");
  const auto Plain = OneShot([&](void* Out, int32_t& Size) {
    P.Decrypt(ALG_PK_RSA, 0, RSA, OpenSSLCipher.data(), Len(OpenSSLCipher), Out, Size, nullptr, {}, nullptr);
  });
  ASSERT_TRUE(Plain);
  EXPECT_EQ(*Plain, Message);
  // Pieces of 100 and 7 bytes split the 256-byte RSA block, so the context has to join them before
  // it can decrypt anything.
  const auto Streamed = ProviderJob(P, P.DecryptInit(ALG_PK_RSA, 0, RSA, nullptr, {}, nullptr), false, OpenSSLCipher,
                                    {100, 7});
  ASSERT_TRUE(Streamed);
  EXPECT_EQ(*Streamed, Message);

  TCustomCryptoContext* Context = P.EncryptInit(ALG_PK_RSA, 0, RSA, nullptr, {}, nullptr);
  int32_t Size = 0;
  P.EncryptUpdate(Context, Message.data(), Len(Message), nullptr, Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 1);  // nothing taken
  uint8_t Scratch = 0;
  Size = 1;
  P.EncryptUpdate(Context, Message.data(), Len(Message), &Scratch, Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 0);
  // The spool holds the message exactly once, which shows that the size query before it added
  // nothing.
  EXPECT_EQ(dynamic_cast<TBuiltInCryptoContext&>(*Context).Spool(), Message);
  Size = 0;
  // The output length comes from the key and not from the message: 2048 bits give 256 bytes
  // however short the plaintext is.
  P.EncryptFinal(Context, nullptr, Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 256);
  // As with signing, a buffer that is one byte short throws and leaves the spooled input in place,
  // so the next call on this context can still encrypt it.
  ByteArray Cipher(255);
  Size = 255;
  ExpectError<EBuiltInCryptoProviderError>(
      [&] { P.EncryptFinal(Context, Cipher.data(), Size, nullptr, {}, nullptr); }, "Buffer too small");
  Cipher.resize(256);
  Size = 256;
  P.EncryptFinal(Context, Cipher.data(), Size, nullptr, {}, nullptr);
  EXPECT_EQ(Size, 256);
  P.ReleaseCryptoContext(Context);
  // PKCS#1 v1.5 encryption puts random padding into the block, so the new ciphertext differs from
  // openssl's and cannot be compared with the fixture. Decrypting it again is the check.
  const auto Back = OneShot([&](void* Out, int32_t& OutSize) {
    P.Decrypt(ALG_PK_RSA, 0, RSA, Cipher.data(), Len(Cipher), Out, OutSize, nullptr, {}, nullptr);
  });
  ASSERT_TRUE(Back);
  EXPECT_EQ(*Back, Message);

  // OAEP (SHA-1) chosen through the scheme property.
  TRelativeDistinguishedName OAEP;
  // With null parameters the calls above used PKCS#1 v1.5. The scheme is not detected from the
  // ciphertext, so it has to be passed along for an OAEP block.
  OAEP.Add(CTXPROP_ALG_SCHEME, BytesOf("oaep"));
  const ByteArray OAEPCipher = ReadFixture("rsa2048-oaep-sha1.enc");
  const auto OAEPPlain = OneShot([&](void* Out, int32_t& OutSize) {
    P.Decrypt(ALG_PK_RSA, 0, RSA, OAEPCipher.data(), Len(OAEPCipher), Out, OutSize, &OAEP, {}, nullptr);
  });
  ASSERT_TRUE(OAEPPlain);
  EXPECT_EQ(*OAEPPlain, Message);
}

TEST_F(BuiltInProviderPublicKeys, DSASignatures) {
  TCustomCryptoKey* DSA = Key(ALG_PK_DSA, "dsa1024.der");
  const TRelativeDistinguishedName SHA1 = Hash(ALG_HASH_SHA1);
  EXPECT_EQ(P.VerifyDetached(ALG_PK_DSA, DSA, Message, ReadFixture("dsa1024-sha1.sig"), &SHA1), pkvrSuccess);
  // A DSA signature depends on a per-signature number as well as on key and message, so the new
  // one is checked by verifying it and not by comparing it with openssl's bytes.
  const ByteArray Signature = P.Sign(ALG_PK_DSA, DSA, true, Message, &SHA1);
  EXPECT_EQ(P.VerifyDetached(ALG_PK_DSA, DSA, Message, Signature, &SHA1), pkvrSuccess);
  EXPECT_EQ(P.VerifyDetached(ALG_PK_DSA, DSA, BytesOf("other"), Signature, &SHA1), pkvrInvalidSignature);
  // Without a signature a verification context takes the form that recovers the data.
  TCustomCryptoContext* Recovering = P.VerifyInit(ALG_PK_DSA, DSA, nullptr, 0, nullptr, {}, nullptr);
  EXPECT_EQ(dynamic_cast<TBuiltInCryptoContext&>(*Recovering).Operation(), TBuiltInCryptoContextOperation::ccoVerify);
  P.ReleaseCryptoContext(Recovering);
}

TEST_F(BuiltInProviderPublicKeys, ContextProperties) {
  TCustomCryptoKey* RSAKey = Key(ALG_PK_RSA, "rsa2048.der");
  const ByteArray SHA256 = HashAlgorithmIdToOID(ALG_HASH_SHA256);
  // Opens a new signing context for each call, makes the writes in the order given and returns the
  // scheme that results. With a context per call, no earlier write can show through, so the
  // outcome depends on the listed writes and their order alone.
  const auto Scheme = [&](std::initializer_list<std::pair<std::string_view, ByteArray>> Writes) {
    TCustomCryptoContext* Context = P.SignInit(ALG_PK_RSA, RSAKey, true, nullptr, {}, nullptr);
    for (const auto& [PropID, Value] : Writes) Context->SetContextProp(PropID, Value);
    const ByteArray Result = Context->GetContextProp(CTXPROP_ALG_SCHEME, {});
    P.ReleaseCryptoContext(Context);
    return platform::StringOf(Result);
  };
  // Writing a hash OID sets the scheme back to pkcs#1, so a pss chosen before it is lost. Callers
  // who want PSS have to write the hash first and the scheme second, as the next line does.
  EXPECT_EQ(Scheme({{CTXPROP_ALG_SCHEME, BytesOf("pss")}, {CTXPROP_HASH_ALGORITHM, SHA256}}), "pkcs#1");
  EXPECT_EQ(Scheme({{CTXPROP_HASH_ALGORITHM, SHA256}, {CTXPROP_ALG_SCHEME, BytesOf("pss")}}), "pss");
  EXPECT_EQ(Scheme({{CTXPROP_HASH_ALGORITHM, BytesOf("ssl-hash")}}), "pkcs#1");

  TCustomCryptoContext* RSA = P.SignInit(ALG_PK_RSA, RSAKey, true, nullptr, {}, nullptr);
  // This property takes a special name as well as an OID and returns whichever was written last.
  // The OID written next replaces the name completely.
  RSA->SetContextProp(CTXPROP_HASH_ALGORITHM, BytesOf("ssl-hash"));
  EXPECT_EQ(RSA->GetContextProp(CTXPROP_HASH_ALGORITHM, {}), BytesOf("ssl-hash"));
  RSA->SetContextProp(CTXPROP_HASH_ALGORITHM, SHA256);
  EXPECT_EQ(RSA->GetContextProp(CTXPROP_HASH_ALGORITHM, {}), SHA256);
  // Property values travel as byte buffers, so numbers and flags go through the conversion helpers
  // in both directions.
  RSA->SetContextProp(CTXPROP_SALT_SIZE, IntegerToPropertyBuffer(20));
  EXPECT_EQ(PropertyBufferToInteger(RSA->GetContextProp(CTXPROP_SALT_SIZE, {}), 0), 20);
  RSA->SetContextProp(CTXPROP_USE_ALGORITHM_PREFIX, BooleanToPropertyBuffer(false));
  EXPECT_EQ(RSA->GetContextProp(CTXPROP_USE_ALGORITHM_PREFIX, {}), BooleanToPropertyBuffer(false));
  RSA->SetContextProp(CTXPROP_INPUT_IS_HASH, BooleanToPropertyBuffer(true));
  EXPECT_EQ(RSA->GetContextProp(CTXPROP_INPUT_IS_HASH, {}), BooleanToPropertyBuffer(true));
  const ByteArray MGF1 = platform::StrToOID("1.2.840.113549.1.1.8");
  RSA->SetContextProp(CTXPROP_MGF_ALGORITHM, MGF1);
  EXPECT_EQ(RSA->GetContextProp(CTXPROP_MGF_ALGORITHM, {}), MGF1);
  // Scheme names are case-sensitive: "pss" was accepted above, while "PSS" is refused and quoted
  // in the message.
  ExpectError<EBuiltInCryptoProviderError>([&] { RSA->SetContextProp(CTXPROP_ALG_SCHEME, BytesOf("PSS")); },
                                           "Unsupported property value (PSS)");
  // Questions that belong to another kind of context throw an error naming that kind. Returning
  // some default would hide the mix-up from the caller.
  ExpectError<EBuiltInCryptoProviderError>([&] { RSA->BlockSize(); }, "Not a symmetric cipher context");
  ExpectError<EBuiltInCryptoProviderError>([&] { RSA->GetContextProp(CTXPROP_SKIP_KEYSTREAM_BYTES, {}); },
                                           "Not a RC4 context");
  // Only a positive estimate is required here, so the exact figure is left open.
  EXPECT_GT(RSA->EstimateOutputSize(10), 0);
  P.ReleaseCryptoContext(RSA);

  TCustomCryptoContext* DSA = P.SignInit(ALG_PK_DSA, Key(ALG_PK_DSA, "dsa1024.der"), true, nullptr, {}, nullptr);
  // On a DSA context the hash property reads as empty, and not as the second argument "d". The
  // write that follows is dropped without an error.
  EXPECT_TRUE(DSA->GetContextProp(CTXPROP_HASH_ALGORITHM, BytesOf("d")).empty());
  DSA->SetContextProp(CTXPROP_HASH_ALGORITHM, SHA256);  // ignored
  // These properties are stricter than the hash property: reading them from a DSA context throws
  // instead of giving an empty value.
  for (const std::string_view PropID : {CTXPROP_SALT_SIZE, CTXPROP_USE_ALGORITHM_PREFIX, CTXPROP_HASH_FUNC_OID})
    ExpectError<EBuiltInCryptoProviderError>([&] { DSA->GetContextProp(PropID, {}); }, "Not a RSA context");
  P.ReleaseCryptoContext(DSA);
}

TEST_F(BuiltInProviderPublicKeys, KeyLengthLimitAndRefusals) {
  TCustomCryptoKey* RSA = Key(ALG_PK_RSA, "rsa2048.der");
  // The limit is in bits and is checked when the context is opened: 2048 is more than 1024, so
  // SignInit throws.
  P.Options().SetMaxPublicKeySize(1024);
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignInit(ALG_PK_RSA, RSA, true, nullptr, {}, nullptr); },
                                           "Public key is too long");
  // Zero lifts the limit, and the key that was just refused opens a context on the next line.
  P.Options().SetMaxPublicKeySize(0);
  TCustomCryptoContext* Context = P.SignInit(ALG_PK_RSA, RSA, true, nullptr, {}, nullptr);
  int32_t Size = 0;
  // A public-key context handed to a hash call must be recognised and refused, not treated as a
  // hash context. The SignFinal call on a hash context below checks the opposite direction.
  ExpectError<EBuiltInCryptoProviderError>([&] { P.HashUpdate(Context, "x", 1, nullptr, {}, nullptr); },
                                           "Invalid context");
  ExpectError<EBuiltInCryptoProviderError>([&] { Context->Clone(nullptr); }, "Cannot clone a context");
  P.ReleaseCryptoContext(Context);
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignInit(ALG_PK_RSA, nullptr, true, nullptr, {}, nullptr); },
                                           "Invalid key material");
  // The key and IV have the right lengths for AES-128, so the refusal comes from the algorithm and
  // not from the key material.
  TCustomCryptoKey* AES = MakeProviderKey(P, ALG_CIPHER_AES128, ByteArray(16, 1), ByteArray(16, 2));
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignInit(ALG_CIPHER_AES128, AES, true, nullptr, {}, nullptr); },
                                           "Invalid algorithm");
  // This local hides the fixture's Hash function for the rest of the test.
  TCustomCryptoContext* Hash = P.HashInit(ALG_HASH_SHA1, nullptr, nullptr, {}, nullptr);
  ExpectError<EBuiltInCryptoProviderError>([&] { P.SignFinal(Hash, nullptr, Size, nullptr, {}, nullptr); },
                                           "Invalid context");
  P.ReleaseCryptoContext(Hash);
}

}  // namespace
}  // namespace corvane::crypto
