// SFTP of the CorvaneSvc program, started as a child on a prepared data folder: PuTTY's psftp
// with a password and with a key, the OpenSSH sftp client moving a large file both ways,
// reading the refusals and refused exactly what each missing right forbids, and a raw client
// speaking the versions no stock client speaks.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/CorvaneUser.h"
#include "ssh/SSHClass.h"
#include "tests/server/RunningService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SftpSessionTestSupport.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::server::test {
namespace {

using corvane::test::RunChild;
using corvane::test::TChildResult;
using ssh::test::TTempDir;

constexpr char Password[] = "secret-bob";

// The size of the large transfer: a whole GiB, but far less in sanitized builds (where the
// GiB takes minutes) unless CORVANE_SFTP_FULL_SIZE is set.
uint64_t LargeTransferSize() {
#if defined(__SANITIZE_ADDRESS__)
  if (std::getenv("CORVANE_SFTP_FULL_SIZE") == nullptr) return uint64_t{96} << 20;
#endif
  return uint64_t{1} << 30;
}

// A sparse file of Size bytes that is quick to make yet catches a misplaced block: a distinct
// 64 KiB block every 32 MiB, zeros between (the holes that seeking past the end leaves), and
// a marker in the last bytes.
bool MakeSparseFile(const std::string& Path, uint64_t Size) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  std::string Block(64 << 10, '\0');
  constexpr uint64_t Step = uint64_t{32} << 20;
  for (uint64_t At = 0; At + Block.size() <= Size; At += Step) {
    for (size_t I = 0; I < Block.size(); ++I) Block[I] = static_cast<char>((I * 131 + At / Step * 7 + (I >> 10)) & 0xFF);
    Out.seekp(static_cast<std::streamoff>(At)).write(Block.data(), static_cast<std::streamsize>(Block.size()));
  }
  Out.seekp(static_cast<std::streamoff>(Size - 7)).write("the end", 7);
  Out.close();
  return Out.good() && fs::file_size(Path) == Size;
}

// The SHA-256 fingerprint of the server's host key, as psftp takes it: in batch mode it
// accepts no host key that it was not given.
std::string HostKeyFingerprint() {
  const auto Listed = ssh::test::RunTool("ssh-keygen -l -E sha256 -f " + ssh::test::FixturePath("host_rsa.pub"));
  if (!Listed || Listed->find("SHA256:") == std::string::npos) return "no fingerprint: " + Listed.value_or("");
  const size_t Start = Listed->find("SHA256:");
  return Listed->substr(Start, Listed->find(' ', Start) - Start);
}

std::string Sha256Of(const std::string& Path) {
  const TChildResult Run = RunChild("/usr/bin/sha256sum", {Path}, {.Environment = {}, .Input = "", .Limit = 60s});
  return Run.ExitCode == 0 ? Run.Out.substr(0, 64) : "sha256sum failed: " + Run.Err;
}

// The account "bob" with a password and an RSA key, its home with every right, and the
// virtual folder "data" where it may only list and download.
class SftpServiceInterop : public TServerTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP();
    TServerTest::SetUp();
    for (const char* Folder : {"home", "share", "outside"}) fs::create_directories(Temp.File(Folder));
    WriteFile(Temp.File("outside") + "/secret", "outside");
    WriteFile(Temp.File("share") + "/shared.txt", "shared");
    fs::create_directories(Temp.File("share") + "/kept");
    ASSERT_TRUE(ssh::test::RunTool("ssh-keygen -q -t rsa -b 2048 -N '' -f " + Client.File("id")).has_value());
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername("bob");
    User.SetPassword(Password);
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD | ssh::SSH_AUTH_TYPE_PUBLICKEY);
    User.SetAllowSFTP(true);
    User.SetHomeDir(Temp.File("home"));
    User.SetPermissions(AllRights(true));
    auto& Key = User.PubKeys().Add();
    Key.SetKeyName("client key");
    Key.SetPubKey(platform::StringOf(ssh::test::ReadFile(Client.File("id.pub"))));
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

  // CorvaneSvc on this data folder; the port it listens on, 0 when it did not start.
  int32_t StartProgram() {
    Program.emplace();
    return Program->Port();
  }

  // Stops the program the way the service manager does; its log files are complete afterwards.
  void StopProgram() {
    ASSERT_EQ(::kill(Program->Pid(), SIGTERM), 0);
    EXPECT_EQ(Program->WaitForExit(), 0) << Program->Output;
  }

  // The OpenSSH sftp client with the account's key running Batch; the server's host key is RSA
  // and its key exchange needs a method OpenSSH no longer offers by default.
  TChildResult OpenSSHSftp(int32_t Port, const std::string& Batch, std::chrono::milliseconds Limit = 60s) {
    return RunChild("/usr/bin/sftp",
                    {"-F", "/dev/null", "-b", Client.Write("batch", Batch), "-P", std::to_string(Port), "-i",
                     Client.File("id"), "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                     "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
                     "PubkeyAcceptedAlgorithms=+ssh-rsa", "-o", "KexAlgorithms=+diffie-hellman-group14-sha1", "-o",
                     "IdentitiesOnly=yes", "-o", "ConnectTimeout=10", "-o", "ServerAliveInterval=10", "bob@127.0.0.1"},
                    {.Environment = {{"HOME", Client.File("")}}, .Input = "", .Limit = Limit});
  }

  TTempDir Client;
  std::optional<TRunningService> Program;
};

TEST_F(SftpServiceInterop, PuTTYPsftpWorksWithPasswordAndKeyWithinTheRights) {
  if (!ssh::test::ToolAvailable("psftp") || !ssh::test::ToolAvailable("puttygen")) GTEST_SKIP();
  ASSERT_TRUE(ssh::test::RunTool("puttygen " + Client.File("id") + " -O private -o " + Client.File("id.ppk")).has_value());
  const std::string Fingerprint = HostKeyFingerprint();
  ASSERT_EQ(Fingerprint.rfind("SHA256:", 0), 0u) << Fingerprint;
  const int32_t Port = StartProgram();
  ASSERT_GT(Port, 0) << Program->Output;

  platform::ByteArray Upload(1 << 20);
  for (size_t I = 0; I < Upload.size(); ++I) Upload[I] = static_cast<uint8_t>(I * 13 + (I >> 11));
  ssh::test::WriteFile(Client.File("up.bin"), Upload);
  const auto Psftp = [&](std::vector<std::string> Login, const std::string& Batch) {
    std::vector<std::string> Args = {"-P", std::to_string(Port), "-l", "bob", "-batch", "-be", "-hostkey", Fingerprint,
                                     "-b", Client.Write("psftp-batch", Batch)};
    Args.insert(Args.end(), Login.begin(), Login.end());
    Args.push_back("127.0.0.1");
    return RunChild("/usr/bin/psftp", Args, {.Environment = {{"HOME", Client.File("")}}, .Input = "", .Limit = 60s});
  };

  const std::string Local = Client.File("");
  const TChildResult Run = Psftp(
      {"-pw", Password},
      "put " + Local + "up.bin /up.bin\nls /\nget /up.bin " + Local + "down.bin\nmkdir /made\nmv /up.bin /made/up.bin\n"
      "ls /made\nrm /made/up.bin\nrmdir /made\nget /data/shared.txt " + Local + "shared.txt\n"
      "mkdir /data/new\nput " + Local + "up.bin /data/up.bin\nrm /data/shared.txt\nrmdir /data/kept\n"
      "get /../outside/secret " + Local + "escaped\ncd ../..\npwd\n");
  ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
  EXPECT_TRUE(ssh::test::ReadFile(Client.File("down.bin")) == Upload);
  EXPECT_EQ(platform::StringOf(ssh::test::ReadFile(Client.File("shared.txt"))), "shared");
  for (const char* Expected :
       {"remote:/up.bin => local:", "dr-xr-xr-x   1 user     group           0", "mkdir /made: OK", "/up.bin -> /made/up.bin",
        "rm /made/up.bin: OK", "rmdir /made: OK", "mkdir /data/new: permission denied",
        "/data/up.bin: open for write: permission denied", "rm /data/shared.txt: permission denied",
        "rmdir /data/kept: permission denied", "/outside/secret: open for read: failure", "Remote directory is /\n"}) {
    EXPECT_NE(Run.Out.find(Expected), std::string::npos) << Expected << "\n" << Run.Out << Run.Err;
  }
  EXPECT_FALSE(fs::exists(Temp.File("home") + "/made"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/new"));
  EXPECT_FALSE(fs::exists(Temp.File("share") + "/up.bin"));
  EXPECT_TRUE(fs::exists(Temp.File("share") + "/shared.txt"));
  EXPECT_TRUE(fs::exists(Temp.File("share") + "/kept"));
  EXPECT_FALSE(fs::exists(Client.File("escaped")));

  const TChildResult KeyRun = Psftp({"-i", Client.File("id.ppk")}, "pwd\nls /data\n");
  ASSERT_FALSE(KeyRun.TimedOut) << KeyRun.Out << KeyRun.Err;
  EXPECT_EQ(KeyRun.ExitCode, 0) << KeyRun.Out << KeyRun.Err;
  EXPECT_NE(KeyRun.Out.find("shared.txt"), std::string::npos) << KeyRun.Out << KeyRun.Err;
  StopProgram();
  EXPECT_TRUE(Logged("{125} bob has a matching PublicKey [client key]"));
}

TEST_F(SftpServiceInterop, OpenSSHSftpMovesALargeFileBothWaysAndNamesEveryRefusal) {
  if (!ssh::test::ToolAvailable("sftp") || !ssh::test::ToolAvailable("sha256sum")) GTEST_SKIP();
  const uint64_t Size = LargeTransferSize();
  ASSERT_TRUE(MakeSparseFile(Client.File("large.bin"), Size));
  const int32_t Port = StartProgram();
  ASSERT_GT(Port, 0) << Program->Output;
  const std::string Local = Client.File("");
  const TChildResult Run = OpenSSHSftp(Port,
                                       "put " + Local + "large.bin /large.bin\nget /large.bin " + Local + "down.bin\n"
                                       "-rm /data/shared.txt\n-rmdir /data/kept\n-mkdir /data/new\n"
                                       "-rm /missing.bin\n-rmdir /missing\n-rename /missing.bin /found.bin\n",
                                       std::chrono::seconds(60 + Size / (4 << 20)));
  ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
  const std::string Sent = Sha256Of(Client.File("large.bin"));
  EXPECT_EQ(Sha256Of(Temp.File("home") + "/large.bin"), Sent);
  EXPECT_EQ(Sha256Of(Client.File("down.bin")), Sent);
  // A version 3 client knows the status codes up to 8 only: each refusal reads as one it knows.
  for (const char* Expected : {"remote delete /data/shared.txt: Permission denied",
                               "remote rmdir \"/data/kept\": Permission denied",
                               "remote mkdir \"/data/new\": Permission denied",
                               "remote delete /missing.bin: No such file or directory",
                               "remote rmdir \"/missing\": No such file or directory",
                               "remote rename \"/missing.bin\" to \"/found.bin\": Failure"}) {
    EXPECT_NE(Run.Err.find(Expected), std::string::npos) << Expected << "\n" << Run.Err;
  }
  EXPECT_EQ(Run.Err.find("Unknown status"), std::string::npos) << Run.Err;
  StopProgram();
  EXPECT_TRUE(Logged("{209} bob has uploaded file " + Temp.File("home") + "/large.bin"));
}

// One row per right: with that right alone missing in the home folder, OpenSSH sftp is refused
// exactly the request that needs it, and does all the others; with every right it does all.
TEST_F(SftpServiceInterop, OpenSSHSftpIsRefusedExactlyWhatAMissingRightForbids) {
  if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP();
  using R = core::TPermissions;
  const fs::path Home = Temp.File("home");
  const std::string Local = Client.File("");
  struct TRequest {
    R::TRight Right;
    std::string Command;
    const char* Refusal;  // what the client says when the server refuses it
    std::function<bool()> Done;
  };
  const TRequest Requests[] = {
      {R::rListDir, "ls -1 /", "remote readdir(\"/\"): Permission denied", nullptr},
      {R::rGetFile, "get /get.txt " + Local + "got.txt", "remote open \"/get.txt\": Permission denied",
       [&] { return fs::exists(Local + "got.txt"); }},
      {R::rPutFile, "put " + Local + "put.txt /new.txt", "dest open \"/new.txt\": Permission denied",
       [&] { return fs::exists(Home / "new.txt"); }},
      {R::rDelFile, "rm /del.txt", "remote delete /del.txt: Permission denied", [&] { return !fs::exists(Home / "del.txt"); }},
      {R::rModFile, "chmod 600 /mod.txt", "remote setstat \"/mod.txt\": Permission denied", nullptr},
      {R::rRenFile, "rename /ren.txt /renamed.txt", "remote rename \"/ren.txt\" to \"/renamed.txt\": Permission denied",
       [&] { return fs::exists(Home / "renamed.txt"); }},
      {R::rMakeDir, "mkdir /made", "remote mkdir \"/made\": Permission denied", [&] { return fs::is_directory(Home / "made"); }},
      {R::rDelDir, "rmdir /gone", "remote rmdir \"/gone\": Permission denied", [&] { return !fs::exists(Home / "gone"); }},
      {R::rRenDir, "rename /dir /moved", "remote rename \"/dir\" to \"/moved\": Permission denied",
       [&] { return fs::is_directory(Home / "moved"); }},
  };
  std::string Batch;
  for (const TRequest& Request : Requests) Batch += "-" + Request.Command + "\n";
  ssh::test::WriteFile(Client.File("put.txt"), std::string("put"));
  const int32_t Port = StartProgram();
  ASSERT_GT(Port, 0) << Program->Output;

  for (int Missing = -1; Missing < R::RightCount; ++Missing) {
    {
      core::TCVDBObj Database;
      core::TCorvaneUser User;
      ASSERT_TRUE(Database.LoadUserFromDB("bob", User));
      User.SetPermissions(Missing < 0 ? AllRights(true) : AllRightsBut(static_cast<R::TRight>(Missing)));
      ASSERT_TRUE(Database.UpdateUserInDB(User));
    }
    fs::remove_all(Home);
    for (const char* Folder : {"gone", "dir"}) fs::create_directories(Home / Folder);
    for (const char* File : {"get.txt", "del.txt", "mod.txt", "ren.txt", "listed.txt"}) WriteFile(Home / File, File);
    fs::remove(Local + "got.txt");

    const TChildResult Run = OpenSSHSftp(Port, Batch);
    ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
    std::string Row = "every right";
    for (const TRequest& Request : Requests)
      if (Request.Right == Missing) Row = "without the right to " + Request.Command;
    size_t Refusals = 0;
    for (size_t At = Run.Err.find("Permission denied"); At != std::string::npos; At = Run.Err.find("Permission denied", At + 1))
      ++Refusals;
    EXPECT_EQ(Refusals, Missing < 0 ? 0u : 1u) << Row << "\n" << Run.Err;
    for (const TRequest& Request : Requests) {
      const bool Refused = Request.Right == Missing;
      EXPECT_EQ(Run.Err.find(Request.Refusal) != std::string::npos, Refused) << Row << ": " << Request.Command << "\n" << Run.Err;
      if (Request.Done) {
        EXPECT_EQ(Request.Done(), !Refused) << Row << ": " << Request.Command;
      }
    }
    EXPECT_EQ(Run.Out.find("listed.txt") != std::string::npos, Missing != R::rListDir) << Row << "\n" << Run.Out;
  }
}

// The raw client's account of one session: the steps it took and what the server answered.
std::string RawClientReport(int32_t Version) {
  const bool Before4 = Version < 4;
  // What STAT tells of the file: version 4 adds the type byte, owner and group names and the
  // creation time, 5 the attribute bits, 6 the untranslated name.
  const auto Stat = [&](const std::string& Name) -> std::string {
    if (Before4) return "flags=0xf size=100000 type=regular mtime-now=True rest=0";
    const char* Flags = Version == 4 ? "0xbd" : Version == 5 ? "0x2bd" : "0x42bd";
    return std::string("flags=") + Flags + " type=regular size=100000 owner=user group=group perms=666 mtime-now=True" +
           (Version >= 5 ? " bits=0x0" : "") + (Version == 6 ? " untranslated=" + Name : "") + " rest=0";
  };
  return "version: " + std::to_string(Version) + "\nextensions: newline " + (Version >= 5 ? "supported2" : "supported") +
         " vendor-id versions\n"
         "open for writing: handle\nwrite 40000: 0\nwrite 0: 0\nwrite 20000: 0\nclose: 0\n"
         "open for reading: handle\nread back: equal=True end=1\nfstat: 100000\nclose: 0\n"
         "stat: " + Stat("raw.bin") + "\nrename: 0\nstat old name: status 2\nstat new name: " + Stat("moved.bin") +
         "\nrename onto a file: 4 Can't rename file or directory\n"
         "read a closed handle: " + (Before4 ? "4" : "9") + " Invalid handle\n"
         "create an existing file: " + (Before4 ? "4" : "11") + " Can't open file\n"
         "open a missing file: 4 Can't open file\n"
         "remove a missing file: " + (Before4 ? "2" : "10") + " Invalid file or directory path\n"
         "remove in the read-only folder: 3 User is not allowed to delete files here. Permission denied.\n"
         "remove: 0 / 0\n";
}

TEST_F(SftpServiceInterop, RawClientSpeaksVersions3To6) {
  if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
  const int32_t Port = StartProgram();
  ASSERT_GT(Port, 0) << Program->Output;
  for (int32_t Version = 3; Version <= 6; ++Version) {
    const TChildResult Run =
        RunChild("/usr/bin/python3",
                 {ssh::test::FixturePath("sftp-raw-client.py"), std::to_string(Port), "bob", Password, std::to_string(Version)},
                 {.Environment = {}, .Input = "", .Limit = 60s});
    ASSERT_FALSE(Run.TimedOut) << Run.Out << Run.Err;
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Run.Out, RawClientReport(Version)) << "version " << Version;
  }
  EXPECT_EQ(ssh::test::ReadFile(Temp.File("share") + "/shared.txt").size(), 6u);
}

}  // namespace
}  // namespace corvane::server::test
