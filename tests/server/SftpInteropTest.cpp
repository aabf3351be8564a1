// SFTP of the real service seen from paramiko and the OpenSSH sftp client: an account from the database with its home and
// a virtual folder, a transfer checked by SHA-256 both ways, rights refused where the account
// lacks them, escape attempts refused, and re-keying every mebibyte during a transfer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/CorvaneUser.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHClass.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;

constexpr char Driver[] = R"(
import sys, os, hashlib, paramiko
port = int(sys.argv[1])
t = paramiko.Transport(("127.0.0.1", port))
t.banner_timeout = 10
t.auth_timeout = 10
t.start_client(timeout=10)
t.auth_password("bob", "secret-bob")
sftp = paramiko.SFTPClient.from_transport(t)
sftp.get_channel().settimeout(20)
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
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
    TServerTest::SetUp();
    for (const char* Folder : {"home", "share", "outside"}) fs::create_directories(Temp.File(Folder));
    WriteFile(Temp.File("outside") + "/secret", "outside");
    WriteFile(Temp.File("share") + "/shared.txt", "shared");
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
    core::TPermissions ReadOnly;
    ReadOnly.SetcanGetFile(true);
    ReadOnly.SetcanListDir(true);
    Folder.SetPermissions(ReadOnly);
    Folder.SetVisible(true);
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
};

TEST_F(SftpInterop, ParamikoTransfersWithinTheRightsAndNeverLeavesTheFolders) {
  StartService();
  const auto Result = corvane::test::RunChild("/usr/bin/python3", {"-c", Driver, std::to_string(Port())},
                                              {.Environment = {}, .Input = "", .Limit = 90s});
  ASSERT_FALSE(Result.TimedOut) << Result.Out << Result.Err;
  const std::string& Out = Result.Out;
  for (const char* Expected : {"roundtrip True 3145745", "root ['data', 'link-out', 'up.bin']", "escape dotdot refused",
                               "escape absolute refused", "escape link refused", "escape link write refused",
                               "mkdir data refused", "upload data refused", "download data shared", "realpath /x/y"}) {
    EXPECT_NE(Out.find(Expected), std::string::npos) << Expected << "\n" << Out << Result.Err;
  }
  EXPECT_EQ(fs::file_size(Temp.File("home") + "/up.bin"), 3145745u);
  EXPECT_FALSE(fs::exists(Temp.File("outside") + "/planted"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/new"));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{160} bob has opened sftp subsystem"));
  EXPECT_TRUE(Logged("{209} bob has uploaded file " + Temp.File("home") + "/up.bin"));
  EXPECT_TRUE(Logged("{360} bob not allowed to create directory /data/new (permission denied)"));
}

TEST_F(SftpInterop, OpenSSHSftpTransfersAndIsRefusedOutside) {
  if (!ssh::test::ToolAvailable("sftp") || !ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP();
  ssh::test::TTempDir Home;
  const std::string Key = Home.File("id");
  ASSERT_TRUE(ssh::test::RunTool("ssh-keygen -q -t rsa -b 2048 -N '' -f " + Key).has_value());
  {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    ASSERT_TRUE(Database.LoadUserFromDB("bob", User));
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PUBLICKEY);
    auto& Stored = User.PubKeys().Add();
    Stored.SetKeyName("test key");
    Stored.SetPubKey(platform::StringOf(ssh::test::ReadFile(Key + ".pub")));
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
  SetSetting("TXAUTHLIST", std::string("0,1,2"));
  StartService();
  platform::ByteArray Upload(2 << 20);
  for (size_t I = 0; I < Upload.size(); ++I) Upload[I] = static_cast<uint8_t>(I * 31 + (I >> 9));
  ssh::test::WriteFile(Home.File("up.bin"), Upload);
  const std::string Batch = Home.Write(
      "batch", "put " + Home.File("up.bin") + " /up.bin\nls -l /\nget /up.bin " + Home.File("down.bin") +
                   "\n-get /../outside/secret " + Home.File("escaped") + "\n-get /link-out/secret " + Home.File("linked") +
                   "\n-mkdir /data/new\n-put " + Home.File("up.bin") + " /data/up.bin\ncd ../..\npwd\n");
  const auto Run = corvane::test::RunChild(
      "/usr/bin/sftp",
      {"-F", "/dev/null", "-b", Batch, "-P", std::to_string(Port()), "-i", Key, "-o", "BatchMode=yes", "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
       "PubkeyAcceptedAlgorithms=+ssh-rsa", "-o", "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "IdentitiesOnly=yes",
       "-o", "ConnectTimeout=10", "bob@127.0.0.1"},
      {.Environment = {{"HOME", Home.File("")}}, .Input = "", .Limit = 60s});
  ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  EXPECT_TRUE(ssh::test::ReadFile(Home.File("down.bin")) == Upload);
  EXPECT_NE(Run.Out.find("data"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("Remote working directory: /"), std::string::npos) << Run.Out;
  EXPECT_FALSE(fs::exists(Home.File("escaped")));
  EXPECT_FALSE(fs::exists(Home.File("linked")));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/new"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/up.bin"));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{125} bob has a matching PublicKey [test key]"));
}

// The OpenSSH client re-keys after every mebibyte (in each direction) of an upload and a
// download through the service: the file arrives intact both ways.
TEST_F(SftpInterop, OpenSSHSftpReKeysEveryMebibyteMidTransfer) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  StartService();
  ssh::test::TTempDir Home;
  const std::string AskPass = Home.Write("askpass", "#!/bin/sh\necho secret-bob\n");
  ::chmod(AskPass.c_str(), 0700);
  platform::ByteArray Upload(6 << 20);
  crypto::RandomBytes(Upload.data(), Upload.size());
  ssh::test::WriteFile(Home.File("up.bin"), Upload);
  // Commands on standard input rather than -b, which would rule out the password.
  const auto Run = corvane::test::RunChild(
      "/usr/bin/sftp",
      {"-F", "/dev/null", "-v", "-P", std::to_string(Port()), "-o", "RekeyLimit=1M", "-o", "StrictHostKeyChecking=no",
       "-o", "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
       "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "PreferredAuthentications=password", "-o",
       "NumberOfPasswordPrompts=1", "-o", "ConnectTimeout=10", "bob@127.0.0.1"},
      {.Environment = {{"HOME", Home.File("")}, {"SSH_ASKPASS", AskPass}, {"SSH_ASKPASS_REQUIRE", "force"},
                       {"DISPLAY", "none"}},
       .Input = "put " + Home.File("up.bin") + " /big.bin\nget /big.bin " + Home.File("down.bin") + "\n",
       .Limit = 60s});
  ASSERT_FALSE(Run.TimedOut) << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_TRUE(ssh::test::ReadFile(Temp.File("home") + "/big.bin") == Upload);
  EXPECT_TRUE(ssh::test::ReadFile(Home.File("down.bin")) == Upload);
  // The first exchange and one at least every two mebibytes of the 12 moved.
  size_t Exchanges = 0;
  for (size_t At = 0; (At = Run.Err.find("SSH2_MSG_NEWKEYS received", At)) != std::string::npos; ++At) ++Exchanges;
  EXPECT_GE(Exchanges, 7u) << Run.Err;
}

}  // namespace
}  // namespace corvane::server::test
