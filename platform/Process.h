// Running other programs: a short tool whose output is wanted, bounded by a wall-clock limit,
// and a long-lived program started detached from its caller (a session of its own, standard
// streams on /dev/null, no descriptor of the caller), so it outlives the caller and never
// becomes the caller's zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct TProcessResult {
  // The exit status; -1 when a signal ended the program.
  int ExitCode = -1;
  std::string StandardOutput;
};

// Runs Argv[0] (looked up on PATH when it holds no "/") with the arguments Argv, standard input
// from /dev/null and standard error discarded, in a process group of its own, and collects its
// standard output. Nothing when it cannot be started or has not ended within Limit (the group
// is then killed).
std::optional<TProcessResult> RunProcess(const std::vector<std::string>& Argv, std::chrono::milliseconds Limit);

// A command line as separate arguments, without a shell. Blanks (space, tab, line breaks)
// separate arguments; "..." and '...' group text with blanks (the quotes are dropped); inside
// "..." a backslash makes the next " or \ literal; outside quotes a backslash makes the next
// character literal; an open quote runs to the end. No other character is special: ; | & ` $
// < > * and the like reach the program as they are.
std::vector<std::string> SplitCommandLine(std::string_view Params);

// Program itself when it holds a "/", else the first executable file of that name in the
// folders of $PATH; empty when there is none.
std::string FindProgram(std::string_view Program);

// Starts the program Path with the arguments Argv (Argv[0] included) detached from the caller;
// the new process's id, or 0 when it could not be started.
pid_t StartDetached(const std::string& Path, const std::vector<std::string>& Argv);

// The process exists and has not ended (a zombie has ended).
bool ProcessRunning(pid_t Pid);

}  // namespace corvane::platform
