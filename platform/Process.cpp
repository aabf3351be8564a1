/*
 * Runs other programs in two ways, and offers helpers to split a command line, find a program and
 * test whether a process lives. The bounded way spawns the program with its output on a pipe,
 * gathers that output until end of input or the deadline, then reaps the program against the same
 * deadline. The detached way forks twice and learns through a pipe whether exec succeeded. In
 * both, the parent must close its own write end before it reads, or end of input would not arrive.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/Descriptor.h"

extern char** environ;

namespace corvane::platform {

namespace {

using TClock = std::chrono::steady_clock;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

struct TPipe {
  TDescriptor Read, Write;
};

std::optional<TPipe> MakePipe() {
  int Ends[2];
  // Close-on-exec is set as the pipe is made, so a program that another thread starts at that
  // moment does not inherit the ends.
  if (::pipe2(Ends, O_CLOEXEC) != 0) return std::nullopt;
  return TPipe{TDescriptor(Ends[0]), TDescriptor(Ends[1])};
}

// The pointers of an argument vector, null-terminated, for the exec calls.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& Argv) {
  std::vector<char*> Pointers;
  Pointers.reserve(Argv.size() + 1);
  // The pointers borrow the strings' storage, so Argv must stay alive and unchanged until the exec
  // or spawn call is done.
  for (const std::string& Argument : Argv) Pointers.push_back(const_cast<char*>(Argument.c_str()));
  Pointers.push_back(nullptr);
  return Pointers;
}

int MillisecondsLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  // A passed deadline gives 0, because poll takes a negative timeout as no limit.
  return Left > 0 ? static_cast<int>(Left) : 0;
}

// Reaps Pid, killing its process group when it has not ended by Deadline; its exit status, or nothing when
// it had to be killed.
std::optional<int> ReapBy(pid_t Pid, TClock::time_point Deadline) {
  for (;;) {
    int Status = 0;
    const pid_t Done = ::waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    // Errors other than an interruption, such as ECHILD when there is no such child to wait for,
    // give no status.
    if (Done < 0 && errno != EINTR) return std::nullopt;
    if (TClock::now() >= Deadline) {
      ::kill(-Pid, SIGKILL);  // its whole process group: what it started goes too
      // SIGKILL cannot be caught, so this wait without a time limit is short; it collects the
      // child, which would otherwise stay a zombie.
      while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Reads a whole write of a fixed-size value, riding out interruptions; false at end of input.
template <class TValue>
bool ReadValue(int Handle, TValue& Value) {
  for (;;) {
    const ssize_t Got = ::read(Handle, &Value, sizeof(Value));
    // Both values sent through the pipe are far below PIPE_BUF, so a write arrives whole and a
    // shorter read counts as failure.
    if (Got == static_cast<ssize_t>(sizeof(Value))) return true;
    if (Got < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

std::optional<TProcessResult> RunProcess(const std::vector<std::string>& Argv, std::chrono::milliseconds Limit) {
  if (Argv.empty()) return std::nullopt;
  const TClock::time_point Deadline = TClock::now() + Limit;
  std::optional<TPipe> Output = MakePipe();
  if (!Output) return std::nullopt;

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawnattr_init(&Attributes);
  ::posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&Actions, Output->Write.Get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The spawned program starts with no signal blocked, whatever the calling thread has masked.
  sigset_t NoSignals;
  sigemptyset(&NoSignals);
  ::posix_spawnattr_setsigmask(&Attributes, &NoSignals);
  ::posix_spawnattr_setpgroup(&Attributes, 0);
  ::posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> Arguments = ArgumentPointers(Argv);
  pid_t Pid = 0;
  const int Failure = ::posix_spawnp(&Pid, Arguments[0], &Actions, &Attributes, Arguments.data(), environ);
  ::posix_spawn_file_actions_destroy(&Actions);
  ::posix_spawnattr_destroy(&Attributes);
  Output->Write.Close();
  if (Failure != 0) return std::nullopt;

  TProcessResult Result;
  // End of input comes when the last holder of the write end closes it, which may be a process the
  // program started. The loop can therefore last to the deadline although the program itself has
  // ended; ReapBy then still returns its exit status.
  for (;;) {
    pollfd Ready{Output->Read.Get(), POLLIN, 0};
    const int Polled = ::poll(&Ready, 1, MillisecondsLeft(Deadline));
    if (Polled < 0 && errno == EINTR) continue;
    if (Polled <= 0) break;  // the limit has passed: ReapBy kills it
    char Chunk[4096];
    const ssize_t Got = ::read(Output->Read.Get(), Chunk, sizeof(Chunk));
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Result.StandardOutput.append(Chunk, static_cast<size_t>(Got));
  }
  const std::optional<int> ExitCode = ReapBy(Pid, Deadline);
  if (!ExitCode) return std::nullopt;
  Result.ExitCode = *ExitCode;
  return Result;
}

std::vector<std::string> SplitCommandLine(std::string_view Params) {
  std::vector<std::string> Arguments;
  size_t I = 0;
  while (true) {
    while (I < Params.size() && IsBlank(Params[I])) ++I;
    if (I >= Params.size()) return Arguments;
    // Quoted and plain pieces that touch join into one argument: a"b c"d gives "ab cd", and ""
    // alone gives an empty argument.
    std::string Argument;
    while (I < Params.size() && !IsBlank(Params[I])) {
      const char C = Params[I++];
      // A backslash that is the last character has nothing to escape and is kept as itself.
      if (C == '\\' && I < Params.size()) {
        Argument.push_back(Params[I++]);
      } else if (C == '\'') {
        while (I < Params.size() && Params[I] != '\'') Argument.push_back(Params[I++]);
        ++I;
      } else if (C == '"') {
        while (I < Params.size() && Params[I] != '"') {
          if (Params[I] == '\\' && I + 1 < Params.size() && (Params[I + 1] == '"' || Params[I + 1] == '\\')) ++I;
          Argument.push_back(Params[I++]);
        }
        ++I;
      } else {
        Argument.push_back(C);
      }
    }
    Arguments.push_back(std::move(Argument));
  }
}

std::string FindProgram(std::string_view Program) {
  if (Program.empty()) return {};
  if (Program.find('/') != std::string_view::npos) return std::string(Program);
  const char* Path = std::getenv("PATH");
  std::string_view Folders = Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t End = Folders.find(':');
    const std::string_view Folder = Folders.substr(0, End);
    // An empty entry in PATH, as between two colons, stands for the current folder.
    std::string Candidate = (Folder.empty() ? std::string(".") : std::string(Folder)) + "/" + std::string(Program);
    struct stat Info;
    // Folders usually carry the execute bit too, so the regular-file test is needed beside
    // access().
    if (::stat(Candidate.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && ::access(Candidate.c_str(), X_OK) == 0) {
      return Candidate;
    }
    if (End == std::string_view::npos) return {};
    Folders.remove_prefix(End + 1);
  }
}

// The middle process leaves the caller's session, forks the real program and exits at once, so the
// program is orphaned and reaped by the system, not by the caller. The pipe brings back the
// program's id and, when exec fails, the error as a second value.
pid_t StartDetached(const std::string& Path, const std::vector<std::string>& Argv) {
  std::optional<TPipe> Report = MakePipe();
  if (!Report || Argv.empty()) return 0;
  std::vector<char*> Arguments = ArgumentPointers(Argv);

  // Only async-signal-safe calls between fork and exec: the caller may have other threads.
  const pid_t Child = ::fork();
  if (Child < 0) return 0;
  if (Child == 0) {
    ::setsid();
    // When this fork fails, the -1 is still sent through the pipe and the caller returns 0 for it.
    const pid_t Grandchild = ::fork();
    if (Grandchild == 0) {
      sigset_t NoSignals;
      sigemptyset(&NoSignals);
      ::sigprocmask(SIG_SETMASK, &NoSignals, nullptr);
      const int Null = ::open("/dev/null", O_RDWR);
      if (Null >= 0) {
        ::dup2(Null, STDIN_FILENO);
        ::dup2(Null, STDOUT_FILENO);
        ::dup2(Null, STDERR_FILENO);
      }
      ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execv(Path.c_str(), Arguments.data());
      // The pipe's write end is marked close-on-exec but still open here, so a failed exec can be
      // reported through it.
      const int Error = errno;
      (void)!::write(Report->Write.Get(), &Error, sizeof(Error));
      ::_exit(127);
    }
    (void)!::write(Report->Write.Get(), &Grandchild, sizeof(Grandchild));
    ::_exit(0);
  }
  Report->Write.Close();
  while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The grandchild's id, then end of input once exec has closed the pipe, or exec's error.
  pid_t Started = 0;
  if (!ReadValue(Report->Read.Get(), Started) || Started <= 0) return 0;
  int ExecError = 0;
  // A second value means exec failed. The middle process and the grandchild write in no fixed
  // order, so this may be the id and Started the error; either way the result is 0.
  if (ReadValue(Report->Read.Get(), ExecError)) return 0;
  return Started;
}

bool ProcessRunning(pid_t Pid) {
  // Signal 0 delivers nothing and just tests for the process. A failure such as EPERM means it
  // exists under another user, so ESRCH alone counts as gone.
  if (Pid <= 0 || (::kill(Pid, 0) != 0 && errno == ESRCH)) return false;
  // "pid (name) state ...": the name may hold anything, so the state follows its last ")".
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line)) return true;  // no /proc: the signal test has to do
  const size_t Close = Line.rfind(')');
  // In "7 (a) b) Z 1" the last ")" is at index 7 and the state at 9. Z is a zombie and X a dead
  // process; a line too short to hold a state counts as running.
  return Close == std::string::npos || Close + 2 >= Line.size() || (Line[Close + 2] != 'Z' && Line[Close + 2] != 'X');
}

}  // namespace corvane::platform
