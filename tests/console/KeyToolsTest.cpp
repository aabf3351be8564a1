// The key tools: key pairs for end users that OpenSSH and PuTTY read, public-key imports that
// store only the public key, and the file-format choice by extension.
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/KeyPair.h"
#include "console/dlgImportPK.h"
#include "console/dlgKeyGen.h"
#include "tests/console/ConsoleTestSupport.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::console {
namespace {

using ssh::test::RunTool;
using ssh::test::TTempDir;

// The key's "ssh-rsa AAAA..." part, without comment and line end.
std::string KeyPart(const std::string& Line) {
  const size_t Second = Line.find(' ', Line.find(' ') + 1);
  return Line.substr(0, std::min(Second, Line.find_first_of("\r\n")));
}

mode_t FileMode(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 0777 : 0;
}

TEST(KeyPairTest, FormatFollowsTheExtensionInLowerCase) {
  const std::vector<std::pair<const char*, ssh::TSSHKeyFormat>> Cases = {
      {"user.ppk", ssh::kfPuTTY}, {"USER.PPK", ssh::kfPuTTY}, {"user.rsa", ssh::kfOpenSSH},
      {"user.Txt", ssh::kfIETF},  {"user.key", ssh::kfOpenSSH}, {"user", ssh::kfOpenSSH}};
  for (const auto& [Name, Format] : Cases) EXPECT_EQ(KeyFormatForFile(Name), Format) << Name;
}

// The private-key files are the owner's only, replace an existing file, and the real tools
// derive from them the public key that the row holds.
TEST(KeyPairInteropTest, GeneratedPairsReadByOpenSSHAndPuTTY) {
  const TTempDir Temp;
  const std::string Rsa = Temp.File("user.rsa");
  ssh::test::WriteFile(Rsa, "an older file");
  ::chmod(Rsa.c_str(), 0644);
  const TKeyRow OpenSSH = GenerateKeyPair(1024, Rsa, "pass phrase");
  EXPECT_EQ(FileMode(Rsa), 0600u);
  EXPECT_EQ(OpenSSH.KeyBits, 1024);
  EXPECT_EQ(OpenSSH.KeySHA.size(), 40u);
  EXPECT_EQ(KeyPart(RunTool("ssh-keygen -y -P 'pass phrase' -f " + Rsa).value_or("")), KeyPart(OpenSSH.ActualKey));
  EXPECT_FALSE(RunTool("ssh-keygen -y -P 'wrong' -f " + Rsa).has_value());

  const std::string Ppk = Temp.File("user.PPK");
  const TKeyRow PuTTY = GenerateKeyPair(1024, Ppk, "");
  EXPECT_EQ(FileMode(Ppk), 0600u);
  const std::string FromPuTTY = RunTool("puttygen " + Ppk + " -O public-openssh -o /dev/stdout").value_or("");
  TKeyRow Reloaded;
  ASSERT_TRUE(ImportPublicKeyText(FromPuTTY, Reloaded));
  EXPECT_EQ(Reloaded.KeySHA, PuTTY.KeySHA);
  ASSERT_TRUE(ImportPublicKeyText(PuTTY.ActualKey, Reloaded));
  EXPECT_EQ(Reloaded.KeySHA, PuTTY.KeySHA);
}

// What is stored is the public key written anew, never the file's text: a key file in another
// format (here RFC 4716, with its headers) becomes one OpenSSH line; a private-key file is no
// public key.
TEST(KeyPairInteropTest, ImportStoresOnlyThePublicKey) {
  const TTempDir Temp;
  const std::string Ppk = Temp.File("user.ppk");
  ASSERT_TRUE(RunTool("puttygen -t rsa -b 1024 -q -o " + Ppk + " --new-passphrase /dev/null").has_value());
  const std::string PublicLine = RunTool("puttygen " + Ppk + " -O public-openssh -o /dev/stdout").value_or("");
  const std::string Rfc4716 = Temp.File("user.ssh2.pub");
  ASSERT_TRUE(RunTool("puttygen " + Ppk + " -O public -o " + Rfc4716).has_value());
  TKeyRow Row;
  ASSERT_TRUE(ImportPublicKeyFile(Rfc4716, Row));
  EXPECT_EQ(Row.ActualKey.find("BEGIN"), std::string::npos);
  EXPECT_EQ(KeyPart(Row.ActualKey), KeyPart(PublicLine));
  EXPECT_FALSE(ImportPublicKeyFile(Ppk, Row));

  const std::string Pub = Temp.File("user.pub");
  ssh::test::WriteFile(Pub, PublicLine);
  ASSERT_TRUE(ImportPublicKeyFile(Pub, Row));
  EXPECT_EQ(KeyPart(Row.ActualKey), KeyPart(PublicLine));
  ASSERT_TRUE(ImportPublicKeyText("\n\n  " + PublicLine + "\n\n", Row));
  EXPECT_EQ(KeyPart(Row.ActualKey), KeyPart(PublicLine));
  EXPECT_EQ(Row.ActualKey.back(), '\n');
  EXPECT_FALSE(ImportPublicKeyText("not a key", Row));
  EXPECT_FALSE(ImportPublicKeyFile(Temp.File("missing.pub"), Row));
}

// An existing file wins over pasted text; a name that is no file leaves the text in charge.
TEST(KeyDialogsTest, ImportDialogPrefersAnExistingFile) {
  const TTempDir Temp;
  TKeyRow FromFile, FromText;
  ASSERT_TRUE(ImportPublicKeyText(console::GenerateKeyPair(1024, Temp.File("x.rsa"), "").ActualKey, FromFile));
  const std::string File = Temp.File("a.pub");
  ssh::test::WriteFile(File, FromFile.ActualKey);
  ASSERT_TRUE(ImportPublicKeyText(console::GenerateKeyPair(1024, Temp.File("y.rsa"), "").ActualKey, FromText));

  TdlgImportPK Dialog;
  for (const auto& [Name, Expected] : {std::pair{File, FromFile.KeySHA}, {Temp.File("none.pub"), FromText.KeySHA}}) {
    TKeyRow Row;
    test::TModalHandler Handler;
    Handler.Then<TdlgImportPK>([&](TdlgImportPK& Shown) {
      EXPECT_FALSE(Shown.btnImport->isEnabled());
      Shown.edFile->setText(QString::fromStdString(Name));
      Shown.mmKey->setPlainText(QString::fromStdString(FromText.ActualKey));
      QMetaObject::invokeMethod(Shown.btnImport, &QPushButton::click, Qt::QueuedConnection);
    });
    ASSERT_TRUE(Dialog.Execute(Row));
    EXPECT_EQ(Row.KeySHA, Expected);
  }
}

TEST(KeyDialogsTest, KeyGenDialogReportsAndFillsTheRow) {
  const TTempDir Temp;
  const std::string File = Temp.File("enduser.ppk");
  TdlgKeyGen Dialog;
  TKeyRow Row;
  QString Info;
  test::TModalHandler Handler;
  Handler
      .Then<TdlgKeyGen>([&](TdlgKeyGen& Shown) {
        EXPECT_FALSE(Shown.btnGenerate->isEnabled());
        EXPECT_EQ(Shown.cbBits->currentText(), QStringLiteral("1024 (normal)"));
        Shown.cbBits->setCurrentIndex(0);
        Shown.edFile->setText(QString::fromStdString(File));
        // Queued: the information box opens inside the click, and this step must end first.
        QMetaObject::invokeMethod(Shown.btnGenerate, &QPushButton::click, Qt::QueuedConnection);
      })
      .Answer(QMessageBox::Ok, &Info);
  ASSERT_TRUE(Dialog.Execute(Row));
  EXPECT_EQ(Row.KeyBits, 512);
  EXPECT_EQ(Info, QStringLiteral("Key-pair generated correctly, please remember to give the private-key file to the end-user"));
  EXPECT_EQ(FileMode(File), 0600u);
}

}  // namespace
}  // namespace corvane::console
