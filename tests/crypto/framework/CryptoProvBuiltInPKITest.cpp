// The public-key engine contract and the RSA and DSA engines over built-in keys, with
// openssl-made signatures and ciphertexts as known answers.
#include "crypto/framework/builtin/CryptoProvBuiltInPKI.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "PKTestSupport.h"
#include "TestProviders.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIDSA.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIKeys.h"
#include "crypto/framework/builtin/CryptoProvBuiltInPKIRSA.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/framework/builtin/RSAPadding.h"
#include "crypto/primitives/ASN1.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"
#include "platform/BufferTypeList.h"
#include "platform/OID.h"

namespace corvane::crypto::test {
namespace {

using platform::ByteArray;
using platform::BytesOf;
using platform::HexToBytes;

int32_t Len(const ByteArray& B) { return int32_t(B.size()); }

// The engines' own error is the default type; key errors and refused signatures have to be named
// by the caller.
template <class TError = EBuiltInCryptoProviderError>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const TError& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

ByteArray Sha1(const ByteArray& D) { return DigestBytes(SHA1Digest(D.data(), uint32_t(D.size()))); }
ByteArray Sha256(const ByteArray& D) { return DigestBytes(SHA256Digest(D.data(), uint32_t(D.size()))); }

// The first call, with a null buffer, gets the room needed and the second signs. The result is cut
// to the size written back, because a DSA signature may be shorter than its estimate.
ByteArray SignDetached(TBuiltInPublicKeyCrypto& Engine, const ByteArray& Data) {
  int32_t Size = 0;
  Engine.SignDetached(Data.data(), Len(Data), nullptr, Size);
  ByteArray Out(static_cast<size_t>(Size));
  Engine.SignDetached(Data.data(), Len(Data), Out.data(), Size);
  Out.resize(size_t(Size));
  return Out;
}

// A bad signature comes back as a result code, while an operation the engine lacks still throws.
int32_t VerifyDetached(TBuiltInPublicKeyCrypto& Engine, const ByteArray& Data, const ByteArray& Sig) {
  return Engine.VerifyDetached(Data.data(), Len(Data), Sig.data(), Len(Sig));
}

class PKIEngines : public ::testing::Test {
protected:
  // The caller must keep the returned key for as long as an engine uses it, since SetKeyMaterial
  // is given only the raw pointer.
  std::unique_ptr<TBuiltInRSACryptoKey> RSAKey(const char* Name = "rsa2048.der") {
    auto Key = std::make_unique<TBuiltInRSACryptoKey>(Provider.get());
    const ByteArray Blob = ReadFixture(Name);
    Key->ImportSecret(Blob.data(), Len(Blob), nullptr);
    return Key;
  }
  std::unique_ptr<TBuiltInDSACryptoKey> DSAKey() {
    auto Key = std::make_unique<TBuiltInDSACryptoKey>(Provider.get());
    const ByteArray Blob = ReadFixture("dsa1024.der");
    Key->ImportSecret(Blob.data(), Len(Blob), nullptr);
    return Key;
  }

  TCryptoProviderPtr<TStubProvider> Provider = CreateCryptoProvider<TStubProvider>();
  const ByteArray Message = ReadFixture("msg.bin");
};
// The same, for the tests that also ask openssl.
class PKIEnginesInterop : public PKIEngines {};

// An engine whose Update fails, recording whether Final ran.
class TFailingUpdateEngine : public TBuiltInPublicKeyCrypto {
public:
  bool SupportsEncryption() const override { return true; }
  bool SupportsSigning() const override { return true; }
  void EncryptInit() override {}
  // Throws after the size check has passed, so that the failure falls between Init and Final.
  void EncryptUpdate(const void*, int32_t) override { throw EBuiltInCryptoProviderError("update failed"); }
  void EncryptFinal() override { FinalRan = true; }
  // Less than the 8 bytes the test offers; a larger estimate would end Encrypt with a size error
  // before Update was reached.
  int64_t EstimateOutputSize(const void*, int64_t, TBuiltInPublicKeyOperation) override { return 4; }
  bool FinalRan = false;
};

TEST_F(PKIEngines, BaseClassSuppliesNothing) {
  TBuiltInPublicKeyCrypto Base;
  EXPECT_EQ(TBuiltInPublicKeyCrypto::GetName(), "Empty");
  int32_t Size = 0;
  // Wrapped as functions so that one loop can check them. Even the two Supports questions throw
  // instead of answering false, so an engine has to override both.
  const std::function<void()> Calls[] = {
      [&] { (void)Base.SupportsEncryption(); }, [&] { (void)Base.SupportsSigning(); }, [&] { Base.SignInit(true); },
      [&] { Base.SignFinal(nullptr, Size); },  [&] { Base.EncryptFinal(); },           [&] { (void)Base.VerifyFinal(); },
      [&] { (void)Base.EstimateOutputSize(1, pkoEncrypt); },
  };
  for (const auto& Call : Calls) ExpectError(Call, "Unsupported operation");
}

TEST_F(PKIEngines, FinalRunsWhenUpdateFails) {
  TFailingUpdateEngine Engine;
  TBuiltInRSACryptoKey Key(Provider.get());
  // M and E are enough to make the key public, and encryption needs no secret part.
  Key.SetKeyProp(KEYPROP_RSA_M, {0xC1});
  Key.SetKeyProp(KEYPROP_RSA_E, {0x03});
  Engine.SetKeyMaterial(&Key);
  ByteArray Out(8);
  int32_t Size = 8;
  ExpectError([&] { Engine.Encrypt("ab", 2, Out.data(), Size); }, "update failed");
  // Final must run although Update threw, and it must not replace the error: the caller still sees
  // the message from Update.
  EXPECT_TRUE(Engine.FinalRan);
}

TEST_F(PKIEngines, OneShotSizeRules) {
  const auto Key = RSAKey();
  TBuiltInRSAPublicKeyCrypto Engine;
  Engine.SetKeyMaterial(Key.get());
  int32_t Size = 0;
  // With a null buffer the call only reports the room needed, here the length of the modulus: 2048
  // / 8 = 256.
  Engine.Encrypt(Message.data(), Len(Message), nullptr, Size);
  EXPECT_EQ(Size, 256);
  // Out can hold the result, so the refusal comes from the stated size alone.
  Size = 1;
  ByteArray Out(256);
  ExpectError([&] { Engine.Encrypt(Message.data(), Len(Message), Out.data(), Size); }, "Buffer too small");

  // The default type signs detached only, so an operation that carries the data needs another
  // type.
  Engine.SetCryptoType(rsapktSSL3);
  Size = 0;
  // Out holds no signature yet. A size query cannot give a verdict, so it returns pkvrFailure and
  // puts the needed room in Size; here that result does not mean a bad signature.
  EXPECT_EQ(Engine.Verify(Out.data(), 256, nullptr, Size), pkvrFailure);
  EXPECT_EQ(Size, 256);

  // Encryption and decryption through streams, from the middle of the input.
  Engine.SetCryptoType(rsapktPKCS1);
  platform::TMemoryStream In, Cipher, Plain;
  In.WriteBytes(BytesOf("skipped|"));
  In.WriteBytes(Message);
  // The prefix is 8 bytes long. Encryption starts at the current position, and the count of 0
  // takes everything from there to the end.
  In.SetPosition(8);
  Engine.Encrypt(In, Cipher, 0);
  EXPECT_EQ(Cipher.Size(), 256);
  // Writing left the position at the end, and decryption also reads from the current position.
  Cipher.SetPosition(0);
  Engine.Decrypt(Cipher, Plain, 0);
  ByteArray Result(static_cast<size_t>(Plain.Size()));
  Plain.SetPosition(0);
  Plain.ReadBuffer(Result.data(), Len(Result));
  EXPECT_EQ(Result, Message);
}

TEST_F(PKIEngines, RSADefaultEngineSignsLikeOpenSSL) {
  const auto Key = RSAKey();
  TBuiltInRSAPublicKeyCrypto Engine;
  EXPECT_EQ(Engine.CryptoType(), rsapktPKCS1);
  EXPECT_TRUE(Engine.SupportsEncryption() && Engine.SupportsSigning() && Engine.UseAlgorithmPrefix());
  // No hash is chosen yet, but signing falls back to SHA-1, as the first signature below shows.
  EXPECT_EQ(Engine.HashAlgorithm(), ALG_UNKNOWN);
  Engine.SetKeyMaterial(Key.get());
  // PKCS#1 v1.5 is deterministic: the signatures equal openssl's.
  EXPECT_EQ(SignDetached(Engine, Message), ReadFixture("rsa2048-pkcs1-sha1.sig"));
  Engine.SetHashAlgorithm(ALG_HASH_SHA256);
  EXPECT_EQ(SignDetached(Engine, Message), ReadFixture("rsa2048-pkcs1-sha256.sig"));

  // With the input as the hash, updates concatenate into the digest.
  Engine.SetInputIsHash(true);
  const ByteArray Digest = Sha256(Message);
  // The engine keeps a finished signature to hand out again, so the stepwise calls begin by
  // discarding the earlier one.
  Engine.ResetOutput();
  Engine.SignInit(true);
  // The 32-byte digest is passed as 10 and 22 bytes; were the engine to hash its input, the result
  // could not equal openssl's signature over the message.
  Engine.SignUpdate(Digest.data(), 10);
  Engine.SignUpdate(Digest.data() + 10, Len(Digest) - 10);
  int32_t Size = 0;
  // Finishing with a null buffer yields only the size; the signature can still be fetched
  // afterwards.
  Engine.SignFinal(nullptr, Size);
  ByteArray First(static_cast<size_t>(Size)), Second(static_cast<size_t>(Size));
  Engine.SignFinal(First.data(), Size);
  Engine.SignFinal(Second.data(), Size);  // handed out again, not signed anew
  EXPECT_EQ(First, ReadFixture("rsa2048-pkcs1-sha256.sig"));
  EXPECT_EQ(Second, First);
}

TEST_F(PKIEngines, RSAVerificationAdoptsAndThenHoldsTheHash) {
  const auto Key = RSAKey();
  TBuiltInRSAPublicKeyCrypto Engine;
  Engine.SetKeyMaterial(Key.get());
  // The engine starts with no hash set, so it takes SHA-256 from the signature itself and keeps
  // it.
  EXPECT_EQ(VerifyDetached(Engine, Message, ReadFixture("rsa2048-pkcs1-sha256.sig")), pkvrSuccess);
  EXPECT_EQ(Engine.HashAlgorithm(), ALG_HASH_SHA256);
  EXPECT_EQ(VerifyDetached(Engine, BytesOf("other"), ReadFixture("rsa2048-pkcs1-sha256.sig")), pkvrInvalidSignature);
  // A good signature over the same message, but made with SHA-1.
  const ByteArray OtherHash = ReadFixture("rsa2048-pkcs1-sha1.sig");
  ExpectError<ECryptoProviderInvalidSignatureError>(
      [&] { Engine.VerifyInit(true, OtherHash.data(), Len(OtherHash)); },
      platform::FormatText("Hash algorithm mismatch (%d)", ALG_HASH_SHA1));
  // An engine that has adopted one hash therefore refuses genuine signatures made with another.
  // The one-shot call turns the mismatch error into a result.
  EXPECT_EQ(VerifyDetached(Engine, Message, OtherHash), pkvrInvalidSignature);
}

TEST_F(PKIEngines, RSARejectsMalformedSignatures) {
  const auto Key = RSAKey("rsa1024.der");
  const ByteArray Blob = ReadFixture("rsa1024.der");
  // Signatures over arbitrary block contents, with the raw PKCS#1 signer.
  auto SignBlock = [&](const ByteArray& Data) {
    ByteArray Out(129);  // room for n's content, sign byte included
    int32_t Size = 129;
    EXPECT_TRUE(RSASignPKCS1(Data.data(), Len(Data), Blob.data(), Len(Blob), Out.data(), Size));
    Out.resize(size_t(Size));
    return Out;
  };
  const ByteArray Digest = Sha1(Message), Prefix = HexToBytes("3021300906052B0E03021A05000414");
  ByteArray Good = Prefix;
  Good.insert(Good.end(), Digest.begin(), Digest.end());
  // A complete DigestInfo with one byte after it; a check that parsed the structure and ignored
  // the rest would accept it.
  ByteArray Trailing = Good;
  Trailing.push_back(0x00);
  // The same DigestInfo with a long-form length octet.
  ByteArray LongForm = HexToBytes("308121300906052B0E03021A05000414");
  // The length is still 33, written in two bytes where DER demands one. Accepting it would give
  // one digest several valid encodings.
  LongForm.insert(LongForm.end(), Digest.begin(), Digest.end());

  // A type 2 (encryption) block.
  ByteArray Cipher(128);
  int32_t Size = 128;
  const ByteArray N = Key->GetKeyProp(KEYPROP_RSA_M, {}), D = Key->GetKeyProp(KEYPROP_RSA_D, {});
  // Laid out by hand: 0, 2, then 98 nonzero filler bytes, the zero at index 100 and 27 bytes of
  // data, 128 in all. The private operation is applied to it directly because the signer above
  // would add padding of its own.
  ByteArray EM(128, 0x55);
  EM[0] = 0;
  EM[1] = 2;
  EM[100] = 0;
  ASSERT_TRUE(RSAPrivateExponentOperation(EM.data(), 128, N.data(), Len(N), nullptr, 0, D.data(), Len(D),
                                          Cipher.data(), Size));
  const ByteArray GoodSignature = SignBlock(Good);
  ByteArray LeadingZero = GoodSignature;
  LeadingZero.insert(LeadingZero.begin(), 0x00);

  TBuiltInRSAPublicKeyCrypto Engine;
  Engine.SetKeyMaterial(Key.get());
  // Shows that the helper and the prefix are right, and settles the engine on SHA-1, so each
  // refusal below is due to its own defect.
  EXPECT_EQ(VerifyDetached(Engine, Message, GoodSignature), pkvrSuccess);
  // VerifyInit names each refusal; the one-shot verification turns it into a result.
  const std::pair<ByteArray, const char*> Refused[] = {
      {SignBlock(Trailing), "Bad signature formatting"},
      {SignBlock(LongForm), "Bad signature formatting"},
      {SignBlock(Digest), "Bad signature formatting"},
      {ByteArray(128, 0x33), "Invalid signature"},
      {ByteArray(129, 0xFF), "Invalid signature"},
      {LeadingZero, "Invalid signature"},  // longer than the modulus: another encoding of a good one
      {ByteArray(5000, 0x01), "Invalid signature"},
      {Cipher, "Invalid signature"},
  };
  // The first three unpad correctly but do not hold exactly the expected DigestInfo. The rest are
  // refused earlier, for their length or because no signature block comes out.
  for (const auto& [Signature, Why] : Refused) {
    ExpectError<ECryptoProviderInvalidSignatureError>(
        [&] { Engine.VerifyInit(true, Signature.data(), Len(Signature)); }, Why);
    EXPECT_EQ(VerifyDetached(Engine, Message, Signature), pkvrInvalidSignature) << Why;
  }
}

TEST_F(PKIEngines, RSAAlgorithmsAndEstimates) {
  EXPECT_FALSE(TBuiltInRSAPublicKeyCrypto::IsAlgorithmSupported(13));
  EXPECT_TRUE(TBuiltInRSAPublicKeyCrypto::IsAlgorithmSupported(12));
  ExpectError([] { TBuiltInRSAPublicKeyCrypto Engine(13); }, "Unsupported algorithm (13)");
  // Not listed as supported, yet an engine can be built from it, unlike 1.2.3, which the
  // constructor rejects. The refusal comes only when signing starts.
  const ByteArray OIW = platform::StrToOID("1.3.14.3.2.29");
  EXPECT_FALSE(TBuiltInRSAPublicKeyCrypto::IsAlgorithmSupported(OIW));
  ExpectError([] { TBuiltInRSAPublicKeyCrypto Engine(platform::StrToOID("1.2.3")); }, "Unsupported algorithm (1.2.3)");
  EXPECT_EQ(TBuiltInRSAPublicKeyCrypto(ALG_SIG_SHA256_RSA).OID(), platform::StrToOID("1.2.840.113549.1.1.11"));

  const auto Key = RSAKey();
  TBuiltInRSAPublicKeyCrypto Unhashed(OIW);
  Unhashed.SetKeyMaterial(Key.get());
  ExpectError<cryptoprovbuiltinhash::EHashFunctionUnsupportedError>([&] { Unhashed.SignInit(true); },
                                                                    "Unsupported algorithm (32767)");

  TBuiltInRSAPublicKeyCrypto Engine;
  Engine.SetKeyMaterial(Key.get());
  // The default PKCS#1 type has no estimate for a signature that carries its data.
  ExpectError([&] { Engine.EstimateOutputSize(10, pkoSign); }, "Only detached signing supported");
  Engine.SetCryptoType(rsapktSSL3);
  // However short the input, the output fills the modulus.
  EXPECT_EQ(Engine.EstimateOutputSize(36, pkoSign), 256);
  Engine.SetInputIsHash(true);
  // PKCS#1 padding takes at least 11 bytes, so 256 - 11 = 245 is the most that fits and 246 is the
  // first length refused. The limit matters once the input is the hash, since it then enters the
  // block at its own length.
  ExpectError([&] { Engine.EstimateOutputSize(246, pkoSign); }, "Input too long");
  // One byte more than the modulus itself.
  ExpectError([&] { Engine.EstimateOutputSize(257, pkoEncrypt); }, "Input too long");

  TBuiltInRSAPublicKeyCrypto OAEP(ALG_SIG_RSA_OAEP);
  OAEP.SetKeyMaterial(Key.get());
  // OAEP only encrypts, so verification throws and does not report an invalid signature.
  ExpectError([&] { VerifyDetached(OAEP, Message, Message); }, "Unsupported operation");
  TBuiltInDSACryptoKey Dsa(Provider.get());
  // The kind of key is checked when it is attached, before any operation and although this key is
  // empty.
  ExpectError([&] { OAEP.SetKeyMaterial(&Dsa); }, "Bad key material");
}

TEST_F(PKIEnginesInterop, RSAPSSAndOAEPFollowTheKeySettings) {
  const auto Key = RSAKey();
  // PSS takes its hash and salt length from the key and not from the engine. They must match how
  // the fixture was signed: SHA-256 with a 32-byte salt.
  Key->SetKeyProp(KEYPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(ALG_HASH_SHA256));
  Key->SetKeyProp(KEYPROP_SALT_SIZE, IntegerToPropertyBuffer(32));
  TBuiltInRSAPublicKeyCrypto PSS(ALG_SIG_RSA_PSS);
  PSS.SetKeyMaterial(Key.get());
  EXPECT_EQ(VerifyDetached(PSS, Message, ReadFixture("rsa2048-pss-sha256.sig")), pkvrSuccess);
  EXPECT_EQ(VerifyDetached(PSS, BytesOf("other"), ReadFixture("rsa2048-pss-sha256.sig")), pkvrInvalidSignature);
  // The salt is random, so the signature cannot be compared with a stored one; it is verified
  // instead, by this engine and by openssl where that is installed.
  const ByteArray Sig = SignDetached(PSS, Message);
  EXPECT_EQ(VerifyDetached(PSS, Message, Sig), pkvrSuccess);
  if (OpenSSLAvailable()) {
    TTempDir Dir;
    EXPECT_TRUE(RunOpenSSL("pkeyutl -verify -pubin -keyform DER -inkey " + FixturePath("rsa2048-pub.der") +
                           " -rawin -in " + FixturePath("msg.bin") + " -sigfile " + Dir.Write("sig", Sig) +
                           " -digest sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32"));
  }
  // The engine is already attached to this key and still sees the change, because the settings are
  // read when it signs.
  Key->SetKeyProp(KEYPROP_TRAILER_FIELD, IntegerToPropertyBuffer(2));
  PSS.ResetOutput();
  ExpectError([&] { SignDetached(PSS, Message); }, "Unsupported property value (2/513)");

  // The same key moves on to OAEP and keeps SHA-256 from above, which the ciphertext needs. The
  // trailer value of 2 does not disturb decryption.
  Key->SetKeyProp(KEYPROP_KEY_FORMAT, BytesOf("oaep"));
  TBuiltInRSAPublicKeyCrypto OAEP(ALG_SIG_RSA_OAEP);
  OAEP.SetKeyMaterial(Key.get());
  const ByteArray Cipher = ReadFixture("rsa2048-oaep-sha256.enc");
  // Holds the capacity going in and the plaintext length coming out.
  int32_t Size = 256;
  ByteArray Plain(256);
  OAEP.Decrypt(Cipher.data(), Len(Cipher), Plain.data(), Size);
  Plain.resize(size_t(Size));
  EXPECT_EQ(Plain, Message);
  TBuiltInRSAPublicKeyCrypto PKCS1;
  PKCS1.SetKeyMaterial(Key.get());
  // The key is still marked for OAEP, and an engine refuses a key whose format belongs to another
  // scheme.
  ExpectError([&] { SignDetached(PKCS1, Message); }, "Invalid key material type");
}

TEST_F(PKIEnginesInterop, DSAEngineSignsAndVerifies) {
  const auto Key = DSAKey();
  TBuiltInDSAPublicKeyCrypto Engine;
  Engine.SetKeyMaterial(Key.get());
  // An upper bound: with a 20-byte q, r and s take at most 2 + 21 bytes each and the sequence
  // header 2, which makes 48.
  EXPECT_EQ(Engine.EstimateOutputSize(0, pkoSign), 56);
  EXPECT_EQ(VerifyDetached(Engine, Message, ReadFixture("dsa1024-sha1.sig")), pkvrSuccess);
  // Each DSA signature uses a fresh random number, so it is checked by verifying and not against
  // the fixture.
  const ByteArray Sig = SignDetached(Engine, Message);
  EXPECT_EQ(VerifyDetached(Engine, Message, Sig), pkvrSuccess);
  int32_t Size = 64;
  ByteArray Carried(64);
  // Sign and SignDetached give the same kind of result, since a DSA signature cannot carry the
  // message.
  Engine.Sign(Message.data(), Len(Message), Carried.data(), Size);
  Carried.resize(size_t(Size));
  EXPECT_EQ(VerifyDetached(Engine, Message, Carried), pkvrSuccess);
  // For the same reason nothing can be recovered from one, and Verify throws.
  ExpectError([&] { Engine.Verify(Sig.data(), Len(Sig), Carried.data(), Size); }, "Unsupported operation");
  if (OpenSSLAvailable()) {
    TTempDir Dir;
    EXPECT_TRUE(RunOpenSSL("pkeyutl -verify -pubin -keyform DER -inkey " + FixturePath("dsa1024-pub.der") +
                           " -rawin -digest sha1 -in " + FixturePath("msg.bin") + " -sigfile " + Dir.Write("s", Sig)));
  }
}

TEST_F(PKIEngines, DSAHashesLongerThanQAndBadSignatures) {
  const auto Key = DSAKey();
  TBuiltInDSAPublicKeyCrypto Engine(ALG_SIG_DSA_SHA1);
  Engine.SetKeyMaterial(Key.get());
  Engine.SetInputIsHash(true);
  // 32 bytes against a q of 20: only the leftmost 20 bytes count, so the shortened hash verifies
  // the same signature.
  const ByteArray Long = Sha256(Message);
  const ByteArray Sig = SignDetached(Engine, Long);
  EXPECT_EQ(VerifyDetached(Engine, ByteArray(Long.begin(), Long.begin() + 20), Sig), pkvrSuccess);
  const ByteArray Q = Key->GetKeyProp(KEYPROP_DSA_Q, {});
  platform::TBufferTypeList OutOfRange;
  // r must be below q, so r = q is the smallest value that is too large; s = 1 is within range.
  OutOfRange.Add(IntegerToASN1Content(Q));
  OutOfRange.Add(IntegerToASN1Content(ByteArray{0x01}));
  // An r of thousands of bytes, beyond what the arithmetic holds.
  platform::TBufferTypeList Oversized;
  Oversized.Add(IntegerToASN1Content(ByteArray(5000, 0x7F)));
  Oversized.Add(IntegerToASN1Content(ByteArray{0x01}));
  // All of these must end in a result and not an exception: no bytes, an element that is not a
  // sequence, r out of range and r far too long.
  for (const ByteArray& Bad :
       {ByteArray{}, HexToBytes("0401FF"), WriteASN1Sequence(OutOfRange), WriteASN1Sequence(Oversized)})
    EXPECT_EQ(VerifyDetached(Engine, Long, Bad), pkvrInvalidSignature) << platform::BytesToHex(Bad);

  EXPECT_TRUE(TBuiltInDSAPublicKeyCrypto(ALG_SIG_DSA_SHA1).OID() == platform::StrToOID("1.2.840.10040.4.3"));
  ExpectError([] { TBuiltInDSAPublicKeyCrypto Engine(0); }, "Unsupported algorithm (0)");
  TBuiltInDSACryptoKey Empty(Provider.get());
  // With x but no q the key can be attached, but the signature size depends on q and so cannot be
  // estimated.
  Empty.SetKeyProp(KEYPROP_DSA_X, {0x01});
  TBuiltInDSAPublicKeyCrypto NoQ;
  NoQ.SetKeyMaterial(&Empty);
  ExpectError([&] { NoQ.EstimateOutputSize(0, pkoSign); }, "Bad key material");
  // The same incomplete key gives a different error here, so the operation is checked before the
  // key.
  ExpectError([&] { NoQ.EstimateOutputSize(0, pkoEncrypt); }, "Unsupported operation");
}

}  // namespace
}  // namespace corvane::crypto::test
