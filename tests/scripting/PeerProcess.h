// A local peer for the network functions (a Python HTTP server or SMTP sink from data/): it
// runs in the background, reports the port it listens on as its first line "PORT n", and is
// ended when the object goes, also when a test fails.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace corvane::scripting::test {

class TPeerProcess {
public:
  // Starts python3 with the script of the test data folder and Args; Port() is 0 when the
  // peer did not report a port within ten seconds.
  TPeerProcess(const std::string& Script, std::vector<std::string> Args) {
    int Out[2];
    if (::pipe2(Out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
    Args.insert(Args.begin(), {"python3", "-u", std::string(CORVANE_TEST_DATA_DIR) + "/" + Script});
    std::vector<char*> Argv = corvane::test::Pointers(Args);
    const int Failed = ::posix_spawnp(&FPid, "python3", &Actions, nullptr, Argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&Actions);
    ::close(Out[1]);
    if (Failed != 0) {
      FPid = 0;
      ::close(Out[0]);
      return;
    }
    FOutput = Out[0];
    ReadPort();
  }
  TPeerProcess(const TPeerProcess&) = delete;
  TPeerProcess& operator=(const TPeerProcess&) = delete;
  ~TPeerProcess() {
    if (FOutput >= 0) ::close(FOutput);
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    for (int Waited = 0; Waited < 200; ++Waited) {
      if (::waitpid(FPid, nullptr, WNOHANG) == FPid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }

  int Port() const noexcept { return FPort; }

private:
  void ReadPort() {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string Line;
    while (Line.find('\n') == std::string::npos) {
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
      pollfd Ready{FOutput, POLLIN, 0};
      if (Left <= 0 || ::poll(&Ready, 1, static_cast<int>(Left)) <= 0) return;
      char C;
      if (::read(FOutput, &C, 1) != 1) return;
      Line.push_back(C);
    }
    if (Line.rfind("PORT ", 0) == 0) FPort = std::stoi(Line.substr(5));
  }

  pid_t FPid = 0;
  int FOutput = -1;
  int FPort = 0;
};

}  // namespace corvane::scripting::test
