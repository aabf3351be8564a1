// The README's quick start with real programs: CorvaneSvc's first start on an empty temporary
// data folder, CorvCLI setting the administrator's password and adding an account, and the
// OpenSSH client logging in with the options the README gives. One table row per scenario.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

// A port that nothing on 127.0.0.1 holds right now (the kernel's pick for a socket bound to 0).
int32_t UnusedPort() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  int32_t Port = 0;
  if (::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0) {
    Port = ntohs(Address.sin_port);
  }
  ::close(Socket);
  return Port;
}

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

  // OpenSSH sftp with the README's options, the password from an askpass program and no keys
  // but those a row names. The first connection learns the host key; the later ones insist on it.
  TChildResult Sftp(int32_t Port, const std::vector<std::string>& Options) {
    const std::string KnownHosts = Temp.File("client/known_hosts");
    const bool Learnt = fs::exists(KnownHosts);
    const std::string AskPass = Temp.File("client/askpass");
    ssh::test::WriteFile(AskPass, std::string("#!/bin/sh\necho ") + UserPassword + "\n");
    ::chmod(AskPass.c_str(), 0700);
    std::vector<std::string> Args = {"-v", "-F", "/dev/null", "-P", std::to_string(Port),
                                     "-o", "KexAlgorithms=+diffie-hellman-group14-sha1",
                                     "-o", "HostKeyAlgorithms=+ssh-rsa",
                                     "-o", "PubkeyAcceptedAlgorithms=+ssh-rsa",
                                     "-o", Learnt ? "StrictHostKeyChecking=yes" : "StrictHostKeyChecking=accept-new", "-o", "UserKnownHostsFile=" + KnownHosts,
                                     "-o", "IdentitiesOnly=yes", "-o", "ConnectTimeout=10",
                                     "-o", "NumberOfPasswordPrompts=1"};
    for (const std::string& Option : Options) Args.push_back(Option == "KEY" ? Temp.File("client/id_rsa") : Option);
    Args.push_back("bob@127.0.0.1");
    return RunChild("/usr/bin/sftp", Args,
                    {.Environment = {{"HOME", Temp.File("client")},
                                     {"SSH_ASKPASS", AskPass},
                                     {"SSH_ASKPASS_REQUIRE", "force"},
                                     {"DISPLAY", std::nullopt}},
                     .Input = "",
                     .Limit = 20s});
  }
};

TEST_F(QuickStartInterop, OpenSSHSftpLogsInToTheServiceWithTheAccountThatCorvCLIAdded) {
  const int32_t FreePort = UnusedPort();
  ASSERT_GT(FreePort, 0);
  TRunningService Program({"--port", std::to_string(FreePort)});
  const int32_t Port = Program.Port();
  ASSERT_EQ(Port, FreePort) << Program.Output;
  ASSERT_NO_FATAL_FAILURE(AddAccount());

  const std::string Authenticated = "Authenticated to 127.0.0.1 ([127.0.0.1]:" + std::to_string(Port) + ") using ";
  const TScenario Scenarios[] = {
      {"connect: key exchange, the host key learnt, the methods offered",
       {"-o", "BatchMode=yes", "-o", "PubkeyAuthentication=no"},
       "Permission denied (password,publickey,keyboard-interactive)"},
      {"password login", {"-o", "PubkeyAuthentication=no", "-o", "KbdInteractiveAuthentication=no"},
       Authenticated + "\"password\""},
      {"key login", {"-o", "BatchMode=yes", "-i", "KEY"}, Authenticated + "\"publickey\""},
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
