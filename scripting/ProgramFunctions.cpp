// Starting programs from scripts. The parameter text is split into arguments by fixed rules
// and handed to the program directly, never to a shell, so text that a client chose (a file
// name in ObjectName, say) cannot become a command.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/Process.h"
#include "scripting/ScriptFunctions.h"

extern char** environ;

namespace corvane::scripting {

namespace {

bool IsNameChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '_'; }

// The program's full path and its argument vector (the path first); empty when App names none.
std::vector<std::string> CommandLine(const std::string& App, const std::string& Params) {
  const std::string Program = platform::FindProgram(ExpandEnvironment(App));
  if (Program.empty()) return {};
  std::vector<std::string> Argv{Program};
  for (std::string& Argument : SplitParameters(Params)) Argv.push_back(std::move(Argument));
  return Argv;
}

std::vector<char*> Pointers(std::vector<std::string>& Texts) {
  std::vector<char*> Result;
  for (std::string& Text : Texts) Result.push_back(Text.data());
  Result.push_back(nullptr);
  return Result;
}

// Started in Folder with nothing on its standard streams, in a process group of its own, with
// none of the server's descriptors; 0 when it could not be started.
pid_t Spawn(std::vector<std::string>& Argv, const std::string& Folder) {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawnattr_init(&Attributes);
  ::posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1);
  if (!Folder.empty()) ::posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  sigset_t NoSignals;
  sigemptyset(&NoSignals);
  ::posix_spawnattr_setsigmask(&Attributes, &NoSignals);
  ::posix_spawnattr_setpgroup(&Attributes, 0);
  ::posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> Arguments = Pointers(Argv);
  pid_t Pid = 0;
  const int Failure = ::posix_spawn(&Pid, Arguments[0], &Actions, &Attributes, Arguments.data(), environ);
  ::posix_spawn_file_actions_destroy(&Actions);
  ::posix_spawnattr_destroy(&Attributes);
  return Failure == 0 ? Pid : 0;
}

}  // namespace

std::vector<std::string> SplitParameters(std::string_view Params) { return platform::SplitCommandLine(Params); }

std::string ExpandEnvironment(std::string_view Text) {
  std::string Result;
  for (size_t I = 0; I < Text.size();) {
    if (Text[I] != '$') {
      Result.push_back(Text[I++]);
      continue;
    }
    const bool Braced = I + 1 < Text.size() && Text[I + 1] == '{';
    size_t Start = I + (Braced ? 2 : 1), End = Start;
    while (End < Text.size() && IsNameChar(Text[End])) ++End;
    if (End == Start || (Braced && (End >= Text.size() || Text[End] != '}'))) {
      Result.push_back(Text[I++]);  // not a variable: the "$" stays
      continue;
    }
    const char* Value = std::getenv(std::string(Text.substr(Start, End - Start)).c_str());
    if (Value != nullptr) Result += Value;
    I = End + (Braced ? 1 : 0);
  }
  return Result;
}

std::chrono::milliseconds ExecWaitLimit() {
  const char* Text = std::getenv("CORVANE_SCRIPT_EXEC_LIMIT");
  char* End = nullptr;
  const long Seconds = Text != nullptr ? std::strtol(Text, &End, 10) : 0;
  if (Text == nullptr || End == Text || *End != '\0' || Seconds < 1 || Seconds > 86400) return std::chrono::seconds(60);
  return std::chrono::seconds(Seconds);
}

bool ExecApp(const std::string& App, const std::string& Params) {
  std::vector<std::string> Argv = CommandLine(App, Params);
  return !Argv.empty() && platform::StartDetached(Argv[0], Argv) != 0;
}

bool ExecAppAndWait(const std::string& App, const std::string& Params) {
  std::vector<std::string> Argv = CommandLine(App, Params);
  if (Argv.empty()) return false;
  const pid_t Pid = Spawn(Argv, ExtractFilePath(Argv[0]));
  if (Pid == 0) return false;
  const auto Deadline = std::chrono::steady_clock::now() + ExecWaitLimit();
  for (;;) {
    int Status = 0;
    const pid_t Done = ::waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) return true;
    if (Done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= Deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-Pid, SIGKILL);  // the whole group: whatever it started goes too
  while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace corvane::scripting
