// RSA key material and the RSA public-key facade: generated keys through every saved form,
// openssl-made keys and signatures, verification results, the size-query rule and the
// creation rules.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/framework/builtin/RSAPadding.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/SHA.h"
#include "platform/OID.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto::test {
namespace {

using rsapublickeycrypto::rsapktOAEP;
using rsapublickeycrypto::rsapktPKCS1;
using rsapublickeycrypto::rsapktPSS;

// Reads the whole DER file into memory and hands it to LoadSecret in one piece. The caller owns
// the returned key and must keep it alive while a facade holds the raw pointer passed to
// SetKeyMaterial.
std::unique_ptr<TRSAKeyMaterial> LoadedRSA(const std::string& Fixture) {
  auto Key = std::make_unique<TRSAKeyMaterial>(&PKProvider());
  const ByteArray Blob = ReadFixture(Fixture);
  Key->LoadSecret(Blob.data(), static_cast<int32_t>(Blob.size()));
  return Key;
}

// One generated 512-bit key for the tests that only need some key.
TRSAKeyMaterial& SmallKey() {
  // The static is filled on first use and then shared by the tests of this process, so key
  // generation is paid for once. Because of that sharing a test must not change settings on it; a
  // test that needs another key format or raw mode first copies it with Assign.
  static const auto Key = [] {
    auto K = std::make_unique<TRSAKeyMaterial>(&PKProvider());
    // 512 bits is tight but enough for the signatures made here: a SHA-256 DigestInfo takes 19 +
    // 32 = 51 octets and PKCS#1 v1.5 padding at least 11 more, 62 of the 64 available.
    K->Generate(512);
    return K;
  }();
  return *Key;
}

TEST(RSAKeyMaterial, GeneratedKeyLoadsBackFromEverySavedForm) {
  TRSAKeyMaterial& Key = SmallKey();
  ASSERT_TRUE(Key.SecretKey());
  EXPECT_EQ(Key.Bits(), 512);
  EXPECT_TRUE(Key.Valid());
  // The accessor gives 65537 as three big-endian octets without a leading zero.
  EXPECT_EQ(Key.PublicExponent(), (ByteArray{0x01, 0x00, 0x01}));

  // PKCS#1 private key.
  const ByteArray Secret = SavedSecret(Key);
  TRSAKeyMaterial FromSecret(&PKProvider());
  FromSecret.LoadSecret(Secret.data(), static_cast<int32_t>(Secret.size()));
  EXPECT_TRUE(FromSecret.Equals(Key, false));
  // Equals with false also holds between a private key and its public half, as checked further
  // down, so it cannot prove that the secret part came back. The private exponent is therefore
  // compared on its own.
  EXPECT_EQ(FromSecret.PrivateExponent(), Key.PrivateExponent());

  // SubjectPublicKeyInfo.
  const ByteArray Public = SavedPublic(Key);
  TRSAKeyMaterial FromPublic(&PKProvider());
  FromPublic.LoadPublic(Public.data(), static_cast<int32_t>(Public.size()));
  EXPECT_TRUE(FromPublic.PublicKey());
  EXPECT_FALSE(FromPublic.SecretKey());
  EXPECT_TRUE(FromPublic.Equals(Key, true));
  EXPECT_TRUE(Key.Equals(FromPublic, false)) << "a private key equals its public half";

  // Bare RSAPublicKey, accepted only in raw mode.
  TRSAKeyMaterial RawSaver(&PKProvider());
  // Raw mode is a setting of the key object, so it is switched on in a copy and the shared key
  // keeps saving SubjectPublicKeyInfo.
  RawSaver.Assign(Key);
  RawSaver.SetRawPublicKey(true);
  const ByteArray Raw = SavedPublic(RawSaver);
  EXPECT_NE(Raw, Public);
  TRSAKeyMaterial FromRaw(&PKProvider());
  // In the default mode the bare form is refused with an exception. The same object then loads the
  // same bytes once raw mode is on, so a failed load must leave it usable.
  EXPECT_FALSE(ErrorOf([&] { FromRaw.LoadPublic(Raw.data(), static_cast<int32_t>(Raw.size())); }).empty());
  FromRaw.SetRawPublicKey(true);
  FromRaw.LoadPublic(Raw.data(), static_cast<int32_t>(Raw.size()));
  EXPECT_EQ(FromRaw.PublicModulus(), Key.PublicModulus());

  // Modulus and exponent.
  TRSAKeyMaterial FromNumbers(&PKProvider());
  const ByteArray M = Key.PublicModulus(), E = Key.PublicExponent();
  FromNumbers.LoadPublic(M.data(), static_cast<int32_t>(M.size()), E.data(), static_cast<int32_t>(E.size()));
  // Compared with the key loaded from SubjectPublicKeyInfo, which shows that the DER route and the
  // plain-number route end in the same key.
  EXPECT_TRUE(FromNumbers.Equals(FromPublic, false));

  // Streams: Save writes the secret form; Load falls back to the public form.
  platform::TMemoryStream Stream;
  Key.Save(Stream);
  // Saving leaves the position at the end of the stream, so without the rewind Load would find no
  // bytes. The count of 0 passed to Load takes in the whole saved key; it does not mean an empty
  // read.
  Stream.SetPosition(0);
  TRSAKeyMaterial FromStream(&PKProvider());
  FromStream.Load(Stream, 0);
  EXPECT_TRUE(FromStream.Equals(Key, false));
  platform::TMemoryStream PublicStream;
  // With no secret part to write, Save puts out the public form here, which is the input that
  // drives Load into its second attempt.
  FromPublic.Save(PublicStream);
  PublicStream.SetPosition(0);
  TRSAKeyMaterial FromPublicStream(&PKProvider());
  FromPublicStream.Load(PublicStream, 0);
  EXPECT_TRUE(FromPublicStream.PublicKey());
  EXPECT_FALSE(FromPublicStream.SecretKey());

  // Clone keeps the key and the settings.
  const auto Copy = Key.Clone();
  EXPECT_TRUE(Copy->Equals(Key, false));
}

TEST(RSAKeyMaterial, SaveSizeRuleAndBadInput) {
  TRSAKeyMaterial& Key = SmallKey();
  int32_t Size = 0;
  // A null buffer turns the call into a size query: the room needed comes back in Size and nothing
  // is thrown. The modulus alone takes 64 octets, and the exponent, algorithm identifier and DER
  // headers come on top, hence a strict bound.
  Key.SavePublic(nullptr, Size);
  EXPECT_GT(Size, 64);
  int32_t Short = 1;
  uint8_t One = 0;
  // A real but short buffer is an error, unlike the null one, so a caller that skips the query
  // gets an exception and no partial key.
  EXPECT_EQ(ErrorOf([&] { Key.SavePublic(&One, Short); }), "Output buffer is too small");

  TRSAKeyMaterial Other(&PKProvider());
  // Well-formed DER, a SEQUENCE holding the single INTEGER 5, so the loads must fail on the shape
  // of the key and not merely on broken encoding.
  const ByteArray Garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
  EXPECT_FALSE(ErrorOf([&] { Other.LoadSecret(Garbage.data(), 5); }).empty());
  EXPECT_FALSE(ErrorOf([&] { Other.LoadPublic(Garbage.data(), 5); }).empty());
  platform::TMemoryStream Stream;
  Stream.Write(Garbage.data(), 5);
  Stream.SetPosition(0);
  EXPECT_FALSE(ErrorOf([&] { Other.Load(Stream, 0); }).empty()) << "the public attempt's error is reported";
  // After three failed loads the object must not pass for a real key.
  EXPECT_FALSE(Other.Equals(SmallKey(), false));
}

// openssl made the key and the PKCS#1 v1.5 signature, which is deterministic.
TEST(RSAPublicKeyCrypto, SignsLikeOpenSSLAndVerifiesItsSignatures) {
  const auto Key = LoadedRSA("rsa2048.der");
  const ByteArray Message = ReadFixture("msg.bin");
  // The algorithm id brings its hash with it, so SHA-256 needs no separate call here. The PSS
  // facade below is given its hash, salt length and mask function one by one.
  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA256_RSA, &PKProvider());
  Crypto.SetKeyMaterial(Key.get());
  EXPECT_EQ(SignDetachedBytes(Crypto, Message), ReadFixture("rsa2048-pkcs1-sha256.sig"));
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Message, ReadFixture("rsa2048-pkcs1-sha256.sig")), pkvrSuccess);

  // PSS mixes a random salt into the signature, so openssl's bytes can be verified but not
  // reproduced. The salt length of 32 must agree with the one used when the fixture was signed.
  TRSAPublicKeyCrypto PSS(ALG_SIG_RSA_PSS, &PKProvider());
  PSS.SetKeyMaterial(Key.get());
  PSS.SetHashAlgorithm(ALG_HASH_SHA256);
  PSS.SetSaltSize(32);
  PSS.SetMGFAlgorithm(ALG_MGF1);
  // The key carries a hash setting of its own beside the facade's. Both stand at SHA-256 for this
  // check, and the key goes back to SHA-1 afterwards because the decryption below uses it again.
  Key->SetHashAlgorithm(ALG_HASH_SHA256);
  EXPECT_EQ(VerifyDetachedBytes(PSS, Message, ReadFixture("rsa2048-pss-sha256.sig")), pkvrSuccess);
  Key->SetHashAlgorithm(ALG_HASH_SHA1);

  // openssl's ciphertexts decrypt here.
  TRSAPublicKeyCrypto PKCS1(&PKProvider());
  PKCS1.SetKeyMaterial(Key.get());
  const ByteArray Enc = ReadFixture("rsa2048-pkcs1.enc");
  int32_t Size = 0;
  // The query cannot know the plaintext length before the padding is removed, so it reports the
  // modulus length, 2048 / 8 = 256, as an upper bound. The second call sets Size to the true
  // length, and the buffer is cut down to that.
  PKCS1.Decrypt(Enc.data(), static_cast<int32_t>(Enc.size()), nullptr, Size);
  EXPECT_EQ(Size, 256);
  ByteArray Plain(static_cast<size_t>(Size));
  PKCS1.Decrypt(Enc.data(), static_cast<int32_t>(Enc.size()), Plain.data(), Size);
  Plain.resize(static_cast<size_t>(Size));
  EXPECT_EQ(Plain, Message);
}

TEST(RSAPublicKeyCryptoInterop, OpenSSLAgreesOnAKeyGeneratedHere) {
  CORVANE_REQUIRE_OPENSSL();
  TRSAKeyMaterial Key(&PKProvider());
  // A fresh key on each run, so the exchange with openssl covers the encodings written here as
  // well as the signatures.
  Key.Generate(1024);
  TTempDir Dir;
  const std::string Private = Dir.Write("key.der", SavedSecret(Key));
  const std::string Public = Dir.Write("pub.der", SavedPublic(Key));
  const ByteArray Message = Msg("signed here, checked there");
  const std::string In = Dir.Write("msg.bin", Message);

  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA256_RSA, &PKProvider());
  Crypto.SetKeyMaterial(&Key);
  const std::string Sig = Dir.Write("here.sig", SignDetachedBytes(Crypto, Message));
  // With -rawin and -digest openssl hashes the file itself, as the facade does with the message.
  // Without -rawin it would take the file's content for a finished digest and the two sides would
  // disagree.
  EXPECT_TRUE(RunOpenSSL("pkeyutl -verify -pubin -keyform DER -inkey " + Public + " -rawin -digest sha256 -in " + In +
                         " -sigfile " + Sig));
  // An assertion, since the next step reads the file that this command writes.
  ASSERT_TRUE(RunOpenSSL("pkeyutl -sign -keyform DER -inkey " + Private + " -rawin -digest sha256 -in " + In +
                         " -out " + Dir.Path("there.sig")));
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Message, Dir.Read("there.sig")), pkvrSuccess);

  // Encrypted here, decrypted by openssl.
  TRSAPublicKeyCrypto Enc(&PKProvider());
  // No crypto type is set, so this also pins the facade's default: openssl decrypts with PKCS#1
  // v1.5 padding when told nothing else. That padding is random, so the test compares the
  // recovered plaintext and not the ciphertext.
  Enc.SetKeyMaterial(&Key);
  int32_t Size = 0;
  Enc.Encrypt(Message.data(), static_cast<int32_t>(Message.size()), nullptr, Size);
  ByteArray Cipher(static_cast<size_t>(Size));
  Enc.Encrypt(Message.data(), static_cast<int32_t>(Message.size()), Cipher.data(), Size);
  const std::string CipherFile = Dir.Write("c.bin", Cipher);
  ASSERT_TRUE(RunOpenSSL("pkeyutl -decrypt -keyform DER -inkey " + Private + " -in " + CipherFile + " -out " +
                         Dir.Path("p.bin")));
  EXPECT_EQ(Dir.Read("p.bin"), Message);
}

TEST(RSAPublicKeyCrypto, VerificationResults) {
  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA1_RSA, &PKProvider());
  Crypto.SetKeyMaterial(&SmallKey());
  const ByteArray Message = Msg("abc");
  const ByteArray Sig = SignDetachedBytes(Crypto, Message);
  ByteArray Altered = Sig;
  // Flipping one bit in the eleventh octet keeps the length and the leading octets, so the
  // signature looks well sized and has to be refused for what it decrypts to.
  Altered[10] ^= 0x01;
  const ByteArray Truncated(Sig.begin(), Sig.end() - 1);
  struct TCase {
    const char* Name;
    ByteArray Data, Signature;
    TPublicKeyVerificationResult Expected;
  };
  // Wrong data, wrong bytes and wrong lengths, down to no signature at all, share one result. A
  // caller needs no special case for a malformed signature.
  const TCase Cases[] = {
      {"good", Message, Sig, pkvrSuccess},
      {"other data", Msg("abd"), Sig, pkvrInvalidSignature},
      {"altered signature", Message, Altered, pkvrInvalidSignature},
      {"truncated signature", Message, Truncated, pkvrInvalidSignature},
      {"empty signature", Message, {}, pkvrInvalidSignature},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(VerifyDetachedBytes(Crypto, Case.Data, Case.Signature), Case.Expected) << Case.Name;
  // The count must be back at zero after refused signatures as well as after the good one.
  EXPECT_EQ(OpenContexts(), 0);
}

// A client's signature bytes are outside input: whatever they are, a verification answers with
// a result, never an exception.
TEST(RSAPublicKeyCrypto, HostileSignaturesGiveResultsNotExceptions) {
  const ByteArray Blob = SavedSecret(SmallKey());
  // Signs the given octets as they are, with PKCS#1 padding but no hashing and no DigestInfo
  // added. This lets the test build correctly padded signatures over contents that the facade
  // would not produce itself.
  const auto SignBlock = [&](const ByteArray& Data) {
    // The signing call asks for as much room as n's stored content, 64 octets plus a sign byte.
    // The signature is 64 long, and the resize by the returned Size drops the spare octet.
    ByteArray Out(65);  // room for n's content, sign byte included
    int32_t Size = 65;
    EXPECT_TRUE(RSASignPKCS1(Data.data(), static_cast<int32_t>(Data.size()), Blob.data(),
                             static_cast<int32_t>(Blob.size()), Out.data(), Size));
    Out.resize(static_cast<size_t>(Size));
    return Out;
  };
  // The first argument is taken by value, so appending to it leaves the caller's array intact.
  const auto Cat = [](ByteArray A, const ByteArray& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  const ByteArray Message = Msg("abc");
  const ByteArray SHA1 = DigestBytes(SHA1Digest(Message.data(), 3)), SHA256 = DigestBytes(SHA256Digest(Message.data(), 3));
  const ByteArray SHA256Info = Cat(platform::HexToBytes("3031300D060960864801650304020105000420"), SHA256);
  // The outer length agrees with the content, 0x1F = 31 octets after the first two of 33, so the
  // structure parses and the refusal has to come from the hash identifier.
  const ByteArray UnknownHashInfo = Cat(platform::HexToBytes("301F3007060329030405000414"), SHA1);

  // Two input modes, two paddings and six bad signatures give 24 verifications, so both the
  // hashing path and the ready-digest path meet each bad input.
  for (const bool InputIsHash : {false, true}) {
    TRSAPublicKeyCrypto PKCS1(ALG_SIG_SHA1_RSA, &PKProvider()), PSS(ALG_SIG_RSA_PSS, &PKProvider());
    for (TRSAPublicKeyCrypto* Crypto : {&PKCS1, &PSS}) {
      Crypto->SetKeyMaterial(&SmallKey());
      Crypto->SetInputIsHash(InputIsHash);
      const ByteArray Data = InputIsHash ? SHA1 : Message;
      const ByteArray Good = SignDetachedBytes(*Crypto, Data);
      // The untouched signature must pass first. Otherwise a wrongly set up facade would refuse
      // everything and the cases below would prove nothing.
      ASSERT_EQ(VerifyDetachedBytes(*Crypto, Data, Good), pkvrSuccess);
      // The extra zero octet leaves the number unchanged, so only a check of the length can refuse
      // it. 64 octets of 0xFF are not below any 512-bit modulus, which makes them fail the range
      // rule. The last three decrypt to proper PKCS#1 blocks with the wrong content.
      const std::pair<const char*, ByteArray> Cases[] = {
          {"leading zero octet", Cat({0x00}, Good)},
          {"thousands of octets", ByteArray(5000, 0x01)},
          {"all ones", ByteArray(64, 0xFF)},
          {"digest without DigestInfo", SignBlock(SHA1)},
          {"DigestInfo of another hash", SignBlock(SHA256Info)},
          {"DigestInfo of an unknown hash", SignBlock(UnknownHashInfo)},
      };
      for (const auto& [Name, Signature] : Cases) {
        // Starts as success so that a call which throws before assigning also fails the second
        // expectation.
        TPublicKeyVerificationResult Result = pkvrSuccess;
        EXPECT_NO_THROW(Result = VerifyDetachedBytes(*Crypto, Data, Signature)) << Name;
        EXPECT_EQ(Result, pkvrInvalidSignature) << Name << (InputIsHash ? " over a digest" : "");
      }
    }
  }
  EXPECT_EQ(OpenContexts(), 0);
}

TEST(RSAPublicKeyCrypto, HostKeySignatureOverADigest) {
  // InputIsHash with the algorithm prefix: a PKCS#1 v1.5 signature of SHA-1's DigestInfo.
  TRSAPublicKeyCrypto Signer(&PKProvider());
  Signer.SetKeyMaterial(&SmallKey());
  // The facade now takes its input for a finished digest. No algorithm id names the hash here, so
  // SetHashAlgorithm has to, or the signer could not choose the DigestInfo prefix.
  Signer.SetInputIsHash(true);
  Signer.SetHashAlgorithm(ALG_HASH_SHA1);
  const ByteArray Message = Msg("exchange hash");
  const ByteArray Digest = DigestBytes(SHA1Digest(Message.data(), static_cast<int32_t>(Message.size())));
  const ByteArray Sig = SignDetachedBytes(Signer, Digest);

  // This facade gets the message and hashes it itself. Its success shows that signing a digest and
  // signing the data lead to the same signature.
  TRSAPublicKeyCrypto OverData(ALG_SIG_SHA1_RSA, &PKProvider());
  OverData.SetKeyMaterial(&SmallKey());
  EXPECT_EQ(VerifyDetachedBytes(OverData, Message, Sig), pkvrSuccess);

  // The client-key check hands the whole DigestInfo as the "hash".
  ByteArray DigestInfo = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  DigestInfo.insert(DigestInfo.end(), Digest.begin(), Digest.end());
  TRSAPublicKeyCrypto Checker(ALG_SIG_RSA, nullptr, &PKProvider());
  Checker.SetKeyMaterial(&SmallKey());
  Checker.SetInputIsHash(true);
  // With the prefix off, the input is compared with the content of the signature block as it
  // stands. The full 35 octets therefore match, while the bare 20-octet digest fails because the
  // block also holds the prefix.
  Checker.SetUseAlgorithmPrefix(false);
  EXPECT_EQ(VerifyDetachedBytes(Checker, DigestInfo, Sig), pkvrSuccess);
  EXPECT_EQ(VerifyDetachedBytes(Checker, Digest, Sig), pkvrInvalidSignature);
}

TEST(RSAPublicKeyCrypto, SizeQueryRuleAndEstimates) {
  TRSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&SmallKey());
  const ByteArray Message = Msg("abc");
  int32_t Size = 0;
  Crypto.SignDetached(Message.data(), 3, nullptr, Size);
  EXPECT_EQ(Size, 64) << "the modulus length";
  // One octet less than the 64 reported, the nearest size that must still be refused.
  ByteArray Out(static_cast<size_t>(Size) - 1);
  int32_t OneShort = Size - 1;
  EXPECT_EQ(ErrorOf([&] { Crypto.SignDetached(Message.data(), 3, Out.data(), OneShort); }),
            "Output buffer is too small");
  Size = 0;
  Crypto.Encrypt(Message.data(), 3, nullptr, Size);
  EXPECT_EQ(Size, 64);
  // 65 octets exceed the modulus, so even the size query refuses them. 64 pass the query although
  // PKCS#1 v1.5 could encrypt at most 64 - 11 = 53, so a successful query does not promise that
  // the encryption will succeed.
  const ByteArray TooLong(65, 0x01), Longest(64, 0x01);
  Size = 0;
  EXPECT_EQ(ErrorOf([&] { Crypto.Encrypt(TooLong.data(), 65, nullptr, Size); }), "Input is too long");
  Size = 0;
  Crypto.Encrypt(Longest.data(), 64, nullptr, Size);
  EXPECT_EQ(Size, 64) << "the estimate passes; the padding decides the rest";

  // Base64 output: 64 bytes become 88 characters, and the signature decodes back.
  Crypto.SetOutputEncoding(pkeBase64);
  Size = 0;
  Crypto.SignDetached(Message.data(), 3, nullptr, Size);
  // 64 octets are 21 full groups of three and one left over, so 22 groups of four characters.
  EXPECT_EQ(Size, 88);
  ByteArray Text(static_cast<size_t>(Size));
  Crypto.SignDetached(Message.data(), 3, Text.data(), Size);
  Text.resize(static_cast<size_t>(Size));
  // Output and input encodings are separate settings. Verifying reads both the data and the
  // signature through the input encoding, so the message has to be given as Base64 text too.
  Crypto.SetOutputEncoding(pkeBinary);
  Crypto.SetInputEncoding(pkeBase64);
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Msg("YWJj"), Text), pkvrSuccess) << "data and signature decoded";
  // Text that is not Base64 throws, whereas a decodable but wrong signature gives a result. A
  // caller that accepts encoded input has to handle both.
  EXPECT_EQ(ErrorOf([&] { VerifyDetachedBytes(Crypto, Msg("YWJj"), Msg("!!")); }), "Invalid Base64 encoding");

  // Attached operations are refused before any context is made.
  Crypto.SetInputEncoding(pkeBinary);
  Size = 0;
  // The output buffer is null, so the refusal comes even before the size-query rule applies.
  EXPECT_EQ(ErrorOf([&] { Crypto.Sign(Message.data(), 3, nullptr, Size); }), "Only detached signatures are supported");
  EXPECT_EQ(ErrorOf([&] { Crypto.Verify(Message.data(), 3, nullptr, Size); }),
            "Only detached signatures are supported");
  EXPECT_EQ(OpenContexts(), 0);
}

TEST(RSAPublicKeyCrypto, EncryptsAndDecryptsWithPKCS1AndOAEP) {
  for (const auto Type : {rsapktPKCS1, rsapktOAEP}) {
    // The key gets its own object because the OAEP round changes its format, which must not reach
    // the shared key.
    TRSAKeyMaterial Key(&PKProvider());
    Key.Assign(SmallKey());
    // For OAEP the key's format and the facade's crypto type are set together.
    if (Type == rsapktOAEP) Key.SetKeyFormat(TRSAKeyFormat::rsaOAEP);
    TRSAPublicKeyCrypto Crypto(&PKProvider());
    Crypto.SetKeyMaterial(&Key);
    Crypto.SetCryptoType(Type);
    EXPECT_TRUE(Crypto.SupportsEncryption());
    // OAEP is an encryption scheme only, so the facade must deny signing in that round.
    EXPECT_EQ(Crypto.SupportsSigning(), Type == rsapktPKCS1);
    const ByteArray Message = Msg("secret");
    platform::TMemoryStream In, Cipher, Plain;
    In.Write(Message.data(), static_cast<int64_t>(Message.size()));
    In.SetPosition(0);
    // A count of 0 takes the stream from its current position to the end, which is why each input
    // is rewound first. The six message octets become one block of the modulus length.
    Crypto.Encrypt(In, Cipher, 0);
    EXPECT_EQ(Cipher.Size(), 64);
    Cipher.SetPosition(0);
    Crypto.Decrypt(Cipher, Plain, 0);
    ByteArray Out(static_cast<size_t>(Plain.Size()));
    Plain.SetPosition(0);
    Plain.Read(Out.data(), Plain.Size());
    EXPECT_EQ(Out, Message) << int(Type);
  }
}

TEST(RSAPublicKeyCrypto, StreamSignatureMatchesBufferSignatureOverChunks) {
  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA256_RSA, &PKProvider());
  Crypto.SetKeyMaterial(&SmallKey());
  ByteArray Data(600000);
  // A fixed pattern makes a failure repeatable. The product is cut to one octet, so index 37 gives
  // 259 and stores 3.
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I * 7);
  platform::TMemoryStream In, Out;
  In.Write(Data.data(), static_cast<int64_t>(Data.size()));
  In.SetPosition(0);
  Crypto.SignDetached(In, Out, 0);
  ByteArray StreamSig(static_cast<size_t>(Out.Size()));
  Out.SetPosition(0);
  Out.Read(StreamSig.data(), Out.Size());
  // The comparison is possible because PKCS#1 v1.5 signatures carry no random part: the same
  // digest gives the same octets whether the data came by stream or by buffer.
  EXPECT_EQ(StreamSig, SignDetachedBytes(Crypto, Data));

  platform::TMemoryStream Sig;
  Sig.Write(StreamSig.data(), static_cast<int64_t>(StreamSig.size()));
  // Signing left the data stream at its end. Without this rewind the check would hash nothing and
  // fail.
  In.SetPosition(0);
  Sig.SetPosition(0);
  EXPECT_EQ(Crypto.VerifyDetached(In, Sig, 0, 0), pkvrSuccess);
  // Changes the very last octet, so a stream loop that dropped its final piece would still report
  // success and be caught.
  Data[599999] ^= 1;
  platform::TMemoryStream Changed;
  Changed.Write(Data.data(), static_cast<int64_t>(Data.size()));
  Changed.SetPosition(0);
  // The first verification consumed the signature stream, so it is rewound before the second one.
  Sig.SetPosition(0);
  EXPECT_EQ(Crypto.VerifyDetached(Changed, Sig, 0, 0), pkvrInvalidSignature);
}

TEST(RSAPublicKeyCrypto, CreationRulesAndKeyChecks) {
  TRSAPublicKeyCrypto ByAlg(ALG_SIG_RSA, &PKProvider());
  EXPECT_EQ(ByAlg.OID(), platform::StrToOID("1.2.840.113549.1.1.1"));
  EXPECT_TRUE(ByAlg.SupportsEncryption());
  EXPECT_TRUE(ByAlg.SupportsSigning());
  // The error text shows an integer id in decimal and an OID in dotted form.
  EXPECT_EQ(ErrorOf([] { TRSAPublicKeyCrypto(ALG_PK_RSA, &PKProvider()); }), "Unsupported algorithm: 29697");
  EXPECT_EQ(ErrorOf([] { TRSAPublicKeyCrypto(platform::StrToOID("1.2.3.4"), &PKProvider()); }),
            "Unsupported algorithm: 1.2.3.4");
  EXPECT_EQ(TRSAPublicKeyCrypto(ALG_SIG_SHA256_RSA, &PKProvider()).HashAlgorithm(), ALG_HASH_SHA256);

  TRSAPublicKeyCrypto OAEP(ALG_SIG_RSA_OAEP, &PKProvider());
  OAEP.SetKeyMaterial(&SmallKey());
  int32_t Size = 0;
  // The key has its secret part, so the refusal is due to the scheme. It also comes for a size
  // query, before any size is reported.
  EXPECT_EQ(ErrorOf([&] { OAEP.SignDetached("x", 1, nullptr, Size); }), "Unsupported operation");

  TRSAPublicKeyCrypto Switched(&PKProvider());
  // The supported operations must follow the current type and not add up: signing is lost with
  // OAEP, returns with PKCS#1, and PSS then gives up encryption.
  Switched.SetCryptoType(rsapktOAEP);
  EXPECT_FALSE(Switched.SupportsSigning());
  Switched.SetCryptoType(rsapktPKCS1);
  EXPECT_TRUE(Switched.SupportsSigning());
  Switched.SetCryptoType(rsapktPSS);
  EXPECT_FALSE(Switched.SupportsEncryption());

  TRSAPublicKeyCrypto NoKey(&PKProvider());
  EXPECT_EQ(ErrorOf([&] { NoKey.SetKeyMaterial(nullptr); }), "Bad key material");
  // The rejected null above left the facade without a key, and signing must answer that with its
  // own error. A key holding just the public half gives the same message when decrypting.
  EXPECT_EQ(ErrorOf([&] { NoKey.SignDetached("x", 1, nullptr, Size); }), "Secret key not found");
  TRSAKeyMaterial PublicOnly(&PKProvider());
  const ByteArray Public = SavedPublic(SmallKey());
  PublicOnly.LoadPublic(Public.data(), static_cast<int32_t>(Public.size()));
  NoKey.SetKeyMaterial(&PublicOnly);
  EXPECT_EQ(ErrorOf([&] { NoKey.Decrypt("x", 1, nullptr, Size); }), "Secret key not found");
}


TEST(RSAKeyMaterial, PSSAndOAEPParameters) {
  // openssl's RSASSA-PSS-params of a key made with SHA-256, MGF1-SHA-256 and salt 32.
  const ByteArray OpenSSLPSS = platform::HexToBytes(
      "3034a00f300d06096086480165030402010500a11c301a06092a864886f70d010108300d06096086480165030402010500a203020120");
  EXPECT_EQ(TRSAKeyMaterial::WritePSSParams(ALG_HASH_SHA256, 32, ALG_MGF1, 1), OpenSSLPSS);
  // SHA-1 and MGF1 with SHA-1 are the standard's defaults and are left out. The salt length is
  // written even at its default of 20, which is the 0x14 at the end.
  EXPECT_EQ(TRSAKeyMaterial::WritePSSParams(ALG_HASH_SHA1, 20, ALG_MGF1, 1), platform::HexToBytes("3005a203020114"));
  // An unknown mask function is reported by an empty result and not by an exception, so a caller
  // has to test for it.
  EXPECT_TRUE(TRSAKeyMaterial::WritePSSParams(ALG_HASH_SHA1, 20, ALG_UNKNOWN, 1).empty());
  EXPECT_EQ(TRSAKeyMaterial::WriteOAEPParams(ALG_HASH_SHA1, ALG_HASH_SHA1, ""), platform::HexToBytes("0500"));

  int32_t Hash = 0, Salt = 0, MGF = 0, MGFHash = 0, Trailer = 0;
  ASSERT_TRUE(TRSAKeyMaterial::ReadPSSParams(OpenSSLPSS.data(), static_cast<int32_t>(OpenSSLPSS.size()), Hash, Salt,
                                             MGF, MGFHash, Trailer));
  EXPECT_EQ(Hash, ALG_HASH_SHA256);
  EXPECT_EQ(Salt, 32);
  EXPECT_EQ(MGFHash, ALG_HASH_SHA256);
  EXPECT_EQ(Trailer, 1);

  struct TCase {
    const char* Name;
    const char* Hex;
    bool Expected;
  };
  // Reading is strict about structure: optional elements must keep ascending tag order and the
  // trailer must be 1. The salt and trailer cases have the same layout and differ in tag and
  // value. Only the return value is checked here, so the outputs of a failed read are not to be
  // relied on.
  const TCase PSSCases[] = {
      {"NULL", "0500", true},
      {"salt only", "3005a203020114", true},
      {"[2] before [0]", "3016a203020114a00f300d06096086480165030402010500", false},
      {"four elements", "3012a0023000a1023000a203020114a303020101", false},
      {"trailer 2", "3005a303020102", false},
      {"two top-level elements", "05000500", false},
      {"truncated", "3005a2030201", false},
  };
  for (const TCase& Case : PSSCases) {
    const ByteArray In = platform::HexToBytes(Case.Hex);
    EXPECT_EQ(
        TRSAKeyMaterial::ReadPSSParams(In.data(), static_cast<int32_t>(In.size()), Hash, Salt, MGF, MGFHash, Trailer),
        Case.Expected)
        << Case.Name;
  }

  // Writes and reads back values that differ from the defaults, so both hashes and the label must
  // really be stored.
  const ByteArray OAEP = TRSAKeyMaterial::WriteOAEPParams(ALG_HASH_SHA256, ALG_HASH_SHA256, "label");
  std::string Label;
  ASSERT_TRUE(TRSAKeyMaterial::ReadOAEPParams(OAEP.data(), static_cast<int32_t>(OAEP.size()), Hash, MGFHash, Label));
  EXPECT_EQ(Hash, ALG_HASH_SHA256);
  EXPECT_EQ(MGFHash, ALG_HASH_SHA256);
  EXPECT_EQ(Label, "label");
}


// A digest to sign or check detached is taken as it is even with Base64 input; the
// signature of a detached check still follows the input encoding.
TEST(RSAPublicKeyCrypto, DetachedDigestIgnoresBase64Input) {
  TRSAPublicKeyCrypto Binary(&PKProvider());
  Binary.SetKeyMaterial(&SmallKey());
  Binary.SetInputIsHash(true);
  Binary.SetHashAlgorithm(ALG_HASH_SHA1);
  // Octets of 0xA5 are not Base64 characters, so decoding the digest would fail instead of quietly
  // giving another value.
  const ByteArray Digest(20, 0xA5);
  const ByteArray Sig = SignDetachedBytes(Binary, Digest);

  TRSAPublicKeyCrypto Base64(&PKProvider());
  Base64.SetKeyMaterial(&SmallKey());
  Base64.SetInputIsHash(true);
  Base64.SetHashAlgorithm(ALG_HASH_SHA1);
  Base64.SetInputEncoding(pkeBase64);
  EXPECT_EQ(SignDetachedBytes(Base64, Digest), Sig);
  platform::TBase64Encoder Encoder;
  ByteArray SigText = Encoder.Update(Sig);
  // 64 octets are not a multiple of three, so the closing padded group comes out only with Final.
  // Leaving it off would cut the signature short.
  const ByteArray Tail = Encoder.Final();
  SigText.insert(SigText.end(), Tail.begin(), Tail.end());
  EXPECT_EQ(VerifyDetachedBytes(Base64, Digest, SigText), pkvrSuccess);
}

TEST(RSAPublicKeyCrypto, DecryptKeyUnwrapsACipherKey) {
  // 16 octets are well inside the 53 that a 512-bit key can carry with PKCS#1 v1.5 padding.
  const ByteArray AESKey = platform::HexToBytes("009e604a6e419cd6a010ed980eea3d8a");
  TRSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&SmallKey());
  int32_t Size = 0;
  Crypto.Encrypt(AESKey.data(), 16, nullptr, Size);
  ByteArray Wrapped(static_cast<size_t>(Size));
  Crypto.Encrypt(AESKey.data(), 16, Wrapped.data(), Size);
  Wrapped.resize(static_cast<size_t>(Size));

  const ByteArray AES128OID = platform::StrToOID("2.16.840.1.101.3.4.1.2");  // aes128-CBC
  // Size still holds the length of the wrapped key from the encryption. The OID tells DecryptKey
  // what sort of key to build around the recovered octets.
  const auto Unwrapped = Crypto.DecryptKey(Wrapped.data(), Size, AES128OID, {});
  // The result arrives through a more general type, so the cast checks that a symmetric key was
  // made. The assertion after it keeps a null from being dereferenced.
  const auto* Symmetric = dynamic_cast<const TSymmetricKeyMaterial*>(Unwrapped.get());
  ASSERT_NE(Symmetric, nullptr);
  EXPECT_EQ(Symmetric->Key(), AESKey);
  // The base facade has no key unwrapping of its own and must refuse even with empty parameters.
  EXPECT_EQ(ErrorOf([] { (void)TPublicKeyCrypto().DecryptKey("x", 1, {}, {}); }), "Unsupported operation");
}

}  // namespace
}  // namespace corvane::crypto::test
