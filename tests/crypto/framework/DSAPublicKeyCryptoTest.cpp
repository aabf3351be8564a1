// DSA key material and the DSA public-key facade: generated and openssl-made keys through
// their saved forms, signatures across both tools, verification results, the signature
// codec and the creation rules.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"
#include "platform/OID.h"

namespace corvane::crypto::test {
namespace {

std::unique_ptr<TDSAKeyMaterial> LoadedDSA() {
  auto Key = std::make_unique<TDSAKeyMaterial>(&PKProvider());
  const ByteArray Blob = ReadFixture("dsa1024.der");
  Key->LoadSecret(Blob.data(), static_cast<int32_t>(Blob.size()));
  return Key;
}

// One 1024-bit key generated here, shared by the tests.
TDSAKeyMaterial& GeneratedKey() {
  static const auto Key = [] {
    auto K = std::make_unique<TDSAKeyMaterial>(&PKProvider());
    K->Generate(1024);
    return K;
  }();
  return *Key;
}

TEST(DSAKeyMaterial, GeneratedKeyLoadsBackFromEverySavedForm) {
  TDSAKeyMaterial& Key = GeneratedKey();
  ASSERT_TRUE(Key.SecretKey());
  EXPECT_EQ(Key.Bits(), 1024);
  EXPECT_EQ(Key.QBits(), 160);
  EXPECT_TRUE(Key.Valid());
  Key.SetStrictKeyValidation(true);
  EXPECT_TRUE(Key.Valid());
  Key.SetStrictKeyValidation(false);

  const ByteArray Secret = SavedSecret(Key);
  TDSAKeyMaterial FromSecret(&PKProvider());
  FromSecret.LoadSecret(Secret.data(), static_cast<int32_t>(Secret.size()));
  EXPECT_TRUE(FromSecret.Equals(Key, false));
  EXPECT_EQ(FromSecret.X(), Key.X());

  // The public blob carries Y only; the domain values come separately.
  const ByteArray Public = SavedPublic(Key);
  EXPECT_EQ(Public[0], 0x02);
  TDSAKeyMaterial FromPublic(&PKProvider());
  FromPublic.LoadPublic(Public.data(), static_cast<int32_t>(Public.size()));
  EXPECT_FALSE(FromPublic.PublicKey());
  FromPublic.SetP(Key.P());
  FromPublic.SetQ(Key.Q());
  FromPublic.SetG(Key.G());
  EXPECT_TRUE(FromPublic.PublicKey());
  EXPECT_FALSE(FromPublic.SecretKey());
  EXPECT_TRUE(FromPublic.Equals(Key, true));
  EXPECT_TRUE(Key.Equals(FromPublic, false)) << "a private key equals its public half";

  // The four public values as buffers.
  int32_t PSize = 0, QSize = 0, GSize = 0, YSize = 0;
  Key.ExportPublicKey(nullptr, PSize, nullptr, QSize, nullptr, GSize, nullptr, YSize);
  EXPECT_EQ(QSize, 20);
  ByteArray P(PSize), Q(QSize), G(GSize), Y(YSize);
  int32_t QShort = QSize - 1;
  EXPECT_EQ(ErrorOf([&] { Key.ExportPublicKey(P.data(), PSize, Q.data(), QShort, G.data(), GSize, Y.data(), YSize); }),
            "Output buffer is too small");
  Key.ExportPublicKey(P.data(), PSize, Q.data(), QSize, G.data(), GSize, Y.data(), YSize);
  TDSAKeyMaterial FromValues(&PKProvider());
  FromValues.ImportPublicKey(P.data(), PSize, Q.data(), QSize, G.data(), GSize, Y.data(), YSize);
  EXPECT_TRUE(FromValues.Equals(FromPublic, false));

  // Streams and clones.
  platform::TMemoryStream Stream;
  Key.Save(Stream);
  Stream.SetPosition(0);
  TDSAKeyMaterial FromStream(&PKProvider());
  FromStream.Load(Stream, 0);
  EXPECT_TRUE(FromStream.Equals(Key, false));
  EXPECT_TRUE(Key.Clone()->Equals(Key, false));
}

TEST(DSAKeyMaterial, PublicBlobIsAValidDERInteger) {
  TDSAKeyMaterial Key(&PKProvider());
  struct TCase {
    ByteArray Y, Expected;
  };
  const TCase Cases[] = {
      {{0x81, 0x02}, {0x02, 0x03, 0x00, 0x81, 0x02}},  // top bit set: a zero byte keeps it positive
      {{0x7F, 0x02}, {0x02, 0x02, 0x7F, 0x02}},
      {{0x00, 0x00, 0x05}, {0x02, 0x01, 0x05}},  // minimal
  };
  for (const TCase& Case : Cases) {
    Key.SetY(Case.Y);
    EXPECT_EQ(SavedPublic(Key), Case.Expected);
  }
  const ByteArray NotInteger = {0x30, 0x03, 0x02, 0x01, 0x05}, Two = {0x02, 0x01, 0x05, 0x02, 0x01, 0x06};
  EXPECT_EQ(ErrorOf([&] { Key.LoadPublic(NotInteger.data(), 5); }), "Invalid public key");
  EXPECT_EQ(ErrorOf([&] { Key.LoadPublic(Two.data(), 6); }), "Invalid public key");
  EXPECT_EQ(ErrorOf([&] { Key.LoadPublic(Two.data(), 2); }), "Invalid public key");
}

TEST(DSAPublicKeyCryptoInterop, VerifiesOpenSSLSignaturesAndViceVersa) {
  const auto Key = LoadedDSA();
  ASSERT_TRUE(Key->Valid());
  const ByteArray Message = ReadFixture("msg.bin");
  TDSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(Key.get());
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Message, ReadFixture("dsa1024-sha1.sig")), pkvrSuccess);

  CORVANE_REQUIRE_OPENSSL();
  TTempDir Dir;
  const std::string In = Dir.Write("msg.bin", Message);
  for (TDSAKeyMaterial* Signer : {Key.get(), &GeneratedKey()}) {
    TDSAPublicKeyCrypto Here(&PKProvider());
    Here.SetKeyMaterial(Signer);
    const std::string KeyFile = Dir.Write("key.der", SavedSecret(*Signer));
    const std::string Sig = Dir.Write("here.sig", SignDetachedBytes(Here, Message));
    EXPECT_TRUE(RunOpenSSL("pkeyutl -verify -keyform DER -inkey " + KeyFile + " -rawin -digest sha1 -in " + In +
                           " -sigfile " + Sig));
    ASSERT_TRUE(RunOpenSSL("pkeyutl -sign -keyform DER -inkey " + KeyFile + " -rawin -digest sha1 -in " + In +
                           " -out " + Dir.Path("there.sig")));
    EXPECT_EQ(VerifyDetachedBytes(Here, Message, Dir.Read("there.sig")), pkvrSuccess);
  }
}

TEST(DSAPublicKeyCrypto, SSHStyleSignatureOverADigestAndVerificationResults) {
  TDSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&GeneratedKey());
  Crypto.SetInputIsHash(true);
  const ByteArray Message = Msg("exchange hash");
  const ByteArray Digest = DigestBytes(SHA1Digest(Message.data(), static_cast<int32_t>(Message.size())));
  int32_t Size = 0;
  Crypto.SignDetached(Digest.data(), 20, nullptr, Size);
  EXPECT_GE(Size, 56);
  const ByteArray Sig = SignDetachedBytes(Crypto, Digest);
  EXPECT_LE(static_cast<int32_t>(Sig.size()), Size);

  // r and s of at most 21 bytes each make the 40-byte SSH form.
  int32_t RSize = 0, SSize = 0;
  EXPECT_FALSE(TDSAPublicKeyCrypto::DecodeSignature(Sig.data(), static_cast<int32_t>(Sig.size()), nullptr, RSize,
                                                    nullptr, SSize));
  ASSERT_GT(RSize, 0);
  ASSERT_LE(RSize, 21);
  ByteArray R(RSize), S(SSize);
  ASSERT_TRUE(TDSAPublicKeyCrypto::DecodeSignature(Sig.data(), static_cast<int32_t>(Sig.size()), R.data(), RSize,
                                                   S.data(), SSize));
  int32_t Need = 0;
  EXPECT_FALSE(TDSAPublicKeyCrypto::EncodeSignature(R.data(), RSize, S.data(), SSize, nullptr, Need));
  EXPECT_EQ(Need, RSize + SSize + 16);
  ByteArray Encoded(Need);
  ASSERT_TRUE(TDSAPublicKeyCrypto::EncodeSignature(R.data(), RSize, S.data(), SSize, Encoded.data(), Need));
  Encoded.resize(Need);
  EXPECT_EQ(Encoded, Sig);

  ByteArray OtherDigest = Digest;
  OtherDigest[0] ^= 0x01;
  ByteArray Altered = Sig;
  Altered[Altered.size() - 1] ^= 0x01;
  const ByteArray Truncated(Sig.begin(), Sig.end() - 1);
  // An r of thousands of bytes, more than the arithmetic holds.
  const ByteArray LongR(5000, 0x7F);
  ByteArray Oversized(LongR.size() + S.size() + 16);
  int32_t OversizedSize = static_cast<int32_t>(Oversized.size());
  ASSERT_TRUE(TDSAPublicKeyCrypto::EncodeSignature(LongR.data(), static_cast<int32_t>(LongR.size()), S.data(), SSize,
                                                   Oversized.data(), OversizedSize));
  Oversized.resize(static_cast<size_t>(OversizedSize));
  struct TCase {
    const char* Name;
    ByteArray Data, Signature;
    TPublicKeyVerificationResult Expected;
  };
  const TCase Cases[] = {
      {"good", Digest, Sig, pkvrSuccess},
      {"digest one bit off", OtherDigest, Sig, pkvrInvalidSignature},
      {"altered signature", Digest, Altered, pkvrInvalidSignature},
      {"truncated signature", Digest, Truncated, pkvrInvalidSignature},
      {"empty signature", Digest, {}, pkvrInvalidSignature},
      {"r of 5000 bytes", Digest, Oversized, pkvrInvalidSignature},
  };
  for (const TCase& Case : Cases) {
    TPublicKeyVerificationResult Result = pkvrFailure;
    EXPECT_NO_THROW(Result = VerifyDetachedBytes(Crypto, Case.Data, Case.Signature)) << Case.Name;
    EXPECT_EQ(Result, Case.Expected) << Case.Name;
  }
  EXPECT_EQ(OpenContexts(), 0);

  const ByteArray Three = {0x30, 0x09, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02, 0x02, 0x01, 0x03};
  RSize = SSize = 0;
  EXPECT_FALSE(TDSAPublicKeyCrypto::DecodeSignature(Three.data(), 11, nullptr, RSize, nullptr, SSize));
  EXPECT_EQ(RSize, 0);
}

TEST(DSAPublicKeyCrypto, CreationRulesAndRefusals) {
  EXPECT_EQ(TDSAPublicKeyCrypto(ALG_SIG_DSA, &PKProvider()).HashAlgorithm(), 0);
  EXPECT_EQ(TDSAPublicKeyCrypto(ALG_SIG_DSA_SHA1, &PKProvider()).HashAlgorithm(), ALG_HASH_SHA1);
  EXPECT_EQ(TDSAPublicKeyCrypto(&PKProvider()).HashAlgorithm(), ALG_HASH_SHA1);
  EXPECT_NO_THROW(TDSAPublicKeyCrypto(ALG_PK_DSA, &PKProvider()));
  EXPECT_EQ(ErrorOf([] { TDSAPublicKeyCrypto(ALG_SIG_DH, &PKProvider()); }), "Unsupported algorithm: 6");
  EXPECT_EQ(ErrorOf([] { TDSAPublicKeyCrypto(platform::StrToOID("1.2.3"), &PKProvider()); }),
            "Unsupported algorithm: 1.2.3");

  TDSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&GeneratedKey());
  int32_t Size = 0;
  EXPECT_EQ(ErrorOf([&] { Crypto.Encrypt("x", 1, nullptr, Size); }), "Unsupported operation");
  EXPECT_EQ(ErrorOf([&] { Crypto.Sign("x", 1, nullptr, Size); }), "Unsupported operation");
  EXPECT_EQ(ErrorOf([&] { Crypto.SetKeyMaterial(nullptr); }), "Bad key material");
}

TEST(DSAKeyMaterial, AsynchronousGenerationAndCancel) {
  TDSAKeyMaterial Key(&PKProvider());
  bool Reported = false;
  Key.SetOnAsyncOperationFinished([&](const void* Sender, bool Success) { Reported = Sender == &Key && Success; });
  Key.BeginGenerate(1024, 160);
  EXPECT_TRUE(Key.Busy());
  Key.BeginGenerate(1024, 160);  // pending: ignored
  Key.Generate(512);             // busy: ignored
  EXPECT_EQ(ErrorOf([&] { Key.PrepareForSigning(false); }), "Async operation pending");
  EXPECT_EQ(ErrorOf([&] { Key.BeginGenerate(1024); }), "Async operation pending");
  Key.EndGenerate();
  EXPECT_FALSE(Key.Busy());
  EXPECT_TRUE(Reported);
  EXPECT_TRUE(Key.AsyncOperationFinished());
  EXPECT_TRUE(Key.Valid());
  EXPECT_EQ(Key.QBits(), 160);
  EXPECT_EQ(ErrorOf([&] { Key.EndGenerate(); }), "No async operation pending");

  // A cancelled generation stops at the provider's next progress call; the material is
  // usable again at once.
  TDSAKeyMaterial Cancelled(&PKProvider());
  Cancelled.BeginGenerate(1024);
  Cancelled.CancelAsyncOperation();
  EXPECT_FALSE(Cancelled.Busy());
  EXPECT_TRUE(Cancelled.AsyncOperationFinished());

  // Destroying a material while its generation runs waits for the worker.
  auto Dropped = std::make_unique<TDSAKeyMaterial>(&PKProvider());
  Dropped->BeginGenerate(1024);
  Dropped.reset();
}

}  // namespace
}  // namespace corvane::crypto::test
