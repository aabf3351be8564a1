// What the steps of one run of the command-line program share: the option reader, the
// administrator's credentials, where passwords come from, the output, and the exit code that
// the run's one result line sets.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/CommandLineReader.h"

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::cli {

class TCLIRun {
public:
  TCLIRun(const TMyCommandLineReader& Reader, std::ostream& Out, std::istream& In)
      : Reader(Reader), FOut(Out), FIn(In) {}

  const TMyCommandLineReader& Reader;
  std::string AdminName;
  std::string AdminPassword;
  std::string Command;

  int ExitCode() const noexcept { return FExitCode; }

  // A success line; the exit code stays 0.
  void ShowSuccess(std::string_view Line);
  // The message, then the hint line; the exit code becomes the message's number.
  void ShowError(std::string_view Message);
  // The message with its "%s" replaced by Value.
  void ShowError(const char* Message, const std::string& Value);

  // A password option's value: "-" reads the next line of standard input; an absent option
  // takes the environment variable EnvName when it is set and not empty. Nothing when there is
  // neither.
  std::optional<std::string> PasswordArg(std::string_view Option, const char* EnvName);
  // The environment variable's value, trimmed; nothing when it is not set or empty.
  static std::optional<std::string> EnvironmentPassword(const char* EnvName);
  // Value itself, or the next line of standard input for "-".
  std::string PasswordValue(std::string Value);

  // TCVDBObj::AdminLogin with the run's credentials; 0 without a database.
  int32_t Login(core::TCVDBObj* Database, std::string& AdminID) const;

private:
  std::ostream& FOut;
  std::istream& FIn;
  int FExitCode = 0;
};

}  // namespace corvane::cli
