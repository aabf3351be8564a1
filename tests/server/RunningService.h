// The CorvaneSvc program started as the tests' child, with the test's environment: its start
// line read for the port, its exit awaited with a limit, and killed if the test ends first.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace corvane::server::test {

using namespace std::chrono_literals;

using corvane::test::UnusedPort;

// CorvaneSvc running in the background with the test's environment; killed if the test ends
// before it does.
class TRunningService {
public:
  explicit TRunningService(std::vector<std::string> Args = {}, const std::string& Program = CORVANE_SERVICE_PROGRAM) {
    int Err[2];
    if (::pipe2(Err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
    Args.insert(Args.begin(), Program);
    std::vector<char*> Argv = corvane::test::Pointers(Args);
    if (::posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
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

  // The port from CorvaneSvc's start line.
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

// CorvaneSvc started with --port on a port that nothing held a moment before; when some other
// process took that port in between, again on another one (at most three tries). The port it
// listens on is the result's Port(), 0 when it did not start.
inline std::unique_ptr<TRunningService> StartOnUnusedPort() {
  std::unique_ptr<TRunningService> Program;
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    const int32_t Port = UnusedPort();
    Program = std::make_unique<TRunningService>(std::vector<std::string>{"--port", std::to_string(Port)});
    if (Program->Port() == Port || Program->Output.find("Address already in use") == std::string::npos) break;
  }
  return Program;
}

}  // namespace corvane::server::test
