// The README's quick start with real programs: CorvaneSvc's first start on an empty temporary
// data folder, CorvCLI setting the administrator's password and adding an account, and the
// OpenSSH client logging in with the options the README gives. One table row per scenario.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/OpenSSHSftp.h"
#include "tests/server/RunningService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

namespace fs = std::filesystem;
using corvane::test::RunChild;
using corvane::test::TChildResult;

constexpr char UserPassword[] = "quick-start-bob";

struct TScenario {
  const char* Name;
  // Client options beyond the README's; "KEY" stands for the account's private key file.
  std::vector<std::string> Options;
  // Text that the client's verbose output must hold.
  std::string Expected;
};

// No configuration database beforehand: the service's first start makes it, as on a fresh clone.
class QuickStartInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("sftp") || !ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP();
    fs::create_directories(Temp.File("home"));
    fs::create_directories(Temp.File("client"));
  }

  TChildResult CLI(std::vector<std::string> Args) {
    return RunChild(CORVANE_CLI_PROGRAM, std::move(Args), {.Environment = {}, .Input = "", .Limit = 20s});
  }

  // The quick start's two CLI commands, then the account's own key.
  void AddAccount() {
    TChildResult Run = CLI({"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", "admin-pass"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
    Run = CLI({"-a", "admin", "-p", "admin-pass", "-c", "adduser", "-username", "bob", "-homedir", Temp.File("home"),
               "-userpwd", UserPassword, "-allowpwd", "-allowpki", "-allowsftp", "-allowssh", "-fileaccmask", "11111",
               "-diraccmask", "1111"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
    Run = RunChild("/usr/bin/ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", Temp.File("client/id_rsa")},
                   {.Environment = {}, .Input = "", .Limit = 20s});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    Run = CLI({"-a", "admin", "-p", "admin-pass", "-c", "importpk", "-username", "bob", "-pkname", "laptop",
               "-pkkeyfile", Temp.File("client/id_rsa.pub")});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  }

  // OpenSSH sftp with the README's options; "KEY" in Options stands for the account's key file.
  TChildResult Sftp(int32_t Port, std::vector<std::string> Options) {
    for (std::string& Option : Options) {
      if (Option == "KEY") Option = Temp.File("client/id_rsa");
    }
    return RunOpenSSHSftp(Port, {Temp.File("client"), "bob", UserPassword}, Options);
  }
};

TEST_F(QuickStartInterop, OpenSSHSftpLogsInToTheServiceWithTheAccountThatCorvCLIAdded) {
  const int32_t FreePort = UnusedPort();
  ASSERT_GT(FreePort, 0);
  TRunningService Program({"--port", std::to_string(FreePort)});
  const int32_t Port = Program.Port();
  ASSERT_EQ(Port, FreePort) << Program.Output;
  ASSERT_NO_FATAL_FAILURE(AddAccount());

  const TScenario Scenarios[] = {
      {"connect: key exchange, the host key learnt, the methods offered",
       {"-o", "BatchMode=yes", "-o", "PubkeyAuthentication=no"},
       "Permission denied (password,publickey,keyboard-interactive)"},
      {"password login", {"-o", "PubkeyAuthentication=no", "-o", "KbdInteractiveAuthentication=no"},
       AuthenticatedLine(Port, "password")},
      {"key login", {"-o", "BatchMode=yes", "-i", "KEY"}, AuthenticatedLine(Port, "publickey")},
  };
  for (const TScenario& Scenario : Scenarios) {
    const TChildResult Run = Sftp(Port, Scenario.Options);
    EXPECT_FALSE(Run.TimedOut) << Scenario.Name;
    EXPECT_NE(Run.Err.find(Scenario.Expected), std::string::npos) << Scenario.Name << "\n" << Run.Err;
  }

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0);
}

}  // namespace
}  // namespace corvane::server::test
