// SFTP of the real service seen from paramiko and the OpenSSH sftp client: an account from the database with its home and
// a virtual folder, a transfer checked by SHA-256 both ways, rights refused where the account
// lacks them, escape attempts refused, and re-keying every mebibyte during a transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/CorvaneUser.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHClass.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SftpSessionTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;

// The start of every paramiko driver: bob logged in on the port of the first argument, "sftp"
// open with bounded waits.
constexpr char ParamikoLogin[] = R"(
import sys, os, hashlib, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.banner_timeout = 10
t.auth_timeout = 10
t.start_client(timeout=10)
t.auth_password("bob", "secret-bob")
sftp = paramiko.SFTPClient.from_transport(t)
sftp.get_channel().settimeout(20)
)";

// Runs a paramiko driver's Steps after the log-in.
corvane::test::TChildResult RunParamiko(int32_t Port, const char* Steps) {
  // Python places what follows the -c script in sys.argv, so the port arrives as sys.argv[1]. The
  // log-in and Steps form one script, and Steps can use t and sftp straight away.
  return corvane::test::RunChild("/usr/bin/python3", {"-c", std::string(ParamikoLogin) + Steps, std::to_string(Port)},
                                 {.Environment = {}, .Input = "", .Limit = 90s});
}

// Each step prints one line that the test looks for. Only an IOError counts as a refusal; another
// exception ends the script, and the lines after it are then missing. The upload is 3 * 1048576 +
// 17 = 3145745 bytes, so it does not end on a block boundary.
constexpr char Driver[] = R"(
def refused(what, action):
    try:
        action()
        print(what, "allowed")
    except IOError:
        print(what, "refused")
data = os.urandom(3 * 1024 * 1024 + 17)
with sftp.open("/up.bin", "wb") as f:
    f.write(data)
with sftp.open("/up.bin", "rb") as f:
    back = f.read()
print("roundtrip", hashlib.sha256(back).hexdigest() == hashlib.sha256(data).hexdigest(), len(back))
print("root", sorted(sftp.listdir("/")))
refused("escape dotdot", lambda: sftp.open("/../outside/secret").read())
refused("escape absolute", lambda: sftp.open("//outside/secret").read())
refused("escape link", lambda: sftp.open("/link-out/secret").read())
refused("escape link write", lambda: sftp.open("/link-out/planted", "wb").write(b"x"))
refused("mkdir data", lambda: sftp.mkdir("/data/new"))
refused("upload data", lambda: sftp.open("/data/up.bin", "wb").write(b"x"))
print("download data", sftp.open("/data/shared.txt").read().decode())
print("realpath", sftp.normalize("../../x/./y"))
sftp.close()
t.close()
)";

class SftpInterop : public TServerTest {
protected:
  // Prepares folders and account but does not start the service, so a test can still change the
  // account or the settings before it calls StartService.
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
    TServerTest::SetUp();
    // "outside" lies next to "home", so a path such as /../outside/secret would reach a real file
    // if its dots were followed.
    for (const char* Folder : {"home", "share", "outside"}) fs::create_directories(Temp.File(Folder));
    WriteFile(Temp.File("outside") + "/secret", "outside");
    WriteFile(Temp.File("share") + "/shared.txt", "shared");
    // The link lies inside the home folder, so a check of the path's text alone would not notice
    // that it leads out.
    fs::create_symlink(Temp.File("outside"), Temp.File("home") + "/link-out");
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername("bob");
    User.SetPassword("secret-bob");
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
    User.SetAllowSFTP(true);
    User.SetHomeDir(Temp.File("home"));
    User.SetPermissions(AllRights(true));
    auto& Folder = User.VirtualFolders().Add();
    Folder.SetVirtualDir("data");
    Folder.SetActualDir(Temp.File("share"));
    // Names only the rights to be given. The tests rely on a fresh TPermissions granting no
    // others, such as creating folders or uploading.
    core::TPermissions ReadOnly;
    ReadOnly.SetcanGetFile(true);
    ReadOnly.SetcanListDir(true);
    Folder.SetPermissions(ReadOnly);
    Folder.SetVisible(true);
    // The virtual folder is changed through a reference into User, so storing the account has to
    // come after the last of these calls.
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
};

TEST_F(SftpInterop, ParamikoTransfersWithinTheRightsAndNeverLeavesTheFolders) {
  StartService();
  const auto Result = RunParamiko(Port(), Driver);
  ASSERT_FALSE(Result.TimedOut) << Result.Out << Result.Err;
  const std::string& Out = Result.Out;
  // "data" is in the root listing although the home folder holds no such entry: the virtual folder
  // is merged in. "link-out" is listed too, even though what lies behind it is refused.
  for (const char* Expected : {"roundtrip True 3145745", "root ['data', 'link-out', 'up.bin']", "escape dotdot refused",
                               "escape absolute refused", "escape link refused", "escape link write refused",
                               "mkdir data refused", "upload data refused", "download data shared", "realpath /x/y"}) {
    EXPECT_NE(Out.find(Expected), std::string::npos) << Expected << "\n" << Out << Result.Err;
  }
  EXPECT_EQ(fs::file_size(Temp.File("home") + "/up.bin"), 3145745u);
  // The disk is checked as well as the client's report, since a request could be answered with an
  // error and still have taken effect.
  EXPECT_FALSE(fs::exists(Temp.File("outside") + "/planted"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/new"));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{160} bob has opened sftp subsystem"));
  // An upload is logged with its real path on disk, while the refused folder in the next check is
  // logged with the path the client sent.
  EXPECT_TRUE(Logged("{209} bob has uploaded file " + Temp.File("home") + "/up.bin"));
  EXPECT_TRUE(Logged("{360} bob not allowed to create directory /data/new (permission denied)"));
}

TEST_F(SftpInterop, OpenSSHSftpTransfersAndIsRefusedOutside) {
  if (!ssh::test::ToolAvailable("sftp") || !ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP();
  ssh::test::TTempDir Home;
  const std::string Key = Home.File("id");
  // The key has no passphrase, because in batch mode the client cannot ask for one.
  ASSERT_TRUE(ssh::test::RunTool("ssh-keygen -q -t rsa -b 2048 -N '' -f " + Key).has_value());
  {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    // The stored account is loaded, changed and written back, so the home folder, the rights and
    // the virtual folder from SetUp are kept.
    ASSERT_TRUE(Database.LoadUserFromDB("bob", User));
    // Replaces the password type set in SetUp, so this log-in has to succeed by the key.
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PUBLICKEY);
    auto& Stored = User.PubKeys().Add();
    Stored.SetKeyName("test key");
    Stored.SetPubKey(platform::StringOf(ssh::test::ReadFile(Key + ".pub")));
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
  SetSetting("TXAUTHLIST", std::string("0,1,2"));
  StartService();
  platform::ByteArray Upload(2 << 20);
  // I * 31 alone would repeat every 256 bytes. Adding I >> 9 shifts the pattern by one every 512
  // bytes: byte 0 is 0 and byte 512 is 1. Blocks that change places are therefore noticed, unless
  // they lie a multiple of 128 KiB apart.
  for (size_t I = 0; I < Upload.size(); ++I) Upload[I] = static_cast<uint8_t>(I * 31 + (I >> 9));
  ssh::test::WriteFile(Home.File("up.bin"), Upload);
  // A leading "-" tells sftp to go on when that command fails. The first put, the ls and the first
  // get have none, so a failure there ends the batch with an error. The closing cd and pwd show
  // that climbing above the root stays at "/".
  const std::string Batch = Home.Write(
      "batch", "put " + Home.File("up.bin") + " /up.bin\nls -l /\nget /up.bin " + Home.File("down.bin") +
                   "\n-get /../outside/secret " + Home.File("escaped") + "\n-get /link-out/secret " + Home.File("linked") +
                   "\n-mkdir /data/new\n-put " + Home.File("up.bin") + " /data/up.bin\ncd ../..\npwd\n");
  // -F /dev/null and the HOME given here keep the machine's own SSH configuration out. The "+"
  // options add the RSA host key signature and the key exchange that newer OpenSSH clients no
  // longer offer by default.
  const auto Run = corvane::test::RunChild(
      "/usr/bin/sftp",
      {"-F", "/dev/null", "-b", Batch, "-P", std::to_string(Port()), "-i", Key, "-o", "BatchMode=yes", "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
       "PubkeyAcceptedAlgorithms=+ssh-rsa", "-o", "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "IdentitiesOnly=yes",
       "-o", "ConnectTimeout=10", "bob@127.0.0.1"},
      {.Environment = {{"HOME", Home.File("")}}, .Input = "", .Limit = 60s});
  ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
  // Zero despite the refused commands, since those carry the "-"; it shows that the unmarked ones
  // succeeded.
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  EXPECT_TRUE(ssh::test::ReadFile(Home.File("down.bin")) == Upload);
  EXPECT_NE(Run.Out.find("data"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("Remote working directory: /"), std::string::npos) << Run.Out;
  // A refused download must not leave a local file behind either.
  EXPECT_FALSE(fs::exists(Home.File("escaped")));
  EXPECT_FALSE(fs::exists(Home.File("linked")));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/new"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/up.bin"));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{125} bob has a matching PublicKey [test key]"));
}

// The OpenSSH sftp client with bob's password, Commands on its standard input (-b would rule
// out the password), run in Home.
corvane::test::TChildResult PasswordSftp(int32_t Port, const ssh::test::TTempDir& Home, const std::string& Commands,
                                         const std::vector<std::string>& Options = {}) {
  // ssh does not read a password from standard input, which carries the commands here, so this
  // script prints it when ssh runs it.
  const std::string AskPass = Home.Write("askpass", "#!/bin/sh\necho secret-bob\n");
  ::chmod(AskPass.c_str(), 0700);
  // With a single password prompt, a rejected password ends the run at once instead of calling the
  // script again.
  std::vector<std::string> Args = {"-F", "/dev/null", "-P", std::to_string(Port), "-o", "StrictHostKeyChecking=no",
                                   "-o", "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
                                   "KexAlgorithms=+diffie-hellman-group14-sha1", "-o",
                                   "PreferredAuthentications=password", "-o", "NumberOfPasswordPrompts=1", "-o",
                                   "ConnectTimeout=10"};
  // ssh keeps the first value it gets for an option, so Options can add to the ones above but not
  // override them. They must also come before the destination.
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.push_back("bob@127.0.0.1");
  // SSH_ASKPASS_REQUIRE=force makes ssh use the script even when it has a terminal; DISPLAY is set
  // because older clients ignore the script without it. As this is not a batch, a failed command
  // does not keep the later ones from running.
  return corvane::test::RunChild(
      "/usr/bin/sftp", Args,
      {.Environment = {{"HOME", Home.File("")}, {"SSH_ASKPASS", AskPass}, {"SSH_ASKPASS_REQUIRE", "force"},
                       {"DISPLAY", "none"}},
       .Input = Commands,
       .Limit = 60s});
}

// A server that speaks only versions the client does not: OpenSSH sftp is told so and ends at
// once instead of waiting, and the session closes its SFTP channel once.
TEST_F(SftpInterop, OpenSSHSftpWithoutACommonVersionEndsAtOnce) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  // OpenSSH sftp speaks version 3, so this list leaves no version in common.
  SetSetting("TXSFTPVERLIST", std::string("4,5,6"));
  StartService();
  ssh::test::TTempDir Home;
  const auto Run = PasswordSftp(Port(), Home, "ls\n");
  ASSERT_FALSE(Run.TimedOut) << Run.Err;
  EXPECT_NE(Run.ExitCode, 0);
  EXPECT_NE(Run.Err.find("Couldn't initialise connection to server"), std::string::npos) << Run.Err;
  Service.ServiceStop();
  const auto Texts = LogTexts();
  // Counted rather than looked up, because a lookup would also pass if the channel had been closed
  // and logged twice.
  EXPECT_EQ(std::count(Texts.begin(), Texts.end(), "{161} bob has closed sftp subsystem"), 1) << ::testing::PrintToString(Texts);
  // The line that reports an opened subsystem carries 160; without an agreed version it must not
  // appear.
  EXPECT_FALSE(Logged("{160}"));
}

// A session's first requests already find the virtual folders protected: one that OpenSSH sftp
// would delete (it is empty) or rename (the account may rename there) is left as it is.
TEST_F(SftpInterop, VirtualFoldersAreProtectedFromTheFirstRequest) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  fs::create_directories(Temp.File("empty"));
  {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    ASSERT_TRUE(Database.LoadUserFromDB("bob", User));
    // Item 0 is the "data" folder from SetUp, read-only until now. With every right given, a
    // refusal can only come from its being a virtual folder.
    User.VirtualFolders().Items(0).SetPermissions(AllRights(true));
    auto& Empty = User.VirtualFolders().Add();
    Empty.SetVirtualDir("empty");
    Empty.SetActualDir(Temp.File("empty"));
    Empty.SetPermissions(AllRights(true));
    Empty.SetVisible(true);
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
  StartService();
  ssh::test::TTempDir Home;
  // These are the session's first requests. No listing goes before them that could have loaded the
  // virtual folders as a side effect.
  const auto Run = PasswordSftp(Port(), Home, "rmdir /empty\nrename /data /moved\nmkdir /empty\n");
  ASSERT_FALSE(Run.TimedOut) << Run.Err;
  EXPECT_TRUE(fs::is_directory(Temp.File("empty")));
  // Shows that the real folder behind /data is still in its place with its content, whatever the
  // client was told.
  EXPECT_EQ(ReadFile(Temp.File("share") + "/shared.txt"), "shared");
  EXPECT_FALSE(fs::exists(Temp.File("home") + "/moved"));
  for (const char* Refusal : {"remote rmdir \"/empty\": Permission denied",
                              "remote rename \"/data\" to \"/moved\": Permission denied",
                              "remote mkdir \"/empty\": Permission denied"}) {
    EXPECT_NE(Run.Err.find(Refusal), std::string::npos) << Refusal << "\n" << Run.Err;
  }
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{371} bob tried to delete the virtual directory /empty (permission denied)"));
  EXPECT_TRUE(Logged("{373} bob tried to rename the virtual directory /data (permission denied)"));
  // Code 360 is also used when the right to create folders is missing, so the text is what tells
  // the two refusals apart.
  EXPECT_TRUE(Logged("{360} bob tried to create a directory with the same name of an existing virtual dir: /empty"));
}

// Eight blocks of 32768 bytes make 262144, four times what the test's disk holds. "upload allowed"
// is printed after the with block, so an error that shows only when the file is closed counts as a
// refusal too.
constexpr char FullDiskDriver[] = R"(
try:
    with sftp.open("/paramiko.bin", "wb") as f:
        for i in range(8):
            f.write(b"p" * 32768)
    print("upload allowed")
except IOError as e:
    print("upload refused:", e)
sftp.close()
t.close()
)";

// On a full disk an upload fails as such: paramiko reads the cause, OpenSSH sftp reports the
// failure and goes on, and the log tells of failed uploads, never of uploaded files.
TEST_F(SftpInterop, UploadsToAFullDiskFailWithTheirCause) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  // Mounted over the home folder that SetUp created, with room for 65536 bytes, before the service
  // starts. It has to live until the end of the test, since both uploads and the clean-up between
  // them use it.
  const corvane::test::TSmallFileSystem Disk(Temp.File("home"), 64 << 10);
  if (!Disk.Mounted()) GTEST_SKIP() << "mounting a memory file system needs root";
  StartService();
  const auto Paramiko = RunParamiko(Port(), FullDiskDriver);
  ASSERT_FALSE(Paramiko.TimedOut) << Paramiko.Out << Paramiko.Err;
  EXPECT_NE(Paramiko.Out.find("upload refused: File write error: No space left on device"), std::string::npos)
      << Paramiko.Out << Paramiko.Err;
  // Removes what the failed upload left, so the second client also begins with free space and
  // fails while writing.
  fs::remove(Temp.File("home") + "/paramiko.bin");

  ssh::test::TTempDir Home;
  ssh::test::WriteFile(Home.File("big.bin"), std::string(200000, 'o'));
  const auto Run = PasswordSftp(Port(), Home, "put " + Home.File("big.bin") + " /openssh.bin\npwd\n");
  ASSERT_FALSE(Run.TimedOut) << Run.Err;
  // The answer to pwd, sent after the failed put, shows that the session survived the error.
  EXPECT_NE(Run.Out.find("Remote working directory: /"), std::string::npos) << Run.Out << Run.Err;
  EXPECT_NE(Run.Err.find("/openssh.bin"), std::string::npos) << Run.Err;
  Service.ServiceStop();
  for (const char* Name : {"paramiko.bin", "openssh.bin"}) {
    const std::string Real = Temp.File("home") + "/" + Name;
    // Both clients' uploads must be logged with the cause, although the two report it differently
    // on their side.
    EXPECT_TRUE(Logged("{375} bob failed to upload file " + Real + ": No space left on device")) << Name;
    EXPECT_FALSE(Logged("{209} bob has uploaded file " + Real)) << Name;
  }
}

// The OpenSSH client re-keys after every mebibyte (in each direction) of an upload and a
// download through the service: the file arrives intact both ways.
TEST_F(SftpInterop, OpenSSHSftpReKeysEveryMebibyteMidTransfer) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  StartService();
  ssh::test::TTempDir Home;
  platform::ByteArray Upload(6 << 20);
  // Random content, so a block that was lost, repeated or deciphered wrongly around a key change
  // cannot pass for another.
  crypto::RandomBytes(Upload.data(), Upload.size());
  ssh::test::WriteFile(Home.File("up.bin"), Upload);
  // -v makes ssh write its protocol messages to the error output, where the key exchanges are
  // counted below.
  const auto Run = PasswordSftp(Port(), Home,
                                "put " + Home.File("up.bin") + " /big.bin\nget /big.bin " + Home.File("down.bin") + "\n",
                                {"-v", "-o", "RekeyLimit=1M"});
  ASSERT_FALSE(Run.TimedOut) << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  // The stored file is compared as well as the downloaded one, which tells a damaged upload from a
  // damaged download.
  EXPECT_TRUE(ssh::test::ReadFile(Temp.File("home") + "/big.bin") == Upload);
  EXPECT_TRUE(ssh::test::ReadFile(Home.File("down.bin")) == Upload);
  // The first exchange and one at least every two mebibytes of the 12 moved.
  size_t Exchanges = 0;
  // find sets At to the start of a match, and ++At moves one character past it, so the same
  // message is not counted twice. The loop ends when find returns npos.
  for (size_t At = 0; (At = Run.Err.find("SSH2_MSG_NEWKEYS received", At)) != std::string::npos; ++At) ++Exchanges;
  // 6 MiB up and 6 MiB down make 12; one exchange for every two is 6, and the first one makes 7.
  EXPECT_GE(Exchanges, 7u) << Run.Err;
}

}  // namespace
}  // namespace corvane::server::test
