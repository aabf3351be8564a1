// SSH1 key files: the decimal public line and "SSH PRIVATE KEY FILE FORMAT 1.1", against
// puttygen's files and puttygen as the reader of ours, plus malformed files.
#include <gtest/gtest.h>

#include "ToolSupport.h"
#include "platform/Bytes.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh {
namespace {

using namespace test;

constexpr const char* FixturePassphrase = "correct horse";
constexpr size_t CipherOffset = 33;

TEST(SSHKeyFilesSSH1, PuTTYgenFixturesLoad) {
  TSSHKey Public;
  ASSERT_EQ(LoadPublic(Public, ReadFixture("ssh1-rsa.pub")), SSH_KEY_OK);
  EXPECT_EQ(Public.KeyFormat(), kfSSH1);
  EXPECT_EQ(Public.Algorithm(), SSH_KEY_ALG_RSA);
  EXPECT_FALSE(Public.IsPrivate());
  EXPECT_EQ(Public.Comment(), "ssh1 fixture");
  EXPECT_EQ(Public.RSAPublicExponent(), platform::HexToBytes("010001"));
  EXPECT_EQ(Public.RSAPublicModulus().size(), 128u);

  struct Case {
    const char* File;
    const char* Comment;
    bool Encrypted;
  };
  // IDEA, RC4 and Blowfish files come from python3-cryptography (see make-fixtures-putty.sh).
  for (const Case& C : {Case{"ssh1-rsa.key", "ssh1 fixture", false},
                        Case{"ssh1-rsa-3des.key", "ssh1 fixture (protected)", true},
                        Case{"ssh1-rsa-idea.key", "ssh1 fixture", true}, Case{"ssh1-rsa-rc4.key", "ssh1 fixture", true},
                        Case{"ssh1-rsa-blowfish.key", "ssh1 fixture", true}}) {
    SCOPED_TRACE(C.File);
    const ByteArray Text = ReadFixture(C.File);
    TSSHKey Key;
    ExpectPrivateKeyLoads(Key, Text, C.Encrypted ? FixturePassphrase : "ignored", kfSSH1, C.Comment);
    EXPECT_EQ(Key.RSAPublicModulus(), Public.RSAPublicModulus());
    if (C.Encrypted) ExpectWrongPassphrasesRefused(Text, "wrong");
  }
}

TEST(SSHKeyFilesSSH1, PublicLineIsWrittenAsPuTTYgenWritesIt) {
  TSSHKey Key;
  ASSERT_EQ(LoadPrivate(Key, ReadFixture("ssh1-rsa.key"), ""), SSH_KEY_OK);
  int32_t Result = 0;
  EXPECT_EQ(SavePublic(Key, Result), ReadFixture("ssh1-rsa.pub"));
  EXPECT_EQ(Result, SSH_KEY_OK);
}

// Our private files: read back here, and by puttygen, whose public line must be the fixture's.
TEST(SSHKeyFilesSSH1Interop, WrittenFilesLoadHereAndInPuTTYgen) {
  const bool HaveTool = ToolAvailable("puttygen");
  TTempDir Dir;
  TSSHKey Source;
  ASSERT_EQ(LoadPrivate(Source, ReadFixture("ssh1-rsa.key"), ""), SSH_KEY_OK);
  for (const std::string Passphrase : {"", "s3cret pass"}) {
    SCOPED_TRACE(Passphrase);
    int32_t Result = 0;
    const ByteArray Written = SavePrivate(Source, Passphrase, Result);
    ASSERT_EQ(Result, SSH_KEY_OK);
    ASSERT_GT(Written.size(), CipherOffset);
    EXPECT_EQ(Written[CipherOffset], Passphrase.empty() ? 0 : 3);

    TSSHKey Back;
    ASSERT_EQ(LoadPrivate(Back, Written, Passphrase), SSH_KEY_OK);
    EXPECT_EQ(Back.KeyBlob(), Source.KeyBlob());
    EXPECT_EQ(Back.Comment(), Source.Comment());
    if (!Passphrase.empty()) {
      EXPECT_EQ(LoadPrivate(Back, Written, ""), SSH_KEY_ERR_WRONG_PASSPHRASE);
      EXPECT_EQ(LoadPrivate(Back, Written, "s3cret pasS"), SSH_KEY_ERR_WRONG_PASSPHRASE);
    }

    if (!HaveTool) continue;
    WriteFile(Dir.File("ours.key"), Written);
    WriteFile(Dir.File("pass"), platform::BytesOf(Passphrase));
    const auto Public = RunTool("puttygen '" + Dir.File("ours.key") + "' --old-passphrase '" +
                                    Dir.File("pass") + "' -O public");
    ASSERT_TRUE(Public.has_value());
    EXPECT_EQ(*Public, FixtureText("ssh1-rsa.pub"));
    // Rewriting needs the private part: the passphrase and check bytes must hold.
    ASSERT_TRUE(RunTool("puttygen '" + Dir.File("ours.key") + "' --old-passphrase '" + Dir.File("pass") +
                            "' -C rewritten --new-passphrase /dev/null -o '" + Dir.File("rewritten.key") + "'")
                    .has_value());
    TSSHKey Rewritten;
    ASSERT_EQ(LoadPrivate(Rewritten, ReadFile(Dir.File("rewritten.key")), ""), SSH_KEY_OK);
    EXPECT_EQ(Rewritten.KeyBlob(), Source.KeyBlob());
    EXPECT_EQ(Rewritten.Comment(), "rewritten");
  }
  if (!HaveTool) GTEST_SKIP() << "puttygen not installed; only our own reader was checked";
}

TEST(SSHKeyFilesSSH1, PublicLineEdges) {
  const std::string Line = FixtureText("ssh1-rsa.pub");
  ASSERT_EQ(Line.back(), '\n');
  const std::string Body = Line.substr(0, Line.rfind(" ssh1 fixture"));
  TSSHKey Key;
  // Without the final LF the line is not SSH1 (and no other reader takes it).
  EXPECT_EQ(LoadPublic(Key, platform::BytesOf(Line.substr(0, Line.size() - 1))), SSH_KEY_ERR_INVALID_PUBLIC_KEY);
  // A CR before the LF stays in the comment.
  ASSERT_EQ(LoadPublic(Key, platform::BytesOf(Body + " c\r\n")), SSH_KEY_OK);
  EXPECT_EQ(Key.Comment(), "c\r");
  // Several blanks between the fields.
  std::string Spaced;
  for (char C : Body) C == ' ' ? Spaced += "   " : Spaced += C;
  ASSERT_EQ(LoadPublic(Key, platform::BytesOf(Spaced + "  x\n")), SSH_KEY_OK);
  EXPECT_EQ(Key.Comment(), "x");
  // An empty comment is written after a blank and loads back.
  Key.SetComment("");
  int32_t Result = 0;
  const ByteArray Written = SavePublic(Key, Result);
  ASSERT_EQ(Result, SSH_KEY_OK);
  EXPECT_EQ(platform::StringOf(Written), Body + " \n");
  TSSHKey Back;
  ASSERT_EQ(LoadPublic(Back, Written), SSH_KEY_OK);
  EXPECT_EQ(Back.Comment(), "");
  EXPECT_EQ(Back.RSAPublicModulus(), Key.RSAPublicModulus());

  const std::string Modulus = Body.substr(Body.rfind(' ') + 1);
  for (const std::string& Bad : {
           "1023" + Body.substr(4) + " c\n",                        // declared bits differ
           "99 65537 " + Modulus + " c\n",                           // fewer than 3 digits of bits
           "1024" + Body.substr(4) + "\n",                          // no blank after n
           "1024 65537 " + std::string(100000, '9') + " c\n",       // beyond any big integer
           "1024 65537 " + std::string(7000, '9') + " c\n",         // fits, but not 1024 bits
           std::string("1024\n"),                                     // digits only
       }) {
    TSSHKey Other;
    EXPECT_EQ(LoadPublic(Other, platform::BytesOf(Bad)), SSH_KEY_ERR_INVALID_PUBLIC_KEY) << Bad.substr(0, 40);
  }
}

TEST(SSHKeyFilesSSH1, WritersRefuseDSA) {
  TSSHKey Key;
  ASSERT_EQ(LoadPrivate(Key, ReadFixture("putty-dsa.ppk"), ""), SSH_KEY_OK);
  Key.SetKeyFormat(kfSSH1);
  int32_t Size = 100;
  EXPECT_EQ(Key.SavePublicKey(nullptr, Size, emLF), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  // An RSA key whose stored private key does not decode.
  TSSHKey Rsa;
  ASSERT_EQ(LoadPrivate(Rsa, ReadFixture("ssh1-rsa.key"), ""), SSH_KEY_OK);
  Rsa.SetKeyBlob(platform::SecretCopy(platform::BytesOf("not DER")));
  EXPECT_EQ(Rsa.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_INTERNAL);
}

// The plain fixture laid out: identifier, 10 header bytes, n, e, comment, private part.
struct TLayout {
  size_t N, E, Comment, Part, SecretsEnd;
};

size_t AfterInteger(const ByteArray& Text, size_t At) {
  return At + 2 + (((size_t(Text[At]) << 8 | Text[At + 1]) + 7) / 8);
}

TLayout LayoutOf(const ByteArray& Text) {
  TLayout L{};
  L.N = 32 + 10;
  L.E = AfterInteger(Text, L.N);
  L.Comment = AfterInteger(Text, L.E);
  L.Part = L.Comment + 4 + platform::LoadBE32(Text.data() + L.Comment);
  L.SecretsEnd = L.Part + 4;
  for (int I = 0; I < 4; ++I) L.SecretsEnd = AfterInteger(Text, L.SecretsEnd);
  return L;
}

TEST(SSHKeyFilesSSH1, MalformedFiles) {
  const ByteArray Plain = ReadFixture("ssh1-rsa.key");
  const TLayout L = LayoutOf(Plain);
  const auto With = [&](std::initializer_list<std::pair<size_t, uint8_t>> Bytes) {
    ByteArray Text = Plain;
    for (const auto& [Offset, Value] : Bytes) Text[Offset] = Value;
    return Text;
  };
  const size_t D = L.Part + 4;
  struct Case {
    const char* Name;
    ByteArray Text;
    int32_t Expected;
  };
  ByteArray NoSecrets(Plain.begin(), Plain.begin() + static_cast<ptrdiff_t>(L.Part + 4));
  ByteArray ZeroTerminator = With({{32, 1}});
  const Case Cases[] = {
      {"cipher number 2", With({{CipherOffset, 2}}), 3333},
      {"cipher number 255", With({{CipherOffset, 255}}), 3333},
      {"terminator not zero", ZeroTerminator, 3330},
      {"check bytes differ", With({{L.Part, uint8_t(Plain[L.Part + 2] ^ 1)}}), 3330},
      {"n bit count huge", With({{L.N, 0xFF}, {L.N + 1, 0xFF}}), 3330},
      {"n empty", With({{L.N, 0}, {L.N + 1, 0}}), 3330},
      {"comment length huge", With({{L.Comment, 0xFF}, {L.Comment + 1, 0xFF}}), 3330},
      {"d bit count huge", With({{D, 0xFF}, {D + 1, 0xFF}}), 3330},
      {"secrets missing", NoSecrets, 3330},
      {"cipher 3 with a part not of whole blocks", [&] {
         ByteArray T = With({{CipherOffset, 3}});
         T.pop_back();
         return T;
       }(), 3333},
      {"cipher 3 with the wrong key", With({{CipherOffset, 3}}), 3337},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSSHKey Key;
    EXPECT_EQ(LoadPrivate(Key, C.Text, "x"), C.Expected);
  }
}

// A file whose primes are zero must be refused, not divide by zero.
TEST(SSHKeyFilesSSH1, ZeroPrimesAreRefused) {
  ByteArray Text = platform::BytesOf("SSH PRIVATE KEY FILE FORMAT 1.1\n");
  for (uint8_t B : {0, 0, 0, 0, 0, 0, 0, 0, 0, 8}) Text.push_back(B);
  for (int I = 0; I < 2; ++I) Text.insert(Text.end(), {0, 8, 0xC5});  // n, e
  Text.insert(Text.end(), {0, 0, 0, 0});                              // empty comment
  Text.insert(Text.end(), {0x12, 0x34, 0x12, 0x34});                  // check bytes
  for (int I = 0; I < 4; ++I) Text.insert(Text.end(), {0, 1, 0});     // d, u, q, p all zero
  TSSHKey Key;
  EXPECT_EQ(LoadPrivate(Key, Text, ""), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
}

TEST(SSHKeyFilesSSH1, EveryTruncationFails) {
  for (const char* Name : {"ssh1-rsa.key", "ssh1-rsa-3des.key"}) {
    const ByteArray Text = ReadFixture(Name);
    // Only the zero fill may be cut from a plain file without harm.
    const size_t Limit = Text[CipherOffset] == 0 ? LayoutOf(Text).SecretsEnd : Text.size();
    for (size_t Length = 0; Length < Limit; ++Length) {
      const ByteArray Prefix(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(Length));
      TSSHKey Key;
      EXPECT_NE(LoadPrivate(Key, Prefix, FixturePassphrase), SSH_KEY_OK) << Name << " " << Length;
    }
  }
}

}  // namespace
}  // namespace corvane::ssh
