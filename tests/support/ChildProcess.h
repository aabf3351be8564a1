// Runs a program as the tests' own child: arguments, environment changes, text fed to its
// standard input, its standard output and error collected apart, and a wall-clock limit after
// which it is killed, so a hang fails the test in seconds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace corvane::test {

struct TChildResult {
  bool TimedOut = false;
  // The exit status; -1 when a signal ended the program.
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

struct TChildOptions {
  // Set (a value) or removed (nothing) in the child's copy of this process's environment.
  std::map<std::string, std::optional<std::string>> Environment;
  std::string Input;
  std::chrono::milliseconds Limit{20000};
};

inline std::vector<std::string> ChildEnvironment(const TChildOptions& Options) {
  std::vector<std::string> Result;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    const std::string Text(*Entry);
    if (!Options.Environment.contains(Text.substr(0, Text.find('=')))) Result.push_back(Text);
  }
  for (const auto& [Name, Value] : Options.Environment) {
    if (Value) Result.push_back(Name + "=" + *Value);
  }
  return Result;
}

inline std::vector<char*> Pointers(std::vector<std::string>& Texts) {
  std::vector<char*> Result;
  for (std::string& Text : Texts) Result.push_back(Text.data());
  Result.push_back(nullptr);
  return Result;
}

inline TChildResult RunChild(const std::string& Program, std::vector<std::string> Args,
                             const TChildOptions& Options = {}) {
  TChildResult Result;
  int In[2], Out[2], Err[2];
  if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0) return Result;
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
  Args.insert(Args.begin(), Program);
  std::vector<char*> Argv = Pointers(Args);
  std::vector<std::string> EnvironmentTexts = ChildEnvironment(Options);
  std::vector<char*> Envp = Pointers(EnvironmentTexts);
  pid_t Pid = 0;
  const int Failed = ::posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  ::posix_spawn_file_actions_destroy(&Actions);
  ::close(In[0]);
  ::close(Out[1]);
  ::close(Err[1]);
  if (Failed != 0) {
    ::close(In[1]);
    ::close(Out[0]);
    ::close(Err[0]);
    return Result;
  }

  // Input first (small texts fit the pipe), then both outputs until they end or time runs out.
  const auto Deadline = std::chrono::steady_clock::now() + Options.Limit;
  ::signal(SIGPIPE, SIG_IGN);
  (void)!::write(In[1], Options.Input.data(), Options.Input.size());
  ::close(In[1]);
  pollfd Ends[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  std::string* Texts[2] = {&Result.Out, &Result.Err};
  int Open = 2;
  while (Open > 0) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      Result.TimedOut = true;
      break;
    }
    if (::poll(Ends, 2, static_cast<int>(Left)) < 0 && errno != EINTR) break;
    for (int I = 0; I < 2; ++I) {
      if (Ends[I].fd < 0 || Ends[I].revents == 0) continue;
      char Chunk[4096];
      const ssize_t Got = ::read(Ends[I].fd, Chunk, sizeof(Chunk));
      if (Got > 0) {
        Texts[I]->append(Chunk, static_cast<size_t>(Got));
      } else if (Got == 0 || errno != EINTR) {
        ::close(Ends[I].fd);
        Ends[I].fd = -1;
        --Open;
      }
    }
  }
  for (const pollfd& End : Ends) {
    if (End.fd >= 0) ::close(End.fd);
  }
  if (Result.TimedOut) ::kill(Pid, SIGKILL);
  int Status = 0;
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

}  // namespace corvane::test
