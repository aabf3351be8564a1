/*
 * Runs one command from start to finish: help is handled first, then the administrator's name, the
 * password and the command name are collected in that order, and the first one missing ends the
 * run with its own error. The command is then looked up in a table and called with the shared
 * TCLIRun, whose exit code is returned. HidePasswordArguments works on the raw argument strings,
 * independently of the run.
 */
#include "cli/CorvCLI.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "cli/AlterConf.h"
#include "cli/CLIMessages.h"
#include "cli/CLIRun.h"
#include "cli/UserCommands.h"
#include "core/CoreLog.h"
#include "platform/Text.h"

namespace corvane::cli {

namespace {

constexpr char AdminPasswordEnv[] = "CORVCLI_PASSWORD";
// Goes to the log only; the exit code comes from the number in the command's failure message.
constexpr uint32_t UnexpectedFailureCode = 999;

struct TCommand {
  // Must be lower case, because the name typed by the user is put in lower case before the lookup.
  const char* Name;
  void (*Run)(TCLIRun&);
  // What an unexpected failure of the command reports: its own failure message, with the
  // value of this option.
  const char* FailureMessage;
  // Null when the failure message names no value.
  const char* FailureOption;
};

// The command-name table.
constexpr TCommand Commands[] = {
    {"adduser", AddUser, msg::CannotAddUser, "username"},
    {"edituser", EditUser, msg::CannotEditUser, "username"},
    {"deleteuser", DeleteUser, msg::CannotDeleteUser, "username"},
    {"addvdir", AddVDir, msg::CannotAddFolder, "virtualdir"},
    {"editvdir", EditVDir, msg::CannotEditFolder, "virtualdir"},
    {"deletevdir", DeleteVDir, msg::CannotDeleteFolder, "virtualdir"},
    {"addpk", AddPK, msg::CannotAddKey, "pkname"},
    {"importpk", ImportPK, msg::CannotAddKey, "pkname"},
    {"deletepk", DeletePK, msg::CannotDeleteKey, "pkname"},
    {"alterconf", AlterConf, msg::CannotAlterConfiguration, nullptr},
};

const TCommand* IsKnownCommand(const std::string& Name) {
  for (const TCommand& Command : Commands) {
    if (Name == Command.Name) return &Command;
  }
  return nullptr;
}

// The short form's value, else the long form's.
std::string ValueOf(const TMyCommandLineReader& Reader, const char* Short, const char* Long) {
  // An empty short form counts as absent, so the long form can still supply the value.
  std::string Value = Reader.GetArg(Short);
  return Value.empty() ? Reader.GetArg(Long) : Value;
}

}  // namespace

int RunCorvCLI(const std::vector<std::string>& Params, std::ostream& Out, std::istream& In) {
  TMyCommandLineReader Reader(Params);
  Reader.SetTrimAll(true);
  // IsArg looks at every parameter, so "-h" brings up the help even where it stands as another
  // option's value.
  if (Params.empty() || Reader.IsArg("h") || Reader.IsArg("help")) {
    Reader.ShowHelp(Out);
    return 0;
  }

  TCLIRun Run(Reader, Out, In);
  Run.AdminName = ValueOf(Reader, "a", "adminname");
  if (Run.AdminName.empty()) {
    Run.ShowError(msg::AdminNameRequired);
    return Run.ExitCode();
  }
  // Read before the command runs, so with "-" the administrator's password is the first line taken
  // from standard input. Each further source is tried only while the password is still empty.
  Run.AdminPassword = Run.PasswordValue(Reader.GetArg("p"));
  if (Run.AdminPassword.empty()) Run.AdminPassword = Run.PasswordValue(Reader.GetArg("password"));
  if (Run.AdminPassword.empty()) Run.AdminPassword = TCLIRun::EnvironmentPassword(AdminPasswordEnv).value_or("");
  if (Run.AdminPassword.empty()) {
    Run.ShowError(msg::PasswordRequired);
    return Run.ExitCode();
  }
  // "*" stands for an empty password. It is cleared only after the check above, which would
  // otherwise report the password as missing.
  if (Run.AdminPassword == "*") Run.AdminPassword.clear();
  Run.Command = platform::LowerCaseASCII(ValueOf(Reader, "c", "command"));
  if (Run.Command.empty()) {
    Run.ShowError(msg::CommandRequired);
    return Run.ExitCode();
  }
  const TCommand* Command = IsKnownCommand(Run.Command);
  if (Command == nullptr) {
    Run.ShowError(msg::UnknownCommand, Run.Command);
    return Run.ExitCode();
  }

  try {
    Command->Run(Run);
  } catch (const std::exception& E) {
    core::CoreLog(0, UnexpectedFailureCode, "CorvCLI: " + Run.Command + " failed: " + E.what());
    const std::string Value = Command->FailureOption != nullptr ? Reader.GetArg(Command->FailureOption) : "";
    Run.ShowError(Command->FailureMessage, Value);
  }
  return Run.ExitCode();
}

void HidePasswordArguments(int argc, char** argv) {
  static constexpr const char* PasswordOptions[] = {"p", "password", "userpwd", "pkpass", "smtppass"};
  for (int I = 1; I + 1 < argc; ++I) {
    const std::string_view Param(argv[I]);
    if (Param.empty() || (Param[0] != '-' && Param[0] != '/')) continue;
    for (const char* Option : PasswordOptions) {
      if (platform::SameTextASCII(Param.substr(1), Option)) {
        // The wipe covers just the string's own length, so neighbouring arguments stay intact. The
        // emptied argument is then skipped by the test for an empty Param.
        std::memset(argv[I + 1], 0, std::strlen(argv[I + 1]));
        break;
      }
    }
  }
}

}  // namespace corvane::cli
