// Keys generated and saved here, read by the real tools: OpenSSH PEM private keys and one-line
// public keys by ssh-keygen, PuTTY files by puttygen (which checks their MAC), and the key that
// puttygen converts back loads here with the same numbers.
#include <gtest/gtest.h>

#include "ToolSupport.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh {
namespace {

struct TGeneratedCase {
  int32_t Algorithm;
  int32_t Bits;
  const char* Name;
};

const TGeneratedCase GeneratedCases[] = {{SSH_KEY_ALG_RSA, 2048, "ssh-rsa"}, {SSH_KEY_ALG_DSS, 1024, "ssh-dss"}};

// The public key as one OpenSSH line, without comment and line end.
std::string PublicLine(TSSHKey& Key) {
  const std::string Comment = Key.Comment();
  const TSSHKeyFormat Format = Key.KeyFormat();
  Key.SetComment({});
  Key.SetKeyFormat(kfOpenSSH);
  int32_t Size = 0;
  Key.SavePublicKey(nullptr, Size, emLF);
  std::string Text(static_cast<size_t>(Size), '\0');
  EXPECT_EQ(Key.SavePublicKey(Text.data(), Size, emLF), SSH_KEY_OK);
  Key.SetComment(Comment);
  Key.SetKeyFormat(Format);
  Text.resize(static_cast<size_t>(Size));
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// "ssh-rsa AAAA... comment\n" -> "ssh-rsa AAAA..."
std::string FirstTwoFields(const std::string& Line) {
  const size_t Blank = Line.find(' ');
  const size_t End = Line.find_first_of(" \r\n", Blank + 1);
  return Line.substr(0, End);
}

TEST(SSHKeyInterop, GeneratedOpenSSHKeysAreReadBySSHKeygen) {
  if (!test::ToolAvailable("ssh-keygen")) GTEST_SKIP() << "ssh-keygen is not installed";
  test::TTempDir Dir;
  for (const TGeneratedCase& Case : GeneratedCases) {
    SCOPED_TRACE(Case.Name);
    TSSHKey Key;
    ASSERT_EQ(Key.Generate(Case.Algorithm, Case.Bits), SSH_KEY_OK);
    Key.SetComment("generated@corvane");
    Key.SetKeyFormat(kfOpenSSH);
    const std::string Line = PublicLine(Key);

    for (const std::string Passphrase : {"", "correct horse"}) {
      const std::string File = Dir.File(std::string(Case.Name) + (Passphrase.empty() ? "" : "-enc"));
      ASSERT_EQ(Key.SavePrivateKey(File, Passphrase), SSH_KEY_OK);
      const auto Derived = test::RunTool("ssh-keygen -y -P '" + Passphrase + "' -f " + File);
      ASSERT_TRUE(Derived) << "ssh-keygen could not read " << File;
      EXPECT_EQ(FirstTwoFields(*Derived), Line);
      if (!Passphrase.empty()) {
        EXPECT_FALSE(test::RunTool("ssh-keygen -y -P 'wrong' -f " + File));
      }
    }

    const std::string PublicFile = Dir.File(std::string(Case.Name) + ".pub");
    ASSERT_EQ(Key.SavePublicKey(PublicFile, emLF), SSH_KEY_OK);
    const auto Listing = test::RunTool("ssh-keygen -l -f " + PublicFile);
    ASSERT_TRUE(Listing);
    EXPECT_EQ(Listing->substr(0, Listing->find(' ')), std::to_string(Key.Bits()));
    EXPECT_NE(Listing->find(" generated@corvane "), std::string::npos) << *Listing;
  }
}

TEST(SSHKeyInterop, GeneratedPuTTYKeysAreReadByPuTTYgen) {
  if (!test::ToolAvailable("puttygen")) GTEST_SKIP() << "puttygen is not installed";
  test::TTempDir Dir;
  const std::string PassphraseFile = Dir.File("passphrase");
  test::WriteFile(PassphraseFile, "pass phrase\n");
  for (const TGeneratedCase& Case : GeneratedCases) {
    SCOPED_TRACE(Case.Name);
    TSSHKey Key;
    ASSERT_EQ(Key.Generate(Case.Algorithm, Case.Bits), SSH_KEY_OK);
    Key.SetKeyFormat(kfPuTTY);
    const std::string File = Dir.File(std::string(Case.Name) + ".ppk");
    ASSERT_EQ(Key.SavePrivateKey(File, "pass phrase"), SSH_KEY_OK);

    // Converting the private half makes puttygen decrypt the file and check its MAC.
    const std::string Converted = Dir.File(std::string(Case.Name) + ".pem");
    ASSERT_TRUE(test::RunTool("puttygen " + File + " --old-passphrase " + PassphraseFile +
                              " -O private-openssh -o " + Converted));
    TSSHKey Back;
    // puttygen keeps the passphrase on the key it converts.
    ASSERT_EQ(Back.LoadPrivateKey(Converted, "pass phrase"), SSH_KEY_OK);
    // The PuTTY writer may swap the primes, so the private values are compared, not the DER.
    EXPECT_TRUE(Back.IsKeyValid());
    EXPECT_EQ(PublicLine(Back), PublicLine(Key));
    EXPECT_EQ(Back.RSAPrivateExponent(), Key.RSAPrivateExponent());
    EXPECT_EQ(Back.DSSX(), Key.DSSX());
  }
}

}  // namespace
}  // namespace corvane::ssh
