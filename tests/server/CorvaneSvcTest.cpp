// The CorvaneSvc program as a daemon: it reports its port, holds the pid file, stops cleanly on
// SIGTERM and SIGINT with exit status 0, and fails its start with a non-zero status and a
// message when it cannot bind. Real OpenSSH tools complete key exchange with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "core/ServiceFuncs.h"
#include "platform/Socket.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

// CorvaneSvc running in the background with the test's environment; killed if the test ends
// before it does.
class TRunningService {
public:
  explicit TRunningService(std::vector<std::string> Args = {}) {
    int Err[2];
    if (::pipe2(Err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
    Args.insert(Args.begin(), CORVANE_SERVICE_PROGRAM);
    std::vector<char*> Argv = corvane::test::Pointers(Args);
    if (::posix_spawn(&FPid, CORVANE_SERVICE_PROGRAM, &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
    ::posix_spawn_file_actions_destroy(&Actions);
    ::close(Err[1]);
    FErr = Err[0];
  }
  ~TRunningService() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FErr >= 0) ::close(FErr);
  }
  TRunningService(const TRunningService&) = delete;
  TRunningService& operator=(const TRunningService&) = delete;

  pid_t Pid() const { return FPid; }

  // Standard error until it holds Text or ends, waiting at most Limit.
  bool WaitForOutput(std::string_view Text, std::chrono::milliseconds Limit = 20s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (Output.find(Text) == std::string::npos) {
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      pollfd Entry{FErr, POLLIN, 0};
      if (Left.count() <= 0 || ::poll(&Entry, 1, static_cast<int>(Left.count())) <= 0) return false;
      char Chunk[512];
      const ssize_t Got = ::read(FErr, Chunk, sizeof(Chunk));
      if (Got <= 0) return false;
      Output.append(Chunk, static_cast<size_t>(Got));
    }
    return true;
  }

  // The port from the start line.
  int32_t Port() {
    if (!WaitForOutput(" (stop with")) return 0;
    const size_t At = Output.find("listening on port ");
    return At == std::string::npos ? 0 : std::stoi(Output.substr(At + 18));
  }

  // The exit status once the program ended within Limit; nothing when it did not end or a
  // signal ended it.
  std::optional<int> WaitForExit(std::chrono::milliseconds Limit = 20s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (std::chrono::steady_clock::now() < Deadline) {
      int Status = 0;
      if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
        FPid = -1;
        if (WIFEXITED(Status)) return WEXITSTATUS(Status);
        return std::nullopt;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  std::string Output;

private:
  pid_t FPid = -1;
  int FErr = -1;
};

class CorvaneSvc : public TServerTest {};

TEST_F(CorvaneSvc, RunsUntilSIGTERMHoldingThePidFileAndStopsCleanly) {
  TRunningService Program;
  ASSERT_GT(Program.Pid(), 0);
  const int32_t Port = Program.Port();
  ASSERT_GT(Port, 0) << Program.Output;
  EXPECT_EQ(core::ServicePidFileOwner(core::ServicePidFile()), Program.Pid());
  TTestClient Client(Port);
  EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0) << Program.Output;
  EXPECT_TRUE(Client.WaitClosed(2s));
  EXPECT_FALSE(std::filesystem::exists(core::ServicePidFile()));
  EXPECT_TRUE(Logged("# Corvane stopped"));
}

TEST_F(CorvaneSvc, SIGINTStopsItAndThePortOptionReplacesTheStoredPort) {
  platform::TSocket Probe;
  ASSERT_TRUE(Probe.Bind("127.0.0.1", 0));
  const uint16_t Free = Probe.BoundPort();
  Probe.Close(true);
  TRunningService Program({"--port", std::to_string(Free)});
  ASSERT_EQ(Program.Port(), Free) << Program.Output;
  ASSERT_EQ(::kill(Program.Pid(), SIGINT), 0);
  EXPECT_EQ(Program.WaitForExit(), 0) << Program.Output;
}

TEST_F(CorvaneSvc, AFailedBindEndsItWithANonZeroStatusAndTheReason) {
  platform::TSocket Holder;
  ASSERT_TRUE(Holder.Bind("127.0.0.1", 0) && Holder.Listen(1));
  TRunningService Program({"--port", std::to_string(Holder.BoundPort())});
  EXPECT_EQ(Program.WaitForExit(), 1);
  Program.WaitForOutput("\n", 1s);
  EXPECT_NE(Program.Output.find("Failed to bind server socket"), std::string::npos) << Program.Output;
  EXPECT_FALSE(std::filesystem::exists(core::ServicePidFile()));
}

TEST_F(CorvaneSvc, ASecondInstanceOnTheSameDataFolderIsRefused) {
  TRunningService First;
  ASSERT_GT(First.Port(), 0) << First.Output;
  TRunningService Second;
  EXPECT_EQ(Second.WaitForExit(), 1);
  EXPECT_EQ(::kill(First.Pid(), SIGTERM), 0);
  EXPECT_EQ(First.WaitForExit(), 0);
}

TEST_F(CorvaneSvc, BadArgumentsAreRefused) {
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"--port", "0"}, {"--port", "70000"}, {"--port", "22x"}, {"--bogus"}}) {
    const corvane::test::TChildResult Result = corvane::test::RunChild(CORVANE_SERVICE_PROGRAM, Args);
    EXPECT_EQ(Result.ExitCode, 2) << Args.back();
    EXPECT_FALSE(Result.Err.empty());
  }
}

// The OpenSSH client completes key exchange with the server, checks the stored host key against
// its known-hosts file, and is refused at authentication (no method is served yet).
TEST_F(CorvaneSvc, OpenSSHInteropCompletesKeyExchangeWithTheStoredHostKey) {
  if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP();
  TRunningService Program;
  const int32_t Port = Program.Port();
  ASSERT_GT(Port, 0) << Program.Output;

  ssh::test::TTempDir Temp;
  // host_rsa.pub is ssh-keygen's public key of host_rsa.
  ssh::test::WriteFile(Temp.File("known_hosts"),
                       "[127.0.0.1]:" + std::to_string(Port) + " " + ssh::test::FixtureText("host_rsa.pub"));
  const auto Login = RunSSHClient(Port, {}, Temp.File("known_hosts"));
  EXPECT_EQ(Login.ExitCode, 255);
  EXPECT_NE(Login.Err.find("Permission denied"), std::string::npos) << Login.Err;

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0);
}

}  // namespace
}  // namespace corvane::server::test
