// The SSH key object: generation, bit counts, validity, public-key blobs (ssh-keygen's and our
// own, fingerprints checked by ssh-keygen), the key material bridge, certificates, copies, and
// the file forms of the load and save operations.
#include "ssh/SSHKeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ToolSupport.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/framework/encodings/X509Certificate.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/MD5.h"
#include "crypto/primitives/SHA.h"
#include "platform/Base64.h"

namespace corvane::ssh {
namespace {

using crypto::DigestBytes;
using platform::HexToBytes;
using test::FixturePath;
using test::ReadFixture;

int32_t SizeOf(const ByteArray& Value) { return static_cast<int32_t>(Value.size()); }

// One key per algorithm, generated once: RSA of 1024 bits, DSA of 1024 bits.
TSSHKey& GeneratedKey(int32_t Algorithm) {
  // Both keys are made on the first call, whichever algorithm is asked for, because both statics
  // are initialised before the return. Later calls hand out the same objects, so a test that
  // alters a key works on a Clone() or a PublicCopy() instead.
  static const auto Make = [](int32_t Alg) {
    auto Key = std::make_unique<TSSHKey>();
    EXPECT_EQ(Key->Generate(Alg, 1024), SSH_KEY_OK);
    return Key;
  };
  static const auto RSA = Make(SSH_KEY_ALG_RSA);
  static const auto DSA = Make(SSH_KEY_ALG_DSS);
  return Algorithm == SSH_KEY_ALG_RSA ? *RSA : *DSA;
}

// Asks for the size first: with a null buffer and Size 0 the save must fail, leaving the needed
// byte count in Size. The second call fills a buffer of exactly that length. The name is copied
// out last because only the successful call sets it.
ByteArray PublicBlob(TSSHKey& Key, std::string* AlgName = nullptr) {
  std::string Name;
  int32_t Size = 0;
  EXPECT_EQ(Key.SavePublicKeyToBlob(Name, nullptr, Size), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  ByteArray Blob(static_cast<size_t>(Size));
  EXPECT_EQ(Key.SavePublicKeyToBlob(Name, Blob.data(), Size), SSH_KEY_OK);
  if (AlgName != nullptr) *AlgName = Name;
  return Blob;
}

int32_t LoadBlob(TSSHKey& Key, const std::string& AlgName, const ByteArray& Blob) {
  return Key.LoadPublicKeyFromBlob(AlgName, Blob.data(), SizeOf(Blob));
}

// A public-only key holding the numbers of Source.
std::unique_ptr<TSSHKey> PublicCopy(TSSHKey& Source) {
  // A blob load leaves KeyMaterial() null, so the material is built by a separate call once the
  // numbers are in place; without it there would be nothing to give a verifier.
  auto Key = std::make_unique<TSSHKey>();
  EXPECT_EQ(LoadBlob(*Key, "", PublicBlob(Source)), SSH_KEY_OK);
  Key->UpdateSSHKeyBlob();
  Key->UpdateKeyMaterial();
  return Key;
}

std::unique_ptr<crypto::TX509Certificate> Certificate(const std::string& Name) {
  const ByteArray Der = ReadFixture("../../crypto/framework/data/x509/" + Name);
  auto Cert = std::make_unique<crypto::TX509Certificate>();
  EXPECT_TRUE(Cert->LoadFromBuffer(Der.data(), SizeOf(Der)));
  return Cert;
}

// The two digests are SHA-1 and MD5 of zero bytes: a key without numbers hashes empty input
// instead of failing. Being empty is also valid as long as the key is not marked private;
// ValidityChecksTheNumbers has the opposite case.
TEST(SSHKey, NewKeyIsEmptyValidAndFingerprintsEmptyInput) {
  TSSHKey Key;
  EXPECT_EQ(Key.Algorithm(), SSH_KEY_ALG_NONE);
  EXPECT_EQ(Key.KeyProtectionAlgorithm(), 0x7FFF);
  EXPECT_EQ(Key.KeyFormat(), kfOpenSSH);
  EXPECT_EQ(Key.Bits(), 0);
  EXPECT_TRUE(Key.IsKeyValid());
  EXPECT_FALSE(Key.IsPrivate());
  EXPECT_EQ(DigestBytes(Key.FingerprintSHA1()), HexToBytes("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  EXPECT_EQ(DigestBytes(Key.FingerprintMD5()), HexToBytes("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(Key.KeyMaterial(), nullptr);
}

TEST(SSHKey, BitsCountFromTheFirstNonZeroByte) {
  struct Case {
    int32_t Algorithm;
    const char* Number;
    int32_t Bits;
  };
  // In 00c30102 the zero byte is skipped and c3 has its top bit set, so three whole bytes count:
  // 24. In 01ff the first byte gives one bit and the second eight: 9. With no non-zero byte, or no
  // algorithm to choose a number by, the count is 0.
  const Case Cases[] = {
      {SSH_KEY_ALG_RSA, "00c30102", 24}, {SSH_KEY_ALG_RSA, "0000", 0}, {SSH_KEY_ALG_RSA, "", 0},
      {SSH_KEY_ALG_DSS, "01ff", 9},      {SSH_KEY_ALG_NONE, "ff", 0},
  };
  for (const Case& C : Cases) {
    TSSHKey Key;
    Key.SetAlgorithm(C.Algorithm);
    Key.SetRSAPublicModulus(HexToBytes(C.Number));
    Key.SetDSSP(HexToBytes(C.Number));
    EXPECT_EQ(Key.Bits(), C.Bits) << C.Number;
  }
}

TEST(SSHKey, GenerateRefusesOtherAlgorithmsAfterClearingTheHeaders) {
  TSSHKey Key;
  Key.Headers().push_back("Comment: \"x\"");
  EXPECT_EQ(Key.Generate(2, 1024), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_TRUE(Key.Headers().empty());
  EXPECT_EQ(Key.Algorithm(), SSH_KEY_ALG_NONE);
  // A known algorithm with an unusable size is a different error from an unknown algorithm: zero,
  // negative and 100 bits end as internal errors, and the key does not become private.
  EXPECT_EQ(Key.Generate(SSH_KEY_ALG_RSA, 0), SSH_KEY_ERR_INTERNAL);
  EXPECT_EQ(Key.Generate(SSH_KEY_ALG_DSS, -1024), SSH_KEY_ERR_INTERNAL);
  EXPECT_EQ(Key.Generate(SSH_KEY_ALG_DSS, 100), SSH_KEY_ERR_INTERNAL);
  EXPECT_FALSE(Key.IsPrivate());
}

TEST(SSHKey, RSAOf1000BitsHasA960BitModulus) {
  TSSHKey Key;
  Key.SetComment("kept");
  Key.SetKeyFormat(kfPuTTY);
  ASSERT_EQ(Key.Generate(SSH_KEY_ALG_RSA, 1000), SSH_KEY_OK);
  // The size is not kept to the bit: 1000 gives 960, the next multiple of 64 below it (15 * 64).
  // Code that needs the real size has to read Bits() after generating.
  EXPECT_EQ(Key.Bits(), 960);
  EXPECT_EQ(Key.RSAPublicExponent(), HexToBytes("010001"));
  EXPECT_EQ(Key.Comment(), "kept");
  EXPECT_EQ(Key.KeyFormat(), kfPuTTY);
}

TEST(SSHKey, GeneratedKeysAreValidAndTheirKeyMaterialSignsAndVerifies) {
  const ByteArray Message = platform::BytesOf("exchange hash");
  for (const int32_t Algorithm : {SSH_KEY_ALG_RSA, SSH_KEY_ALG_DSS}) {
    TSSHKey& Key = GeneratedKey(Algorithm);
    EXPECT_EQ(Key.Algorithm(), Algorithm);
    EXPECT_TRUE(Key.IsPrivate());
    EXPECT_TRUE(Key.IsKeyValid());
    EXPECT_EQ(Key.Bits(), 1024);
    ASSERT_NE(Key.KeyMaterial(), nullptr);
    EXPECT_TRUE(Key.KeyMaterial()->SecretKey());

    // The copy went through the public blob, which carries no private numbers, so a signature that
    // verifies against it owes nothing to the secret half.
    auto Public = PublicCopy(Key);
    EXPECT_FALSE(Public->IsPrivate());
    EXPECT_TRUE(Public->IsKeyValid());
    ASSERT_NE(Public->KeyMaterial(), nullptr);
    EXPECT_FALSE(Public->KeyMaterial()->SecretKey());

    std::unique_ptr<crypto::TPublicKeyCrypto> Signer, Verifier;
    if (Algorithm == SSH_KEY_ALG_RSA) {
      Signer = std::make_unique<crypto::TRSAPublicKeyCrypto>(crypto::ALG_SIG_SHA256_RSA, nullptr);
      Verifier = std::make_unique<crypto::TRSAPublicKeyCrypto>(crypto::ALG_SIG_SHA256_RSA, nullptr);
    } else {
      Signer = std::make_unique<crypto::TDSAPublicKeyCrypto>();
      Verifier = std::make_unique<crypto::TDSAPublicKeyCrypto>();
    }
    Signer->SetKeyMaterial(Key.KeyMaterial());
    Verifier->SetKeyMaterial(Public->KeyMaterial());
    int32_t Size = 0;
    // The null call only reports a size. The second takes Size as the room available and sets it
    // to the length written, which the resize below then applies.
    Signer->SignDetached(Message.data(), SizeOf(Message), nullptr, Size);
    ByteArray Signature(static_cast<size_t>(Size));
    Signer->SignDetached(Message.data(), SizeOf(Message), Signature.data(), Size);
    Signature.resize(static_cast<size_t>(Size));
    EXPECT_EQ(Verifier->VerifyDetached(Message.data(), SizeOf(Message), Signature.data(), SizeOf(Signature)),
              crypto::pkvrSuccess);
    Signature.back() ^= 1;
    EXPECT_NE(Verifier->VerifyDetached(Message.data(), SizeOf(Message), Signature.data(), SizeOf(Signature)),
              crypto::pkvrSuccess);
  }
}

TEST(SSHKey, ValidityChecksTheNumbers) {
  TSSHKey& DSA = GeneratedKey(SSH_KEY_ALG_DSS);
  auto Public = PublicCopy(DSA);
  // y = p is the smallest value out of range, so this tests the boundary itself.
  Public->SetDSSY(Public->DSSP());
  EXPECT_FALSE(Public->IsKeyValid()) << "y must be below p";
  // The right y goes back first; otherwise the next refusal could still be about y and prove
  // nothing about q.
  Public->SetDSSY(DSA.DSSY());
  // q +- 2 shares no factor with q, so it divides p - 1 = q * k only if it divides k: a chance
  // of about 2^-160, where a small fixed q divides a random p - 1 now and then.
  ByteArray WrongQ = DSA.DSSQ();
  WrongQ.back() ^= 2;
  Public->SetDSSQ(WrongQ);
  EXPECT_FALSE(Public->IsKeyValid()) << "q must divide p - 1";

  // A clone, because the generated key is shared with other tests. Only the private blob is
  // changed while the public numbers stay right, so the check of a private key must cover the blob
  // too.
  auto Broken = GeneratedKey(SSH_KEY_ALG_RSA).Clone();
  platform::TSecretBytes Blob = Broken->KeyBlob();
  Blob[Blob.size() / 2] ^= 1;
  Broken->SetKeyBlob(Blob);
  EXPECT_FALSE(Broken->IsKeyValid());

  TSSHKey Other;
  Other.SetIsPrivate(true);
  EXPECT_FALSE(Other.IsKeyValid()) << "a private key of no algorithm";
}

// ssh-keygen reads the blob as a one-line public key and prints both fingerprint forms.
TEST(SSHKeyInterop, FingerprintsMatchSSHKeygen) {
  if (!test::ToolAvailable("ssh-keygen")) GTEST_SKIP() << "ssh-keygen is not installed";
  test::TTempDir Dir;
  for (const int32_t Algorithm : {SSH_KEY_ALG_RSA, SSH_KEY_ALG_DSS}) {
    TSSHKey& Key = GeneratedKey(Algorithm);
    std::string AlgName;
    const ByteArray Blob = PublicBlob(Key, &AlgName);
    const std::string File = Dir.File(AlgName + ".pub");
    // One line of name and Base64 blob with nothing after it, which is why the expected output
    // below says "no comment".
    test::WriteFile(File, AlgName + " " + platform::StringOf(platform::Base64Encode(Blob)) + "\n");

    std::string MD5Text = "MD5";
    for (const uint8_t B : DigestBytes(Key.FingerprintMD5())) MD5Text += ":" + platform::BytesToHex({&B, 1});
    // ssh-keygen prints the SHA-256 form without padding. 32 bytes make 44 Base64 characters, of
    // which the last is '=', so 43 remain.
    ByteArray SHA256Base64 = platform::Base64Encode(DigestBytes(crypto::SHA256Digest(Blob.data(), SizeOf(Blob))));
    while (SHA256Base64.back() == '=') SHA256Base64.pop_back();
    const std::string SHA256Text = "SHA256:" + platform::StringOf(SHA256Base64);

    const auto MD5Line = test::RunTool("ssh-keygen -l -E md5 -f " + File);
    const auto SHA256Line = test::RunTool("ssh-keygen -l -E sha256 -f " + File);
    ASSERT_TRUE(MD5Line && SHA256Line) << AlgName;
    EXPECT_EQ(*MD5Line, "1024 " + MD5Text + " no comment (" + (Algorithm == SSH_KEY_ALG_RSA ? "RSA" : "DSA") + ")\n");
    EXPECT_NE(SHA256Line->find(SHA256Text + " "), std::string::npos) << *SHA256Line;
    EXPECT_EQ(DigestBytes(Key.FingerprintSHA1()), DigestBytes(crypto::SHA1Digest(Blob.data(), SizeOf(Blob))));
  }
}

TEST(SSHKey, ReadsSSHKeygenBlobs) {
  struct Case {
    const char* File;
    const char* AlgName;
    int32_t Algorithm;
    int32_t Bits;
  };
  for (const Case& C : {Case{"keygen-rsa3072.blob", "ssh-rsa", SSH_KEY_ALG_RSA, 3072},
                        Case{"keygen-dsa1024.blob", "ssh-dss", SSH_KEY_ALG_DSS, 1024}}) {
    const ByteArray Blob = ReadFixture(C.File);
    for (const std::string& AlgName : {std::string(C.AlgName), std::string()}) {
      TSSHKey Key;
      ASSERT_EQ(LoadBlob(Key, AlgName, Blob), SSH_KEY_OK) << C.File;
      EXPECT_EQ(Key.Algorithm(), C.Algorithm);
      EXPECT_EQ(Key.Bits(), C.Bits);
      EXPECT_TRUE(Key.IsKeyValid());
      EXPECT_EQ(Key.KeyMaterial(), nullptr) << "a blob load builds no key material";
      std::string Name;
      EXPECT_EQ(PublicBlob(Key, &Name), Blob);
      EXPECT_EQ(Name, C.AlgName);
      // A 3072-bit modulus fills 384 bytes with its top bit set, so the SSH number format puts a
      // zero byte before it, 385 in all. Building the blob from the stored numbers has to put that
      // byte back.
      EXPECT_EQ(Key.BuildSSHKeyBlob(), Blob) << "normalised numbers rebuild the same blob";
    }
  }
}

TEST(SSHKey, BlobLoadRefusals) {
  const ByteArray RSA = ReadFixture("keygen-rsa3072.blob");
  const ByteArray DSS = ReadFixture("keygen-dsa1024.blob");
  TSSHKey Key;
  // The name takes 4 length bytes and 7 letters. Ten bytes cut it short, so no algorithm is
  // recognised; from 11 on, the loop below cuts the numbers instead.
  EXPECT_EQ(LoadBlob(Key, "", ByteArray(RSA.begin(), RSA.begin() + 10)), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  // A known name that disagrees with the one in the blob means a bad key, while an unknown name is
  // an unsupported algorithm even when the blob itself is good. Upper and lower case are different
  // names.
  EXPECT_EQ(LoadBlob(Key, "ssh-rsa", DSS), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  EXPECT_EQ(LoadBlob(Key, "SSH-RSA", RSA), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(LoadBlob(Key, "ssh-ed25519", RSA), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(Key.LoadPublicKeyFromBlob("ssh-rsa", nullptr, 100), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  // Every truncation and a length field claiming more than there is.
  for (const ByteArray* Blob : {&RSA, &DSS})
    for (size_t Size = 11; Size < Blob->size(); ++Size)
      EXPECT_NE(LoadBlob(Key, "", ByteArray(Blob->begin(), Blob->begin() + static_cast<std::ptrdiff_t>(Size))),
                SSH_KEY_OK)
          << Size;
  ByteArray Huge = RSA;
  // Byte 11 is the top byte of the first number's length. With 0x80 there the length is 2^31 or
  // more, negative if taken as int32_t, and must still fail the bounds check.
  Huge[11] = 0x80;
  EXPECT_EQ(LoadBlob(Key, "", Huge), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  // Bytes after the last number are ignored.
  ByteArray Longer = RSA;
  Longer.push_back(0);
  EXPECT_EQ(LoadBlob(Key, "", Longer), SSH_KEY_OK);
}

TEST(SSHKey, SavePublicKeyToBlobReportsTheSizeAndSetsTheNameOnlyOnSuccess) {
  TSSHKey Key;
  ASSERT_EQ(LoadBlob(Key, "", ReadFixture("keygen-dsa1024.blob")), SSH_KEY_OK);
  std::string AlgName = "untouched";
  ByteArray Small(10);
  int32_t Size = 0;
  EXPECT_EQ(Key.SavePublicKeyToBlob(AlgName, Small.data(), Size), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 433);
  // One byte short of 433. Small really holds 10 bytes, so the size must be refused before
  // anything is written; a partial write would run past the buffer.
  Size = 432;
  EXPECT_EQ(Key.SavePublicKeyToBlob(AlgName, Small.data(), Size), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(AlgName, "untouched");
}

TEST(SSHKey, ImportTakesTheCertificateButKeepsTheNumbers) {
  auto Cert = Certificate("rsa-cert.der");
  auto Key = PublicCopy(GeneratedKey(SSH_KEY_ALG_DSS));
  const ByteArray SHA1 = DigestBytes(Key->FingerprintSHA1());
  Key->SetIsPrivate(true);
  Key->Import(*Cert);
  EXPECT_FALSE(Key->IsPrivate());
  EXPECT_EQ(Key->KeyFormat(), kfX509);
  EXPECT_EQ(Key->Algorithm(), SSH_KEY_ALG_DSS);
  EXPECT_EQ(DigestBytes(Key->FingerprintSHA1()), SHA1);
  ASSERT_NE(Key->Certificate(), nullptr);
  EXPECT_NE(Key->Certificate(), Cert.get());
  EXPECT_EQ(Key->Certificate()->CertificateBinary(), Cert->CertificateBinary());

  // Key material now comes from the certificate.
  Key->UpdateKeyMaterial();
  ASSERT_NE(Key->KeyMaterial(), nullptr);
  // The key now mixes two sources: its algorithm and fingerprint are still those of the DSA
  // numbers, while its material is that of the RSA certificate.
  EXPECT_TRUE(Key->KeyMaterial()->Equals(*Cert->KeyMaterial(), true));
}

TEST(SSHKey, CopyAndClearKeepCertificateAndKeyMaterial) {
  TSSHKey WithCert;
  WithCert.Import(*Certificate("dsa-cert.der"));
  const crypto::TX509Certificate* Own = WithCert.Certificate();

  TSSHKey& Source = GeneratedKey(SSH_KEY_ALG_RSA);
  Source.Copy(WithCert);
  EXPECT_EQ(WithCert.Certificate(), Own) << "a source without certificate leaves Dest's in place";
  EXPECT_EQ(WithCert.RSAPublicModulus(), Source.RSAPublicModulus());
  EXPECT_EQ(WithCert.KeyBlob(), Source.KeyBlob());
  ASSERT_NE(WithCert.KeyMaterial(), nullptr);
  // Different objects with equal content, so either key can go without taking the other's material
  // with it.
  EXPECT_NE(WithCert.KeyMaterial(), Source.KeyMaterial());
  EXPECT_TRUE(WithCert.KeyMaterial()->Equals(*Source.KeyMaterial(), false));
  EXPECT_EQ(DigestBytes(WithCert.FingerprintMD5()), DigestBytes(Source.FingerprintMD5()));

  const auto Clone = WithCert.Clone();
  ASSERT_NE(Clone->Certificate(), nullptr);
  EXPECT_NE(Clone->Certificate(), Own);
  EXPECT_EQ(Clone->Certificate()->CertificateBinary(), Own->CertificateBinary());
  EXPECT_TRUE(Clone->IsPrivate());

  // Addresses are compared across Clear() because the certificate and the material must be the
  // same objects as before, not equal new ones. The protection algorithm stays too; the numbers,
  // the private blob, the private flag and the algorithm are reset.
  const crypto::TPublicKeyMaterial* Material = WithCert.KeyMaterial();
  WithCert.SetKeyProtectionAlgorithm(5);
  WithCert.Clear();
  EXPECT_EQ(WithCert.Certificate(), Own);
  EXPECT_EQ(WithCert.KeyMaterial(), Material);
  EXPECT_EQ(WithCert.KeyProtectionAlgorithm(), 5);
  EXPECT_EQ(WithCert.Algorithm(), SSH_KEY_ALG_NONE);
  EXPECT_TRUE(WithCert.RSAPublicModulus().empty());
  EXPECT_TRUE(WithCert.KeyBlob().empty());
  EXPECT_FALSE(WithCert.IsPrivate());
  EXPECT_EQ(WithCert.KeyFormat(), kfOpenSSH);
}

TEST(SSHKey, FileForms) {
  test::TTempDir Dir;
  TSSHKey Key;
  EXPECT_EQ(Key.LoadPublicKey(Dir.File("missing.pub")), SSH_KEY_ERR_FILE_READ);
  EXPECT_EQ(Key.LoadPrivateKey(Dir.File("missing"), ""), SSH_KEY_ERR_FILE_READ);

  // A public-only key has no private part to save, and no file is made.
  auto Public = PublicCopy(GeneratedKey(SSH_KEY_ALG_RSA));
  EXPECT_EQ(Public->SavePrivateKey(Dir.File("none"), ""), SSH_KEY_ERR_NO_PRIVATE_KEY);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("none")));
  // No public writer takes the binary form.
  Public->SetKeyFormat(kfBinary);
  EXPECT_EQ(Public->SavePublicKey(Dir.File("none.pub"), emLF), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("none.pub")));

  auto Private = GeneratedKey(SSH_KEY_ALG_DSS).Clone();
  Private->SetKeyFormat(kfBinary);
  const std::string File = Dir.File("id_dsa.der");
  // 5000 bytes are more than the key blob, so a writer that did not truncate would leave a tail of
  // x behind it.
  test::WriteFile(File, std::string(5000, 'x'));
  ::chmod(File.c_str(), 0600);
  ASSERT_EQ(Private->SavePrivateKey(File, ""), SSH_KEY_OK);
  EXPECT_EQ(test::ReadFile(File), Private->KeyBlob()) << "an existing file is truncated";
  const std::string Fresh = Dir.File("fresh.der");
  ASSERT_EQ(Private->SavePrivateKey(Fresh, ""), SSH_KEY_OK);
  struct stat Info {};
  ASSERT_EQ(::stat(Fresh.c_str(), &Info), 0);
  // The mask drops the file type bits. A file that the save creates is readable and writable by
  // its owner only; the earlier file got this mode from chmod and shows nothing about it.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(Private->SavePrivateKey(Dir.File("no/such/folder"), ""), SSH_KEY_ERR_FILE_WRITE);
}

}  // namespace
}  // namespace corvane::ssh
