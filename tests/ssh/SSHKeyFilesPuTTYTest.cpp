// PuTTY private key files (version 2): fixtures made by puttygen, files we write checked by
// puttygen, the prime-order swap, and malformed files.
#include <gtest/gtest.h>

#include <sstream>

#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/MathModular.h"
#include "platform/Base64.h"
#include "ToolSupport.h"
#include "crypto/framework/encodings/PKCS5.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh {
namespace {

using namespace test;
namespace pknum = crypto::pknum;

constexpr const char* FixturePassphrase = "correct horse";

// The blob of an OpenSSH public line ("ssh-rsa BASE64 comment").
ByteArray OpenSSHLineBlob(const std::string& Line) {
  std::istringstream In(Line);
  std::string Type, Body;
  In >> Type >> Body;
  ByteArray Blob;
  EXPECT_TRUE(platform::Base64Decode(platform::BytesOf(Body), Blob));
  return Blob;
}

// puttygen's unencrypted OpenSSH PEM form of a PPK file (deterministic for one key); empty when
// puttygen refuses the file (wrong passphrase, MAC mismatch, inconsistent key).
ByteArray PuTTYgenPrivateOpenSSH(const TTempDir& Dir, const ByteArray& PPK, const std::string& Passphrase) {
  WriteFile(Dir.File("in.ppk"), PPK);
  // puttygen takes the passphrase's bytes; ours are the low bytes of its UTF-16 units.
  WriteFile(Dir.File("in.pass"), platform::StringOf(crypto::PasswordBytes(Passphrase)));
  std::filesystem::remove(Dir.File("out.pem"));
  if (!RunTool("puttygen '" + Dir.File("in.ppk") + "' --old-passphrase '" + Dir.File("in.pass") +
                   "' --new-passphrase /dev/null -O private-openssh -o '" + Dir.File("out.pem") + "'"))
    return {};
  return ReadFile(Dir.File("out.pem"));
}

struct TFixture {
  const char* File;
  const char* PublicFile;
  int32_t Algorithm;
  bool Encrypted;
  const char* Comment;
};

const TFixture Fixtures[] = {
    {"putty-rsa.ppk", "putty-rsa.pub", SSH_KEY_ALG_RSA, false, "putty rsa fixture"},
    {"putty-rsa-aes.ppk", "putty-rsa.pub", SSH_KEY_ALG_RSA, true, "putty rsa fixture (protected)"},
    {"putty-dsa.ppk", "putty-dsa.pub", SSH_KEY_ALG_DSS, false, "putty dsa fixture"},
    {"putty-dsa-aes.ppk", "putty-dsa.pub", SSH_KEY_ALG_DSS, true, "putty dsa fixture (protected)"},
};

TEST(SSHKeyFilesPuTTY, PuTTYgenFixturesLoad) {
  for (const TFixture& F : Fixtures) {
    SCOPED_TRACE(F.File);
    const ByteArray Text = ReadFixture(F.File);
    TSSHKey Key;
    // An unencrypted file ignores any passphrase given.
    ExpectPrivateKeyLoads(Key, Text, F.Encrypted ? FixturePassphrase : "ignored", kfPuTTY, F.Comment);
    EXPECT_EQ(Key.Algorithm(), F.Algorithm);
    EXPECT_EQ(Key.BuildSSHKeyBlob(), OpenSSHLineBlob(FixtureText(F.PublicFile)));
    if (F.Encrypted) ExpectWrongPassphrasesRefused(Text, "correct horsE");
  }
}

TEST(SSHKeyFilesPuTTY, LineEndsOfAnyKindAreRead) {
  const std::string Text = FixtureText("putty-dsa.ppk");
  for (const char* EOL : {"\r\n", "\r", "\n\n"}) {
    std::string Changed;
    for (char C : Text) C == '\n' ? Changed += EOL : Changed += C;
    TSSHKey Key;
    EXPECT_EQ(LoadPrivate(Key, platform::BytesOf(Changed), ""), SSH_KEY_OK) << int(EOL[0]) << int(EOL[1]);
  }
}

// Our files: read back by us and by puttygen (which checks the MAC), with and without passphrase.
TEST(SSHKeyFilesPuTTYInterop, WrittenFilesLoadHereAndInPuTTYgen) {
  const bool HaveTool = ToolAvailable("puttygen");
  TTempDir Dir;
  for (const TFixture& F : Fixtures) {
    TSSHKey Source;
    ASSERT_EQ(LoadPrivate(Source, ReadFixture(F.File), FixturePassphrase), SSH_KEY_OK);
    for (const std::string Passphrase : {"", "s3cret \xC3\xA9 pass"}) {
      SCOPED_TRACE(std::string(F.File) + " / " + Passphrase);
      int32_t Result = 0;
      const ByteArray Written = SavePrivate(Source, Passphrase, Result);
      ASSERT_EQ(Result, SSH_KEY_OK);
      const std::string Text = platform::StringOf(Written);
      EXPECT_NE(Text.find(Passphrase.empty() ? "Encryption: none\r\n" : "Encryption: aes256-cbc\r\n"),
                std::string::npos);
      EXPECT_EQ(Text.find('\n'), Text.find("\r\n") + 1);

      TSSHKey Back;
      ASSERT_EQ(LoadPrivate(Back, Written, Passphrase), SSH_KEY_OK);
      EXPECT_EQ(Back.KeyBlob(), Source.KeyBlob());
      EXPECT_EQ(Back.Comment(), Source.Comment());
      if (!Passphrase.empty()) {
        EXPECT_EQ(LoadPrivate(Back, Written, "other"), SSH_KEY_ERR_WRONG_PASSPHRASE);
      }

      if (!HaveTool) continue;
      WriteFile(Dir.File("ours.ppk"), Written);
      const auto Public = RunTool("puttygen '" + Dir.File("ours.ppk") + "' -O public-openssh");
      ASSERT_TRUE(Public.has_value());
      EXPECT_EQ(OpenSSHLineBlob(*Public), OpenSSHLineBlob(FixtureText(F.PublicFile)));
      EXPECT_NE(Public->find(Source.Comment()), std::string::npos);
      // The private half needs the right key and MAC; its numbers must be the fixture's.
      const ByteArray Expected = PuTTYgenPrivateOpenSSH(Dir, ReadFixture(F.File), FixturePassphrase);
      ASSERT_FALSE(Expected.empty());
      EXPECT_EQ(PuTTYgenPrivateOpenSSH(Dir, Written, Passphrase), Expected);
    }
  }
  if (!HaveTool) GTEST_SKIP() << "puttygen not installed; only our own reader was checked";
}

// A stored key whose p is below q is written with the primes swapped and a fresh iqmp.
TEST(SSHKeyFilesPuTTYInterop, SmallerFirstPrimeIsSwappedOnWrite) {
  TSSHKey Source;
  ASSERT_EQ(LoadPrivate(Source, ReadFixture("putty-rsa.ppk"), ""), SSH_KEY_OK);
  int32_t Sizes[8] = {};
  const auto& Blob = Source.KeyBlob();
  const auto BlobSize = static_cast<int32_t>(Blob.size());
  crypto::RSADecodePrivateKeyEx(Blob.data(), BlobSize, nullptr, Sizes[0], nullptr, Sizes[1], nullptr, Sizes[2],
                                nullptr, Sizes[3], nullptr, Sizes[4], nullptr, Sizes[5], nullptr, Sizes[6], nullptr,
                                Sizes[7]);
  std::vector<ByteArray> V;
  for (int32_t S : Sizes) V.emplace_back(static_cast<size_t>(S));
  ASSERT_TRUE(crypto::RSADecodePrivateKeyEx(Blob.data(), BlobSize, V[0].data(), Sizes[0], V[1].data(), Sizes[1],
                                            V[2].data(), Sizes[2], V[3].data(), Sizes[3], V[4].data(), Sizes[4],
                                            V[5].data(), Sizes[5], V[6].data(), Sizes[6], V[7].data(), Sizes[7]));
  const ByteArray &P = V[3], &Q = V[4];
  ASSERT_TRUE(crypto::LIntGreater(*pknum::ToLInt(P), *pknum::ToLInt(Q)));
  // The same key with the primes in the other order: coefficient p^-1 mod q.
  const auto BigP = pknum::ToLInt(P), BigQ = pknum::ToLInt(Q);
  const auto Gcd = pknum::NewLInt(), Inverse = pknum::NewLInt(), Reduced = pknum::NewLInt();
  crypto::LIntExtendedGCD(*BigP, *BigQ, *Gcd, *Inverse);
  crypto::LIntMod(*Inverse, *BigQ, *Reduced);
  const auto Swapped =
      TSSHKey::BuildRSAPrivateBlob(V[0], V[1], V[2], Q, P, pknum::ToTrimmedBytes(*Reduced), false);
  ASSERT_FALSE(Swapped.empty());
  ASSERT_NE(Swapped, Blob);

  TSSHKey Key;
  Source.Copy(Key);
  Key.SetKeyBlob(Swapped);
  for (const std::string Passphrase : {"", "pw"}) {
    int32_t Result = 0;
    const ByteArray Written = SavePrivate(Key, Passphrase, Result);
    ASSERT_EQ(Result, SSH_KEY_OK);
    TSSHKey Back;
    ASSERT_EQ(LoadPrivate(Back, Written, Passphrase), SSH_KEY_OK);
    EXPECT_EQ(Back.KeyBlob(), Blob);
    EXPECT_TRUE(Back.IsKeyValid());
    if (ToolAvailable("puttygen")) {
      // puttygen checks iqmp against the primes when it loads the private half.
      TTempDir Dir;
      const ByteArray Expected = PuTTYgenPrivateOpenSSH(Dir, ReadFixture("putty-rsa.ppk"), "");
      ASSERT_FALSE(Expected.empty());
      EXPECT_EQ(PuTTYgenPrivateOpenSSH(Dir, Written, Passphrase), Expected);
    }
  }
}

TEST(SSHKeyFilesPuTTY, WriterRefusals) {
  TSSHKey Empty;
  Empty.SetKeyFormat(kfPuTTY);
  Empty.SetKeyBlob(platform::SecretCopy(platform::BytesOf("x")));
  int32_t Size = 0;
  EXPECT_EQ(Empty.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);

  TSSHKey Key;
  ASSERT_EQ(LoadPrivate(Key, ReadFixture("putty-rsa.ppk"), ""), SSH_KEY_OK);
  Size = 0;
  ASSERT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  ByteArray Short(static_cast<size_t>(Size - 1));
  int32_t ShortSize = Size - 1;
  EXPECT_EQ(Key.SavePrivateKey(Short.data(), ShortSize, ""), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(ShortSize, Size);
  // A private blob that does not decode cannot be written.
  Key.SetKeyBlob(platform::SecretCopy(platform::BytesOf("not DER")));
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_INTERNAL);
}

std::string Replace(std::string Text, const std::string& From, const std::string& To) {
  const size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
}

std::string LineValue(const std::string& Text, const std::string& Name) {
  const size_t At = Text.find(Name) + Name.size();
  return Text.substr(At, Text.find('\n', At) - At);
}

TEST(SSHKeyFilesPuTTY, MalformedFiles) {
  const std::string Plain = FixtureText("putty-rsa.ppk");
  const std::string Encrypted = FixtureText("putty-rsa-aes.ppk");
  const std::string MAC = LineValue(Plain, "Private-MAC: ");
  std::string FlippedMAC = MAC;
  FlippedMAC[5] = FlippedMAC[5] == '0' ? '1' : '0';
  std::string UpperMAC = MAC;
  for (char& C : UpperMAC) C = static_cast<char>(std::toupper(C));
  struct Case {
    std::string Name;
    std::string Text;
    int32_t Expected;
  };
  const Case Cases[] = {
      {"MAC digits in upper case", Replace(Plain, MAC, UpperMAC), SSH_KEY_OK},
      {"unknown algorithm", Replace(Plain, "File-2: ssh-rsa", "File-2: ssh-ed25519"), 3333},
      {"unknown encryption", Replace(Plain, "Encryption: none", "Encryption: aes128-cbc"), 3333},
      {"missing comment line", Replace(Plain, "Comment: putty rsa fixture\n", ""), 3330},
      {"line between lines", Replace(Plain, "Comment:", "X: 1\nComment:"), 3330},
      {"public count zero", Replace(Plain, "Public-Lines: 6", "Public-Lines: 0"), 3330},
      {"public count negative", Replace(Plain, "Public-Lines: 6", "Public-Lines: -6"), 3330},
      {"public count huge", Replace(Plain, "Public-Lines: 6", "Public-Lines: 4000000000"), 3330},
      {"public count not a number", Replace(Plain, "Public-Lines: 6", "Public-Lines: 6x"), 3330},
      {"public count with blanks", Replace(Plain, "Public-Lines: 6", "Public-Lines:    6"), SSH_KEY_OK},
      {"private count beyond the data", Replace(Plain, "Private-Lines: 14", "Private-Lines: 99999"), 3330},
      {"private count short", Replace(Plain, "Private-Lines: 14", "Private-Lines: 13"), 3330},
      {"bad base64", Replace(Plain, "AAAAB3NzaC1yc2E", "AAAAB3Nz!C1yc2E"), 3330},
      {"public blob of another algorithm", Replace(Plain, "File-2: ssh-rsa", "File-2: ssh-dss"), 3330},
      {"MAC too short", Replace(Plain, MAC, MAC.substr(1)), 3330},
      {"MAC not hex", Replace(Plain, MAC, "g" + MAC.substr(1)), 3330},
      {"MAC mismatch", Replace(Plain, MAC, FlippedMAC), 3337},
      {"comment changed", Replace(Plain, "fixture", "fixturE"), 3337},
      {"no MAC line", Plain.substr(0, Plain.find("Private-MAC")), 3330},
      {"encrypted blob not whole blocks", Replace(Encrypted, "Private-Lines: 14\n", "Private-Lines: 14\nAAAA"),
       3330},
      {"marked unencrypted but encrypted", Replace(Encrypted, "aes256-cbc", "none"), 3337},
      {"version 3 header", Replace(Plain, "File-2", "File-3"), -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSSHKey Key;
    const int32_t Result = LoadPrivate(Key, platform::BytesOf(C.Text), "");
    if (C.Expected < 0)
      EXPECT_NE(Result, SSH_KEY_OK);
    else
      EXPECT_EQ(Result, C.Expected);
  }
}

// Every prefix of real files fails cleanly (exact-size buffers: the sanitizers see over-reads).
TEST(SSHKeyFilesPuTTY, EveryTruncationFails) {
  for (const char* Name : {"putty-rsa.ppk", "putty-dsa-aes.ppk"}) {
    const ByteArray Text = ReadFixture(Name);
    // The final line end is optional.
    for (size_t Length = 0; Length + 2 < Text.size(); ++Length) {
      const ByteArray Prefix(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(Length));
      TSSHKey Key;
      EXPECT_NE(LoadPrivate(Key, Prefix, FixturePassphrase), SSH_KEY_OK) << Name << " " << Length;
    }
  }
}

}  // namespace
}  // namespace corvane::ssh
