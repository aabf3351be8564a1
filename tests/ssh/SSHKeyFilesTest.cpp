// SSH key files in the OpenSSH, PEM, RFC 4716, IETF and PKCS#8 forms: fixtures made by
// ssh-keygen and openssl (see data/make-fixtures.sh), what we write checked by ssh-keygen, and
// malformed texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ToolSupport.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/MD5.h"
#include "crypto/primitives/SHA.h"
#include "platform/Base64.h"
#include "platform/Bytes.h"
#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {
namespace {

const std::string FixturePass = "fixture pass";

using test::FixtureText;
using test::LoadPrivate;
using test::LoadPublic;

// The saved texts; the buffer protocol must succeed.
std::string SavePublic(TSSHKey& Key, TEOLMarker EOL = emCRLF) {
  int32_t Result = 0;
  const ByteArray Text = test::SavePublic(Key, Result, EOL);
  EXPECT_EQ(Result, SSH_KEY_OK);
  return platform::StringOf(Text);
}

std::string SavePrivate(TSSHKey& Key, const std::string& Pass) {
  int32_t Result = 0;
  const ByteArray Text = test::SavePrivate(Key, Pass, Result);
  EXPECT_EQ(Result, SSH_KEY_OK);
  return platform::StringOf(Text);
}

std::string OpenSSHLine(TSSHKey& Key) {
  auto Copy = Key.Clone();
  Copy->SetKeyFormat(kfOpenSSH);
  Copy->SetComment({});
  return SavePublic(*Copy);
}

// "type base64" of a one-line public key, without comment and line end.
std::string KeyFields(const std::string& Line) {
  std::istringstream In(Line);
  std::string Type, Body;
  In >> Type >> Body;
  return Type + " " + Body;
}

bool HaveSSHKeygen() { return test::ToolAvailable("ssh-keygen"); }

std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

struct TKeyFixture {
  const char* Name;
  int32_t Algorithm;
};
constexpr TKeyFixture Fixtures[] = {{"rsa", SSH_KEY_ALG_RSA}, {"dsa", SSH_KEY_ALG_DSS}};

void ExpectSameKey(TSSHKey& A, TSSHKey& B) {
  EXPECT_EQ(A.Algorithm(), B.Algorithm());
  EXPECT_EQ(A.RSAPublicModulus(), B.RSAPublicModulus());
  EXPECT_EQ(A.RSAPublicExponent(), B.RSAPublicExponent());
  EXPECT_EQ(A.DSSP(), B.DSSP());
  EXPECT_EQ(A.DSSQ(), B.DSSQ());
  EXPECT_EQ(A.DSSG(), B.DSSG());
  EXPECT_EQ(A.DSSY(), B.DSSY());
  EXPECT_EQ(A.BuildSSHKeyBlob(), B.BuildSSHKeyBlob());
}

TEST(SSHKeyFiles, PEMKeysFromSSHKeygenLoadAndMatchTheirPublicFiles) {
  for (const TKeyFixture& Fixture : Fixtures) {
    SCOPED_TRACE(Fixture.Name);
    const std::string Base = std::string(Fixture.Name) + "-pem";
    TSSHKey Public;
    ASSERT_EQ(LoadPublic(Public, FixtureText(Base + ".pub")), SSH_KEY_OK);
    EXPECT_EQ(Public.Comment(), std::string(Fixture.Name) + " fixture");
    EXPECT_FALSE(Public.IsPrivate());
    for (const auto& [File, Pass] : {std::pair{Base, std::string()}, std::pair{Base + "-pass", FixturePass}}) {
      SCOPED_TRACE(File);
      TSSHKey Key;
      ASSERT_EQ(LoadPrivate(Key, FixtureText(File), Pass), SSH_KEY_OK);
      EXPECT_TRUE(Key.IsPrivate());
      EXPECT_EQ(Key.Algorithm(), Fixture.Algorithm);
      EXPECT_EQ(Key.KeyFormat(), kfOpenSSH);
      EXPECT_TRUE(Key.IsKeyValid());
      EXPECT_NE(Key.KeyMaterial(), nullptr);
      EXPECT_FALSE((Fixture.Algorithm == SSH_KEY_ALG_RSA ? Key.RSAPrivateExponent() : Key.DSSX()).empty());
      ExpectSameKey(Key, Public);
      EXPECT_EQ(KeyFields(OpenSSHLine(Key)), KeyFields(FixtureText(Base + ".pub")));
    }
    TSSHKey Key;
    EXPECT_EQ(LoadPrivate(Key, FixtureText(Base + "-pass"), "wrong pass"), SSH_KEY_ERR_WRONG_PASSPHRASE);
  }
}

TEST(SSHKeyFiles, OneLinePublicKeyDetails) {
  const std::string Fields = KeyFields(FixtureText("rsa-pem.pub"));
  TSSHKey Key;
  ASSERT_EQ(LoadPublic(Key, Fields), SSH_KEY_OK);
  EXPECT_EQ(Key.Comment(), "");
  ASSERT_EQ(LoadPublic(Key, Fields + " a comment\r\nmore"), SSH_KEY_OK);
  EXPECT_EQ(Key.Comment(), "a comment");
  // The one-line form ends with a single LF whatever the line end asked for.
  EXPECT_EQ(SavePublic(Key, emCRLF), Fields + " a comment\n");
  EXPECT_EQ(SavePublic(Key, emCR), Fields + " a comment\n");
}

TEST(SSHKeyFilesInterop, SavedOpenSSHPrivateKeysAreReadBySSHKeygen) {
  if (!HaveSSHKeygen()) GTEST_SKIP() << "ssh-keygen not installed";
  const test::TTempDir Folder;
  for (const TKeyFixture& Fixture : Fixtures) {
    TSSHKey Key;
    ASSERT_EQ(LoadPrivate(Key, FixtureText(std::string(Fixture.Name) + "-pem"), ""), SSH_KEY_OK);
    const std::string Expected = KeyFields(OpenSSHLine(Key));
    std::string ExpectedFingerprint;
    for (const int32_t Protection : {crypto::ALG_UNKNOWN, crypto::ALG_CIPHER_AES128, crypto::ALG_CIPHER_AES256}) {
      for (const std::string Pass : {"", "new pass"}) {
        SCOPED_TRACE(std::string(Fixture.Name) + " " + std::to_string(Protection) + " '" + Pass + "'");
        Key.SetKeyProtectionAlgorithm(Protection);
        const std::string Text = SavePrivate(Key, Pass);
        EXPECT_EQ(Text.find("ENCRYPTED") != std::string::npos, !Pass.empty());
        if (Protection == crypto::ALG_CIPHER_AES256 && !Pass.empty()) {
          EXPECT_NE(Text.find("DEK-Info: AES-256-CBC,"), std::string::npos);
        }
        const std::string Name =
            std::string(Fixture.Name) + "-" + std::to_string(Protection) + (Pass.empty() ? "-plain" : "-pass");
        const std::string File = Folder.Write(Name, Text);
        const auto Derived = test::RunTool("ssh-keygen -y -P " + Quoted(Pass) + " -f " + File);
        ASSERT_TRUE(Derived);
        EXPECT_EQ(KeyFields(*Derived), Expected);
        // ssh-keygen fingerprints an encrypted PEM key only through its public file: ours.
        const std::string Listed = Pass.empty() ? File : Folder.Write(Name + ".pub", OpenSSHLine(Key));
        const auto Listing = test::RunTool("ssh-keygen -l -f " + Listed);
        ASSERT_TRUE(Listing);
        std::string Bits, Fingerprint;
        std::istringstream(*Listing) >> Bits >> Fingerprint;
        EXPECT_EQ(Bits, Fixture.Algorithm == SSH_KEY_ALG_RSA ? "2048" : "1024");
        if (ExpectedFingerprint.empty()) ExpectedFingerprint = Fingerprint;
        EXPECT_EQ(Fingerprint, ExpectedFingerprint);
        TSSHKey Again;
        ASSERT_EQ(LoadPrivate(Again, Text, Pass), SSH_KEY_OK);
        ExpectSameKey(Again, Key);
      }
    }
  }
}

TEST(SSHKeyFilesInterop, RFC4716PublicKeysFromAndForSSHKeygen) {
  for (const TKeyFixture& Fixture : Fixtures) {
    SCOPED_TRACE(Fixture.Name);
    TSSHKey Key, Reference;
    ASSERT_EQ(LoadPublic(Reference, FixtureText(std::string(Fixture.Name) + "-pem.pub")), SSH_KEY_OK);
    ASSERT_EQ(LoadPublic(Key, FixtureText(std::string(Fixture.Name) + "-rfc4716.pub")), SSH_KEY_OK);
    EXPECT_EQ(Key.KeyFormat(), kfIETF);
    ExpectSameKey(Key, Reference);
    // ssh-keygen quotes the comment; the quotes are part of the value.
    ASSERT_EQ(Key.Headers().size(), 1u);
    EXPECT_EQ("Comment: " + Key.Comment(), Key.Headers()[0]);
    EXPECT_EQ(Key.Comment().front(), '"');

    if (!HaveSSHKeygen()) continue;
    const test::TTempDir Folder;
    Key.SetComment("re-exported");
    const std::string File = Folder.Write("key.pub", SavePublic(Key, emLF));
    const auto Imported = test::RunTool("ssh-keygen -i -f " + File);
    ASSERT_TRUE(Imported);
    EXPECT_EQ(KeyFields(*Imported), KeyFields(OpenSSHLine(Reference)));
  }
}

constexpr std::string_view PublicBeginLine = "---- BEGIN SSH2 PUBLIC KEY ----";
constexpr std::string_view PublicEndLine = "---- END SSH2 PUBLIC KEY ----";
constexpr std::string_view PrivateBeginLine = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----";
constexpr std::string_view PrivateEndLine = "---- END SSH2 ENCRYPTED PRIVATE KEY ----";

std::string Base64Lines(const ByteArray& Data, std::string_view EOL) {
  const std::string Encoded = platform::StringOf(platform::Base64Encode(Data));
  std::string Text;
  for (size_t Offset = 0; Offset < Encoded.size(); Offset += 64) Text.append(Encoded.substr(Offset, 64)).append(EOL);
  return Text;
}

std::string Armour(std::string_view Begin, std::string_view End, const ByteArray& Blob,
                   const std::string& Headers = {}) {
  return std::string(Begin) + "\r\n" + Headers + Base64Lines(Blob, "\r\n") + std::string(End) + "\r\n";
}

ByteArray PublicBlob(TSSHKey& Key) { return Key.BuildSSHKeyBlob(); }

ByteArray FixturePublicBlob(const char* Name) {
  TSSHKey Key;
  EXPECT_EQ(LoadPublic(Key, FixtureText(std::string(Name) + "-pem.pub")), SSH_KEY_OK);
  return PublicBlob(Key);
}

TEST(SSHKeyFiles, RFC4716HeadersContinuationAndFolding) {
  const ByteArray Blob = FixturePublicBlob("rsa");
  const std::string Headers =
      "Subject: alice\r\nComment: \"long comment \\\r\ncontinued\"\r\nx-private: a:b\r\n\r\n";
  TSSHKey Key;
  ASSERT_EQ(LoadPublic(Key, Armour(PublicBeginLine, PublicEndLine, Blob, Headers)), SSH_KEY_OK);
  EXPECT_EQ(Key.Headers(),
            (std::vector<std::string>{"Subject: alice", "Comment: \"long comment continued\"", "x-private: a:b"}));
  EXPECT_EQ(Key.Subject(), "alice");
  EXPECT_EQ(Key.Comment(), "\"long comment continued\"");
  EXPECT_EQ(PublicBlob(Key), Blob);

  // Changed values replace their header lines; a 65-byte header is cut after 64 bytes.
  Key.SetComment("new");
  Key.Headers().push_back("x-a: " + std::string(60, 'a'));
  Key.Headers().push_back("x-b: " + std::string(59, 'b'));
  const std::string Text = SavePublic(Key, emLF);
  const std::string ExpectedHead = std::string(PublicBeginLine) + "\nSubject: alice\nComment: new\nx-private: a:b\nx-a: " +
                                   std::string(59, 'a') + "\\\na\nx-b: " + std::string(59, 'b') + "\n";
  EXPECT_EQ(Text.substr(0, ExpectedHead.size()), ExpectedHead);
  EXPECT_EQ(Text.substr(Text.size() - PublicEndLine.size() - 1), std::string(PublicEndLine) + "\n");
  TSSHKey Again;
  ASSERT_EQ(LoadPublic(Again, Text), SSH_KEY_OK);
  EXPECT_EQ(Again.Headers(), Key.Headers());
  EXPECT_EQ(PublicBlob(Again), Blob);

  // emNone writes CR LF line ends; body lines hold 64 characters.
  const std::string CRLFText = SavePublic(Key, emNone);
  size_t BareLF = 0;
  for (size_t I = 0; I < CRLFText.size(); ++I)
    if (CRLFText[I] == '\n' && (I == 0 || CRLFText[I - 1] != '\r')) ++BareLF;
  EXPECT_EQ(BareLF, 0u);
  EXPECT_NE(CRLFText.find("\r\n" + platform::StringOf(platform::Base64Encode(Blob)).substr(0, 64) + "\r\n"),
            std::string::npos);
}

// The base64 body of an armour, decoded.
ByteArray ArmourBlob(const std::string& Text) {
  std::istringstream In(Text);
  std::string Line, Body;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.find(':') != std::string::npos || Line.find("----") != std::string::npos ||
        (!Line.empty() && Line.back() == '"'))
      continue;
    Body += Line;
  }
  ByteArray Blob;
  EXPECT_TRUE(platform::Base64Decode({reinterpret_cast<const uint8_t*>(Body.data()), Body.size()}, Blob));
  return Blob;
}

bool Contains(const ByteArray& Data, std::string_view Text) {
  return std::search(Data.begin(), Data.end(), Text.begin(), Text.end()) != Data.end();
}

TEST(SSHKeyFiles, IETFPrivateArmourRoundTrips) {
  const std::string Comment61 = "0123456789012345678901234567890123456789012345678901234567-AB";
  ASSERT_EQ(Comment61.size(), 61u);
  for (const TKeyFixture& Fixture : Fixtures) {
    TSSHKey Key;
    ASSERT_EQ(LoadPrivate(Key, FixtureText(std::string(Fixture.Name) + "-pem"), ""), SSH_KEY_OK);
    Key.SetKeyFormat(kfIETF);
    Key.SetSubject("subject line");
    Key.SetComment(Comment61);
    for (const std::string Pass : {"", "ietf pass"}) {
      SCOPED_TRACE(std::string(Fixture.Name) + " '" + Pass + "'");
      const std::string Text = SavePrivate(Key, Pass);
      const std::string ExpectedHead = std::string(PrivateBeginLine) + "\r\nSubject: subject line\r\nComment: \"" +
                                       Comment61.substr(0, 59) + "\\\r\nAB\"\r\n";
      EXPECT_EQ(Text.substr(0, ExpectedHead.size()), ExpectedHead);
      EXPECT_EQ(Text.substr(Text.size() - PrivateEndLine.size() - 2), std::string(PrivateEndLine) + "\r\n");
      EXPECT_TRUE(Contains(ArmourBlob(Text), Pass.empty() ? "none" : "3des-cbc"));

      TSSHKey Again;
      ASSERT_EQ(LoadPrivate(Again, Text, Pass), SSH_KEY_OK);
      EXPECT_EQ(Again.KeyFormat(), kfIETF);
      EXPECT_EQ(Again.KeyBlob(), Key.KeyBlob());
      EXPECT_EQ(Again.RSAPrivateExponent(), Key.RSAPrivateExponent());
      EXPECT_EQ(Again.DSSX(), Key.DSSX());
      ExpectSameKey(Again, Key);
      EXPECT_TRUE(Again.IsKeyValid());
      EXPECT_EQ(Again.Subject(), "subject line");
      EXPECT_EQ(Again.Comment(), "\"" + Comment61 + "\"");  // the folding quotes stay in the value
      if (Pass.empty()) {
        EXPECT_EQ(LoadPrivate(Again, Text, "any passphrase"), SSH_KEY_OK);
        TSSHKey Public;
        ASSERT_EQ(LoadPublic(Public, Text), SSH_KEY_OK);
        EXPECT_TRUE(Public.IsPrivate());
      } else {
        EXPECT_EQ(LoadPrivate(Again, Text, "wrong pass"), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
      }
    }
  }
}

// The encrypted key data of our IETF blob decrypts with openssl's own 3DES-CBC under
// MD5(P) || MD5(P || MD5(P))[0..8] and a zero IV.
TEST(SSHKeyFilesInterop, IETFEncryptionMatchesOpenSSL) {
  if (!test::ToolAvailable("openssl")) GTEST_SKIP() << "openssl not installed";
  TSSHKey Key;
  ASSERT_EQ(LoadPrivate(Key, FixtureText("rsa-pem"), ""), SSH_KEY_OK);
  Key.SetKeyFormat(kfIETF);
  const std::string Pass = "ietf pass";
  const ByteArray Blob = ArmourBlob(SavePrivate(Key, Pass));
  // magic, length, key type, cipher, key data
  size_t Offset = 8;
  for (int Field = 0; Field < 2; ++Field) Offset += 4 + platform::LoadBE32(Blob.data() + Offset);
  const uint32_t DataSize = platform::LoadBE32(Blob.data() + Offset);
  ASSERT_EQ(Offset + 4 + DataSize, Blob.size());
  const ByteArray Data(Blob.begin() + static_cast<std::ptrdiff_t>(Offset + 4), Blob.end());

  const ByteArray P = platform::BytesOf(Pass);
  ByteArray First = crypto::DigestBytes(crypto::MD5DigestOfString(P));
  ByteArray Second = P;
  Second.insert(Second.end(), First.begin(), First.end());
  Second = crypto::DigestBytes(crypto::MD5DigestOfString(Second));
  First.insert(First.end(), Second.begin(), Second.begin() + 8);

  const test::TTempDir Folder;
  const std::string In = Folder.Write("data", platform::StringOf(Data));
  const auto Plain = test::RunTool("openssl enc -d -des-ede3-cbc -nopad -K " + platform::BytesToHex(First) +
                                   " -iv 0000000000000000 -in " + In);
  ASSERT_TRUE(Plain);
  ASSERT_EQ(Plain->size(), Data.size());
  const ByteArray Numbers = platform::BytesOf(*Plain);
  const uint32_t NumbersSize = platform::LoadBE32(Numbers.data());
  EXPECT_LE(NumbersSize + 4, Numbers.size());
  EXPECT_GT(NumbersSize + 4 + 8, Numbers.size());
  // e = 65537 as a bit-count integer: 17 bits, 01 00 01.
  EXPECT_EQ(ByteArray(Numbers.begin() + 4, Numbers.begin() + 11), platform::HexToBytes("00000011010001"));
}

TEST(SSHKeyFiles, PKCS8KeysInsideTheIETFArmourLoad) {
  const struct {
    const char* File;
    const char* Reference;
    std::string Pass;
  } Cases[] = {{"rsa-pkcs8.txt", "rsa-pem", ""},
               {"dsa-pkcs8.txt", "dsa-pem", ""},
               {"rsa-pkcs8-aes.txt", "rsa-pem", FixturePass},
               {"dsa-pkcs8-aes.txt", "dsa-pem", FixturePass}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.File);
    TSSHKey Reference, Key;
    ASSERT_EQ(LoadPrivate(Reference, FixtureText(Case.Reference), ""), SSH_KEY_OK);
    ASSERT_EQ(LoadPrivate(Key, FixtureText(Case.File), Case.Pass), SSH_KEY_OK);
    EXPECT_EQ(Key.KeyFormat(), kfIETF);
    EXPECT_EQ(Key.KeyBlob(), Reference.KeyBlob());
    EXPECT_EQ(Key.RSAPrivateExponent(), Reference.RSAPrivateExponent());
    EXPECT_EQ(Key.DSSX(), Reference.DSSX());
    ExpectSameKey(Key, Reference);
    if (!Case.Pass.empty()) {
      EXPECT_EQ(LoadPrivate(Key, FixtureText(Case.File), "wrong pass"), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
    }
    // Written back in the IETF blob form.
    ASSERT_EQ(LoadPrivate(Key, FixtureText(Case.File), Case.Pass), SSH_KEY_OK);
    TSSHKey Again;
    ASSERT_EQ(LoadPrivate(Again, SavePrivate(Key, "x"), "x"), SSH_KEY_OK);
    EXPECT_EQ(Again.KeyBlob(), Reference.KeyBlob());
  }
  TSSHKey Key;
  // PBKDF2 with HMAC-SHA256 is not among the supported schemes.
  EXPECT_EQ(LoadPrivate(Key, FixtureText("rsa-pkcs8-sha256.txt"), FixturePass), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
}

ByteArray Cat(std::initializer_list<ByteArray> Parts) {
  ByteArray Out;
  for (const ByteArray& Part : Parts) Out.insert(Out.end(), Part.begin(), Part.end());
  return Out;
}

ByteArray IETFBlob(std::string_view KeyType, std::string_view Cipher, const ByteArray& KeyData, int32_t LengthDelta = 0) {
  const ByteArray Body = Cat({EncodeSSHString(KeyType), EncodeSSHString(Cipher), EncodeSSHString(KeyData)});
  return Cat({platform::HexToBytes("3F6FF9EB"), EncodeSSHUInt32(static_cast<uint32_t>(Body.size() + 8 + LengthDelta)),
              Body});
}

TEST(SSHKeyFiles, MalformedTextsGiveTheirCodes) {
  const std::string RSAPem = FixtureText("rsa-pem");
  const std::string PKCS8 = FixtureText("rsa-pkcs8.txt");
  const ByteArray RSABlob = FixturePublicBlob("rsa");
  const ByteArray DSABlob = FixturePublicBlob("dsa");
  const auto Line = [](std::string_view Prefix, const ByteArray& Blob) {
    return std::string(Prefix) + platform::StringOf(platform::Base64Encode(Blob)) + " c\n";
  };
  const ByteArray RSAPrefixBytes(RSABlob.begin(), RSABlob.begin() + 11);
  const ByteArray ShortLengths = Cat({RSAPrefixBytes, EncodeSSHUInt32(3), platform::HexToBytes("010001"),
                                      EncodeSSHUInt32(0x7FFFFFF0), platform::HexToBytes("00C0FFEE")});
  const ByteArray HugeLength = Cat({RSAPrefixBytes, EncodeSSHUInt32(0xFFFFFFFF), platform::HexToBytes("0001")});
  const std::string RSAType = "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}";
  const ByteArray BitsBeyond = EncodeSSHString(Cat({EncodeSSHUInt32(17), platform::HexToBytes("010001"),
                                                    EncodeSSHUInt32(4096), platform::HexToBytes("AABB")}));
  const std::string PublicArmour = Armour(PublicBeginLine, PublicEndLine, RSABlob);
  const auto Private = [](const ByteArray& Blob) { return Armour(PrivateBeginLine, PrivateEndLine, Blob); };

  const struct {
    const char* Name;
    std::string Text;
    bool PrivateLoad;
    int32_t Code;
  } Cases[] = {
      {"empty private text", "", true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"not PEM", "hello, world", true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"PEM cut short", RSAPem.substr(0, 300), true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"PEM bad base64", "-----BEGIN RSA PRIVATE KEY-----\n!!!!\n-----END RSA PRIVATE KEY-----\n", true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"PEM body not a key", "-----BEGIN RSA PRIVATE KEY-----\nMAA=\n-----END RSA PRIVATE KEY-----\n", true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"PEM DSA label on an RSA key", "-----BEGIN DSA PRIVATE KEY-----" + RSAPem.substr(31, RSAPem.size() - 61) +
       "-----END DSA PRIVATE KEY-----\n", true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"PEM other label", "-----BEGIN EC PRIVATE KEY-----\nMAA=\n-----END EC PRIVATE KEY-----\n", true,
       SSH_KEY_ERR_UNSUPPORTED_ALGORITHM},
      {"PEM PKCS#8 label",
       "-----BEGIN PRIVATE KEY-----\n" + PKCS8.substr(PrivateBeginLine.size() + 1,
                                                      PKCS8.size() - PrivateBeginLine.size() - PrivateEndLine.size() - 2) +
           "-----END PRIVATE KEY-----\n",
       true, SSH_KEY_ERR_UNSUPPORTED_ALGORITHM},
      {"PEM unsupported cipher",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CTR,00000000000000000000000000000000"
       "\n\nAAAAAAAAAAAAAAAAAAAAAA==\n-----END RSA PRIVATE KEY-----\n",
       true, SSH_KEY_ERR_UNSUPPORTED_ENCRYPTION},
      {"IETF armour without END line", PKCS8.substr(0, PKCS8.size() - PrivateEndLine.size() - 1), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF armour cut short", PKCS8.substr(0, 100), true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF BEGIN line cut short", std::string(PrivateBeginLine.substr(0, 41)), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"public armour on a private load", PublicArmour, true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF total length wrong", Private(IETFBlob(RSAType, "none", BitsBeyond, 1)), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF bit count beyond data", Private(IETFBlob(RSAType, "none", BitsBeyond)), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF 3DES data not whole blocks", Private(IETFBlob(RSAType, "3des-cbc", ByteArray(12, 1))), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF unknown cipher", Private(IETFBlob(RSAType, "aes128-cbc", BitsBeyond)), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF unknown key type", Private(IETFBlob("ssh-ed25519", "none", BitsBeyond)), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF key data string beyond blob",
       Private(Cat({platform::HexToBytes("3F6FF9EB"), EncodeSSHUInt32(20), EncodeSSHUInt32(0x7FFFFFFF),
                    platform::HexToBytes("41424344")})),
       true, SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"IETF DSA without leading zero word",
       Private(IETFBlob("dl-modp{sign{dsa-nist-sha1}}", "none", EncodeSSHString(EncodeSSHUInt32(1)))), true,
       SSH_KEY_ERR_INVALID_PRIVATE_KEY},
      {"short public text", "ssh-rsa", false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"unknown key type", Line("ssh-ed25519 ", RSABlob), false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"ssh-rsa with a DSA blob", Line("ssh-rsa ", DSABlob), false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"ssh-dss with an RSA blob", Line("ssh-dss ", RSABlob), false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"bad base64", "ssh-rsa AAAA!!!! c\n", false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"blob length beyond data", Line("ssh-rsa ", ShortLengths), false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"blob length 2^32-1", Line("ssh-rsa ", HugeLength), false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 without END line", PublicArmour.substr(0, PublicArmour.size() - PublicEndLine.size() - 2), false,
       SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 bad base64", std::string(PublicBeginLine) + "\nAA!A\n" + std::string(PublicEndLine) + "\n", false,
       SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 body not whole groups", std::string(PublicBeginLine) + "\nAAAAB3\n" + std::string(PublicEndLine) + "\n",
       false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 headers only", std::string(PublicBeginLine) + "\nComment: x\n" + std::string(PublicEndLine) + "\n",
       false, SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 blob lengths beyond data", Armour(PublicBeginLine, PublicEndLine, ShortLengths), false,
       SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"RFC 4716 unknown blob", Armour(PublicBeginLine, PublicEndLine, EncodeSSHString("ssh-xyz1234")), false,
       SSH_KEY_ERR_INVALID_PUBLIC_KEY},
      {"IETF private armour without key on a public load", Private(IETFBlob(RSAType, "none", BitsBeyond)), false,
       SSH_KEY_ERR_INVALID_PUBLIC_KEY},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSSHKey Key;
    EXPECT_EQ(Case.PrivateLoad ? LoadPrivate(Key, Case.Text, "pass") : LoadPublic(Key, Case.Text), Case.Code);
  }
  // A public armour given to a private load leaves an empty key.
  TSSHKey Key;
  EXPECT_EQ(LoadPrivate(Key, PublicArmour, ""), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
  EXPECT_EQ(Key.Algorithm(), SSH_KEY_ALG_NONE);
  EXPECT_TRUE(Key.RSAPublicModulus().empty());
}

TEST(SSHKeyFiles, WritersRefuseWhatTheyCannotHold) {
  TSSHKey Key;
  int32_t Size = 0;
  Key.SetKeyFormat(kfIETF);
  EXPECT_EQ(Key.SavePublicKey(nullptr, Size, emCRLF), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  ASSERT_EQ(LoadPrivate(Key, FixtureText("rsa-pem"), ""), SSH_KEY_OK);
  // A private key blob that does not decode cannot be written in the IETF form.
  Key.SetKeyBlob(platform::SecretCopy(platform::HexToBytes("3003020100")));
  Key.SetKeyFormat(kfIETF);
  Size = 0;
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_INVALID_PRIVATE_KEY);
  ASSERT_EQ(LoadPrivate(Key, FixtureText("rsa-pem"), ""), SSH_KEY_OK);
  // A protection cipher the PEM armour cannot name: the encoder reports no size.
  Key.SetKeyProtectionAlgorithm(crypto::ALG_CIPHER_RC4);
  Size = 100;
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, "x"), SSH_KEY_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 0);
  Key.SetAlgorithm(7);
  Key.SetKeyFormat(kfIETF);
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
  Key.SetKeyFormat(kfOpenSSH);
  EXPECT_EQ(Key.SavePrivateKey(nullptr, Size, ""), SSH_KEY_ERR_UNSUPPORTED_ALGORITHM);
}

// The fixture's key with its primes replaced (the modulus and the other numbers kept).
std::unique_ptr<TSSHKey> WithPrimes(std::span<const uint8_t> P, std::span<const uint8_t> Q) {
  TSSHKey Source;
  EXPECT_EQ(LoadPrivate(Source, FixtureText("rsa-pem"), ""), SSH_KEY_OK);
  auto Key = Source.Clone();
  const ByteArray One{1};
  Key->SetKeyBlob(TSSHKey::BuildRSAPrivateBlob(Source.RSAPublicModulus(), Source.RSAPublicExponent(),
                                               Source.RSAPrivateExponent(), P, Q, One, false));
  return Key;
}

// A private key whose primes do not multiply to its modulus is no key, whatever file holds it:
// primes near the real ones, and primes of 12,000 bits each beside a 2,048-bit modulus (which
// every later step, an inverse when saving, would grind through).
TEST(SSHKeyFiles, PrimesThatAreNotTheModulusFactorsAreRefusedByEveryReader) {
  TSSHKey Source;
  ASSERT_EQ(LoadPrivate(Source, FixtureText("rsa-pem"), ""), SSH_KEY_OK);
  ByteArray Near = Source.RSAPublicModulus();  // not prime, but the file readers look no further
  Near.resize(Near.size() / 2);
  Near.back() |= 1;
  ByteArray Huge(1500, 0xA5);
  Huge.back() |= 1;
  for (const auto& [What, Key] : {std::pair{"near", WithPrimes(Near, Near)}, std::pair{"huge", WithPrimes(Huge, Huge)}}) {
    for (const TSSHKeyFormat Format : {kfOpenSSH, kfIETF, kfPuTTY, kfSSH1}) {
      Key->SetKeyFormat(Format);
      int32_t Result = 0;
      const ByteArray Text = test::SavePrivate(*Key, "", Result);
      ASSERT_EQ(Result, SSH_KEY_OK) << What << " " << Format;
      TSSHKey Back;
      EXPECT_EQ(LoadPrivate(Back, Text, ""), SSH_KEY_ERR_INVALID_PRIVATE_KEY) << What << " " << Format;
      EXPECT_FALSE(Back.IsPrivate());
      EXPECT_TRUE(Back.KeyBlob().empty());
    }
  }
  // The real primes still load from every file.
  for (const TSSHKeyFormat Format : {kfOpenSSH, kfIETF, kfPuTTY, kfSSH1}) {
    Source.SetKeyFormat(Format);
    TSSHKey Back;
    EXPECT_EQ(LoadPrivate(Back, SavePrivate(Source, ""), ""), SSH_KEY_OK) << Format;
  }
}

}  // namespace
}  // namespace corvane::ssh
