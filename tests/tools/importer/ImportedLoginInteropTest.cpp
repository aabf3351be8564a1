// The old installation carried over with the real programs: CVImporter on the old fixture files,
// then CorvaneSvc on the data it made, and alice logging in through OpenSSH sftp with her old
// password and with her old RSA key, and listing her folder, with the old host key; bob, whose
// old password is not ASCII, logging in with it (the client sends it in UTF-8, the old hash was
// made over its Windows-1252 bytes).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/server/OpenSSHSftp.h"
#include "tests/server/RunningService.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/importer/ImporterTestSupport.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;
using corvane::test::RunChild;
using corvane::test::TChildResult;
using namespace std::chrono_literals;

class ImportedLoginInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("sftp")) GTEST_SKIP() << "OpenSSH sftp not installed";
    fs::create_directories(DataFolder());
    for (const char* Name : {"sshdconf.xml", "sshdusers.xml", "ServerKey.rsa"})
      fs::copy_file(test::FixturePath(Name), DataFolder() + Name);
    fs::create_directories(Temp.File("alice"));
    fs::create_directories(Temp.File("bob"));
    fs::create_directories(Temp.File("client"));
  }

  // What an administrator changes after moving the old installation to this machine: the
  // address the service binds to, the address allow-lists (the old ones name the old network;
  // CorvCLI has no option for an account's list) and the folders that were the old machine's.
  // Passwords, keys, rights and every other setting stay as imported.
  void MoveOntoThisMachine() {
    core::TCVDBObj Database;
    Database.DBObj.Prepare("UPDATE MAINCFG SET CBINDIP=?, TXALLOWEDIPS=?, VCLOGPATH=? WHERE CCONFID=?")
        .Bind("127.0.0.1", "127.0.0.1", DataFolder() + "Logs/", core::GlobalID)
        .Execute();
    for (const char* User : {"alice", "bob"}) {
      Database.DBObj.Prepare("UPDATE USERS SET VCHOMEDIR=?, TXALLOWEDIPS=? WHERE VCUSERNAME=?")
          .Bind(Temp.File(User), "127.0.0.1", User)
          .Execute();
    }
    // bob was disabled on the old machine; the administrator lets him in again.
    Database.DBObj.Prepare("UPDATE USERS SET IACCOUNTSTATUS=0 WHERE VCUSERNAME='bob'").Execute();
  }
};

TEST_F(ImportedLoginInterop, OldAccountsLogInWithTheirOldPasswordsAndKeyAndListTheirFolders) {
  const TChildResult Import = RunChild(CVIMPORTER_PROGRAM, {}, {.Environment = {}, .Input = "", .Limit = 60s});
  ASSERT_FALSE(Import.TimedOut);
  ASSERT_EQ(Import.ExitCode, 0) << Import.Out << Import.Err;
  ASSERT_NO_FATAL_FAILURE(MoveOntoThisMachine());
  ssh::test::WriteFile(Temp.File("alice/ledger-2019.txt"), "closed\n");
  // Her old key is the SSH tests' RSA fixture key, as is the old host key.
  const std::string Key = Temp.File("client/id_rsa");
  fs::copy_file(test::FixturePath("ServerKey.rsa"), Key);
  fs::permissions(Key, fs::perms::owner_read | fs::perms::owner_write);

  const std::unique_ptr<server::test::TRunningService> Service = server::test::StartOnUnusedPort();
  const int32_t Port = Service->Port();
  ASSERT_GT(Port, 0) << Service->Output;

  ssh::test::WriteFile(Temp.File("bob/bob-2019.txt"), "closed\n");

  struct TLogin {
    const char* Name;
    const char* User;
    const char* Password;
    std::vector<std::string> Options;
    const char* Method;
    const char* Listed;
  };
  const std::vector<std::string> PasswordOnly = {"-o", "PubkeyAuthentication=no", "-o", "KbdInteractiveAuthentication=no"};
  const TLogin Logins[] = {
      {"old password", "alice", "alice-secret", PasswordOnly, "password", "ledger-2019.txt"},
      {"old RSA key", "alice", "alice-secret", {"-o", "BatchMode=yes", "-i", Key}, "publickey", "ledger-2019.txt"},
      {"old non-ASCII password", "bob", "Gr\xC3\xBC\xC3\x9F" "e!", PasswordOnly, "password", "bob-2019.txt"},
  };
  for (const TLogin& Login : Logins) {
    const TChildResult Run =
        server::test::RunOpenSSHSftp(Port, {Temp.File("client"), Login.User, Login.Password}, Login.Options, "ls -1\n");
    EXPECT_FALSE(Run.TimedOut) << Login.Name;
    EXPECT_NE(Run.Err.find(server::test::AuthenticatedLine(Port, Login.Method)), std::string::npos)
        << Login.Name << "\n" << Run.Err;
    EXPECT_NE(Run.Out.find(Login.Listed), std::string::npos) << Login.Name << "\n" << Run.Out << Run.Err;
  }

  // The old host key came along, so the old server's clients keep trusting it.
  const std::string OldHostKey = test::FileText(test::FixturePath("../../../ssh/data/rsa-pem.pub"));
  const std::string Learnt = test::FileText(Temp.File("client/known_hosts"));
  const std::string TypeAndBlob = OldHostKey.substr(0, OldHostKey.find(' ', OldHostKey.find(' ') + 1));
  EXPECT_NE(Learnt.find(TypeAndBlob), std::string::npos) << Learnt;

  ASSERT_EQ(::kill(Service->Pid(), SIGTERM), 0);
  EXPECT_EQ(Service->WaitForExit(), 0);
}

}  // namespace
}  // namespace corvane::importer
