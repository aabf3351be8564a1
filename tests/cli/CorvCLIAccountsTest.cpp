// The user, folder and key commands as a real process, checked in the database rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/CLITestSupport.h"
#include "core/Helpers.h"

namespace corvane::cli {
namespace {

using enum core::TPermissions::TRight;

core::TPermissions Rights(std::initializer_list<core::TPermissions::TRight> Granted) {
  core::TPermissions Perm;
  for (const auto Right : Granted) Perm.SetRight(Right, true);
  return Perm;
}

class CorvCLIAccountsTest : public TCLITest {
protected:
  void SetUp() override {
    TCLITest::SetUp();
    Home = Folder("home");
  }

  std::string Home;
};

TEST_F(CorvCLIAccountsTest, AddUserStoresEveryOption) {
  ExpectSuccess({"-c", "AddUser", "-username", "alice", "-homedir", Home, "-fileaccmask", "10100", "-diraccmask", "11",
                 "-description", "Alice A.", "-userpwd", "pw1", "-iswinpwd", "-allowpwd", "-allowkbd", "false",
                 "-allowpki", "0", "-reqallauth", "yes", "-allowssh", "-allowsftp", "-allowfwd", "FALSE", "-allowdav",
                 "-isadmin", "false"},
                "000 User Added");
  const auto Alice = Load("alice");
  ASSERT_NE(Alice, nullptr);
  EXPECT_EQ(Alice->HomeDir(), Home + "/");
  EXPECT_EQ(Alice->Description(), "Alice A.");
  EXPECT_TRUE(Alice->PasswordValid("pw1"));
  EXPECT_EQ(Alice->Permissions(), Rights({rGetFile, rDelFile, rListDir, rMakeDir}));
  EXPECT_EQ(Alice->AuthTypes(), core::AuthTypePassword | core::AuthTypePublicKey);
  EXPECT_TRUE(Alice->WinPasswd());
  EXPECT_TRUE(Alice->AuthAll());
  EXPECT_TRUE(Alice->AllowSSH());
  EXPECT_TRUE(Alice->AllowSFTP());
  EXPECT_FALSE(Alice->AllowForward());
  EXPECT_TRUE(Alice->AllowWebDAV());
  EXPECT_FALSE(Alice->IsAdmin());
  EXPECT_EQ(Alice->AccountStatus(), core::asEnabled);
}

// Nothing given is nothing allowed, and no password is one that nothing matches.
TEST_F(CorvCLIAccountsTest, AddUserDefaults) {
  ExpectSuccess({"-c", "adduser", "-username", "bare", "-homedir", Home + "/"}, "000 User Added");
  const auto Bare = Load("bare");
  ASSERT_NE(Bare, nullptr);
  EXPECT_EQ(Bare->HomeDir(), Home + "/");
  EXPECT_EQ(Bare->Permissions(), core::TPermissions());
  EXPECT_EQ(Bare->AuthTypes(), 0);
  EXPECT_FALSE(Bare->AllowSSH() || Bare->AllowSFTP() || Bare->AllowForward() || Bare->IsAdmin());
  EXPECT_TRUE(Bare->Password().empty());
  EXPECT_FALSE(Bare->PasswordValid(""));
}

TEST_F(CorvCLIAccountsTest, EditUserChangesWhatIsGiven) {
  ExpectSuccess({"-c", "adduser", "-username", "carl", "-homedir", Home, "-fileaccmask", "11111", "-userpwd", "old",
                 "-allowpwd", "-allowkbd", "-allowpki", "-allowssh", "-description", "kept"},
                "000 User Added");
  const std::string ID = Load("carl")->UserID();
  // Only the name: the three method bits go, the rest stays.
  ExpectSuccess({"-c", "edituser", "-username", "carl", "-homedir", Temp.File("missing")}, "000 User Modified");
  auto Carl = Load("carl");
  EXPECT_EQ(Carl->UserID(), ID);
  EXPECT_EQ(Carl->AuthTypes(), 0);
  EXPECT_EQ(Carl->HomeDir(), Home + "/");
  EXPECT_EQ(Carl->Description(), "kept");
  EXPECT_TRUE(Carl->PasswordValid("old"));
  EXPECT_TRUE(Carl->AllowSSH());
  EXPECT_EQ(Carl->Permissions(), Rights({rGetFile, rPutFile, rDelFile, rModFile, rRenFile}));

  const std::string Other = Folder("other");
  ExpectSuccess({"-c", "edituser", "-username", ID, "-homedir", Other, "-allowpki", "-allowssh", "false", "-diraccmask",
                 "1", "-userpwd", "new"},
                "000 User Modified");
  Carl = Load("carl");
  EXPECT_EQ(Carl->HomeDir(), Other + "/");
  EXPECT_EQ(Carl->AuthTypes(), core::AuthTypePublicKey);
  EXPECT_FALSE(Carl->AllowSSH());
  EXPECT_EQ(Carl->Permissions(), Rights({rGetFile, rPutFile, rDelFile, rModFile, rRenFile, rListDir}));
  EXPECT_TRUE(Carl->PasswordValid("new"));

  // An empty home folder is no folder (never the root); an empty password is none.
  ExpectSuccess({"-c", "edituser", "-username", "carl", "-homedir", "", "-userpwd", ""}, "000 User Modified");
  Carl = Load("carl");
  EXPECT_EQ(Carl->HomeDir(), Other + "/");
  EXPECT_TRUE(Carl->Password().empty());
}

TEST_F(CorvCLIAccountsTest, DeleteUser) {
  AddAccount("dave", "pw", false);
  ExpectSuccess({"-c", "addvdir", "-username", "dave", "-virtualdir", "D", "-actualdir", Home}, "000 Virtual Folder Created");
  ExpectSuccess({"-c", "deleteuser", "-username", "dave"}, "000 User Deleted");
  EXPECT_EQ(Load("dave"), nullptr);
  auto Orphans = Database.DBObj.Prepare("SELECT COUNT(*) FROM VFOLDERS");
  Orphans.Step();
  EXPECT_EQ(Orphans.ColumnInt(0), 0);
  EXPECT_EQ(Run({"-c", "deleteuser", "-username", "dave"}).ExitCode, 10);
  EXPECT_TRUE(Database.UserExists(std::string(core::GlobalID)));
}

TEST_F(CorvCLIAccountsTest, VirtualFolders) {
  AddAccount("erin", "", false);
  const std::string First = Folder("first"), Second = Folder("second");
  ExpectSuccess({"-c", "addvdir", "-username", "erin", "-virtualdir", "Docs", "-actualdir", First, "-makevisible",
                 "-fileaccmask", "1", "-diraccmask", "1"},
                "000 Virtual Folder Created");
  ExpectSuccess({"-c", "addvdir", "-username", "erin", "-virtualdir", "docs", "-actualdir", Second},
                "000 Virtual Folder Created");
  // Not required to exist, and without -virtualdir the name is empty.
  ExpectSuccess({"-c", "addvdir", "-username", "erin", "-actualdir", "/srv/later"}, "000 Virtual Folder Created");
  auto Erin = Load("erin");
  ASSERT_EQ(Erin->VirtualFolders().Count(), 3);
  EXPECT_EQ(Erin->VirtualFolders().Item(0).ActualDir(), First + "/");
  EXPECT_TRUE(Erin->VirtualFolders().Item(0).Visible());
  EXPECT_EQ(Erin->VirtualFolders().Item(0).Permissions(), Rights({rGetFile, rListDir}));
  EXPECT_EQ(Erin->VirtualFolders().Item(2).VirtualDir(), "");
  EXPECT_EQ(Erin->VirtualFolders().Item(2).ActualDir(), "/srv/later/");

  // The first of two same names is edited, in any letter case; what is absent is cleared.
  ExpectSuccess({"-c", "editvdir", "-username", "erin", "-virtualdir", "DOCS", "-actualdir", "/srv/moved"},
                "000 Virtual Folder Modified");
  Erin = Load("erin");
  EXPECT_EQ(Erin->VirtualFolders().Item(0).VirtualDir(), "Docs");
  EXPECT_EQ(Erin->VirtualFolders().Item(0).ActualDir(), "/srv/moved/");
  EXPECT_FALSE(Erin->VirtualFolders().Item(0).Visible());
  EXPECT_EQ(Erin->VirtualFolders().Item(0).Permissions(), core::TPermissions());
  EXPECT_EQ(Erin->VirtualFolders().Item(1).ActualDir(), Second + "/");

  // The last of two same names is deleted.
  ExpectSuccess({"-c", "deletevdir", "-username", "erin", "-virtualdir", "dOcS"}, "000 Virtual Folder Deleted");
  Erin = Load("erin");
  ASSERT_EQ(Erin->VirtualFolders().Count(), 2);
  EXPECT_EQ(Erin->VirtualFolders().Item(0).VirtualDir(), "Docs");
  EXPECT_EQ(Erin->VirtualFolders().Item(1).VirtualDir(), "");
}

// The generated pair: the private half in the file and format the name asks for, readable by
// its owner only, the public half stored with the account and matching it.
TEST_F(CorvCLIAccountsTest, AddKeyPairFiles) {
  AddAccount("fay", "", false);
  const struct {
    std::string Given;
    std::string Written;
    std::string FirstLine;
    std::string Password;
  } Cases[] = {
      {"id.rsa", "id.rsa", "-----BEGIN RSA PRIVATE KEY-----", ""},
      {"KEY.RSA", "KEY.RSA", "-----BEGIN RSA PRIVATE KEY-----", ""},
      {"note.txt", "note.txt", "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----", ""},
      {"key.ppk", "key.ppk", "PuTTY-User-Key-File-2: ssh-rsa", "pass phrase"},
      {"key.pem", "key.ppk", "PuTTY-User-Key-File-2: ssh-rsa", ""},
      {"mykey", "mykey.ppk", "PuTTY-User-Key-File-2: ssh-rsa", ""},
  };
  int32_t Count = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Given);
    std::filesystem::remove(Temp.File(Case.Written));
    ExpectSuccess({"-c", "addpk", "-username", "fay", "-pkname", "k" + std::to_string(Count), "-pksaveto",
                   Temp.File(Case.Given), "-pkpass", Case.Password},
                  "000 Key-Pair Created");
    ++Count;
    const std::string Private = platform::StringOf(ssh::test::ReadFile(Temp.File(Case.Written)));
    EXPECT_TRUE(Private.starts_with(Case.FirstLine)) << Private.substr(0, 60);
    struct stat Info;
    ASSERT_EQ(::stat(Temp.File(Case.Written).c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);

    const auto Fay = Load("fay");
    ASSERT_EQ(Fay->PubKeys().Count(), Count);
    ssh::TSSHKey Key;
    ASSERT_EQ(ssh::test::LoadPrivate(Key, Private, Case.Password), ssh::SSH_KEY_OK);
    EXPECT_EQ(Key.Bits(), 1024);
    EXPECT_TRUE(core::KeyMatchesPubKey(Key, Fay->PubKeys().Item(Count - 1).PubKey()));
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.File("key.pem")));
  EXPECT_FALSE(std::filesystem::exists(Temp.File("mykey")));
}

class CorvCLIAccountsInterop : public CorvCLIAccountsTest {};

TEST_F(CorvCLIAccountsInterop, AddKeyReadByTheRealTools) {
  if (!ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP() << "ssh-keygen is not installed";
  AddAccount("gus", "", false);
  const std::string File = Temp.File("gus.rsa");
  ExpectSuccess({"-c", "addpk", "-username", "gus", "-pkname", "laptop", "-pksaveto", File, "-pkbits", "2048"},
                "000 Key-Pair Created");
  const std::optional<std::string> Public = ssh::test::RunTool("ssh-keygen -y -f " + File);
  ASSERT_TRUE(Public.has_value());
  ssh::TSSHKey FromTool;
  ASSERT_EQ(ssh::test::LoadPublic(FromTool, *Public), ssh::SSH_KEY_OK);
  EXPECT_EQ(FromTool.Bits(), 2048);
  EXPECT_TRUE(core::KeyMatchesPubKey(FromTool, Load("gus")->PubKeys().Item(0).PubKey()));
}

// A link at the file's name is replaced, never written through; a key that cannot be written
// is not stored.
TEST_F(CorvCLIAccountsTest, PrivateKeyFileIsWrittenSafely) {
  AddAccount("hal", "", false);
  const std::string Victim = Temp.Write("victim", "keep me");
  const std::string Link = Temp.File("link.rsa");
  std::filesystem::create_symlink(Victim, Link);
  ExpectSuccess({"-c", "addpk", "-username", "hal", "-pkname", "k", "-pksaveto", Link}, "000 Key-Pair Created");
  EXPECT_FALSE(std::filesystem::is_symlink(Link));
  EXPECT_EQ(platform::StringOf(ssh::test::ReadFile(Victim)), "keep me");

  const std::string Directory = Folder("a-folder.rsa");
  EXPECT_EQ(Run({"-c", "addpk", "-username", "hal", "-pkname", "k2", "-pksaveto", Directory}).ExitCode, 20);
  EXPECT_EQ(Load("hal")->PubKeys().Count(), 1);
  for (const auto& Entry : std::filesystem::directory_iterator(Temp.File(""))) {
    EXPECT_FALSE(Entry.path().filename().string().starts_with(".corvcli")) << "temporary file left behind";
  }
}

TEST_F(CorvCLIAccountsTest, ImportAndDeletePublicKeys) {
  AddAccount("ivy", "", false);
  const std::string KeyFile = ssh::test::FixturePath("userkey.pub");
  ExpectSuccess({"-c", "importpk", "-username", "ivy", "-pkname", "Laptop", "-pkkeyfile", KeyFile},
                "000 Public Key Imported");
  ExpectSuccess({"-c", "importpk", "-username", "ivy", "-pkname", "laptop", "-pkkeyfile", KeyFile},
                "000 Public Key Imported");
  ExpectSuccess({"-c", "importpk", "-username", "ivy", "-pkname", "desk", "-pkkeyfile", KeyFile},
                "000 Public Key Imported");
  auto Ivy = Load("ivy");
  ASSERT_EQ(Ivy->PubKeys().Count(), 3);
  EXPECT_EQ(Ivy->PubKeys().Item(0).PubKey(), ssh::test::FixtureText("userkey.pub"));

  // The last key of that name, in any letter case.
  ExpectSuccess({"-c", "deletepk", "-username", "ivy", "-pkname", "LAPTOP"}, "000 Public Key Deleted");
  Ivy = Load("ivy");
  ASSERT_EQ(Ivy->PubKeys().Count(), 2);
  EXPECT_EQ(Ivy->PubKeys().Item(0).KeyName(), "Laptop");
  EXPECT_EQ(Ivy->PubKeys().Item(1).KeyName(), "desk");
}

// What the server will check when the user logs in (the login itself waits for the server).
TEST_F(CorvCLIAccountsTest, AddedUserIsReadyForSFTP) {
  ExpectSuccess({"-c", "adduser", "-username", "sftpuser", "-homedir", Home, "-userpwd", "Secret-1", "-allowpwd",
                 "-allowpki", "-allowsftp", "-fileaccmask", "11111", "-diraccmask", "1111"},
                "000 User Added");
  ExpectSuccess({"-c", "importpk", "-username", "sftpuser", "-pkname", "laptop", "-pkkeyfile",
                 ssh::test::FixturePath("userkey.pub")},
                "000 Public Key Imported");
  auto Row = Database.DBObj
                 .Prepare("SELECT VCUSERNAME, VCHOMEDIR, IAUTHTYPES, BALLOWSFTP, IACCOUNTSTATUS, BGETFILE, BPUTFILE, "
                          "BLISTDIR FROM USERS WHERE VCUSERNAME=?")
                 .Bind("sftpuser");
  ASSERT_TRUE(Row.Step());
  EXPECT_EQ(Row.ColumnText(1), Home + "/");
  EXPECT_EQ(Row.ColumnInt(2), core::AuthTypePassword | core::AuthTypePublicKey);
  EXPECT_EQ(Row.ColumnInt(3), 1);
  EXPECT_EQ(Row.ColumnInt(4), 0);
  EXPECT_EQ(Row.ColumnInt(5) + Row.ColumnInt(6) + Row.ColumnInt(7), 3);
  const auto User = Load("sftpuser");
  EXPECT_TRUE(User->PasswordValid("Secret-1"));
  ssh::TSSHKey Key;
  ASSERT_EQ(ssh::test::LoadPublic(Key, ssh::test::FixtureText("userkey.pub")), ssh::SSH_KEY_OK);
  EXPECT_EQ(User->KeyValid(Key), 0);
}

}  // namespace
}  // namespace corvane::cli
