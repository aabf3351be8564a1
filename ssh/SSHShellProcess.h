// The process behind a shell or command channel: the account it runs as (never root), its
// command interpreter, and its standard streams, either three pipes or one pseudo-terminal set
// up with the size and modes that the client asked for.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Descriptor.h"
#include "ssh/SSHShellView.h"
#include "ssh/SSHTerminalInfo.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

// An account that shells and commands run as.
struct TShellAccount {
  std::string Name;
  uid_t UserID = 0;
  gid_t GroupID = 0;
  std::vector<gid_t> Groups;
  std::string Home;
  // The account's login shell when /etc/shells lists it, else /bin/sh.
  std::string Shell;
};

// The account called Name; an empty Name is the account this process runs as. Raises ESSHError
// when the account does not exist, when it is root, or when this process (not running as root)
// cannot take on another account.
TShellAccount ResolveShellAccount(const std::string& Name);

// The RFC 4254 terminal modes of Info applied to Modes (opcodes that are not set keep their
// value).
void ApplyTerminalModes(const TTerminalInfo& Info, termios& Modes);

// The RFC 4254 name of a signal ("TERM", "KILL", ...), else its system abbreviation.
std::string SignalName(int Signal);

struct TShellOptions {
  TShellAccount Account;
  // Empty: an interactive login shell; else the command line, run as "shell -c Command".
  std::string Command;
  // A program and its arguments, run directly instead of the interpreter (looked up on the
  // process's PATH when it names no folder); empty: the interpreter.
  std::vector<std::string> Program;
  // Where the process starts; empty: the account's home, else "/".
  std::string Directory;
  // The confined view the process sees, its root "/" being where it starts and its home;
  // nothing: the machine's own file system.
  std::optional<TShellView> View;
  // A pseudo-terminal of this type, size and modes instead of pipes.
  std::optional<TTerminalInfo> Terminal;
};

class TShellProcess {
public:
  // Starts the process; raises ESSHError with the reason when it cannot.
  explicit TShellProcess(const TShellOptions& Options);
  // Ends a process still running (hang-up, then kill after a grace) and reaps it.
  ~TShellProcess();
  TShellProcess(const TShellProcess&) = delete;
  TShellProcess& operator=(const TShellProcess&) = delete;

  pid_t Pid() const noexcept { return FPid; }
  bool HasTerminal() const noexcept { return FTerminal; }
  // Non-blocking descriptors: input (the terminal with a pseudo-terminal), output (the
  // terminal), error output (-1 with a pseudo-terminal).
  int Input() const noexcept { return FInput.Get(); }
  int Output() const noexcept { return FOutput.Get(); }
  int Error() const noexcept { return FError.Get(); }
  // End of input: the pipe is closed; a terminal gets its end-of-file character.
  void CloseInput();
  void CloseOutput() { FOutput.Close(); }
  void CloseError() { FError.Close(); }
  // New terminal size; nothing without a terminal.
  void Resize(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height);
  // The wait status once the process has ended (reaped), else nothing.
  std::optional<int> TryWait();
  // Hang-up to the process group, a kill after GraceMs, and the reap.
  void Stop(int GraceMs);

private:
  pid_t FPid = -1;
  bool FTerminal = false;
  platform::TDescriptor FInput, FOutput, FError;
  std::optional<int> FStatus;
  uint8_t FEOFCharacter = 4;
};

}  // namespace corvane::ssh
