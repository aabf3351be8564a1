/*
 * Turns the result of a run into output and an exit code, and fetches passwords from the command
 * line, standard input or the environment. Both forms of ShowError end in the one that prints the
 * message and hint and derives the exit code from the message's leading digits. PasswordArg hands
 * a given option to PasswordValue and an absent one to EnvironmentPassword.
 */
#include "cli/CLIRun.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>

#include "core/CVDBObject.h"
#include "platform/Text.h"

namespace corvane::cli {

namespace {

constexpr char HintLine[] = "    Type \"CorvCLI -h\" or \"CorvCLI -help\" for help";
constexpr int UnnumberedMessage = 999;

// While it lives, a terminal on standard input does not show what is typed (a password).
class TEchoOff {
public:
  explicit TEchoOff(bool StandardInput) {
    // When input is not a terminal, tcgetattr fails, FActive stays false and the destructor
    // restores nothing.
    if (!StandardInput || ::tcgetattr(STDIN_FILENO, &FSaved) != 0) return;
    termios Quiet = FSaved;
    Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    FActive = ::tcsetattr(STDIN_FILENO, TCSANOW, &Quiet) == 0;
  }
  ~TEchoOff() {
    if (FActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &FSaved);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

private:
  termios FSaved{};
  bool FActive = false;
};

// "005 Error" gives 5. A text shorter than three characters, or "1a3", where parsing stops at the
// "a", gives UnnumberedMessage.
int MessageNumber(std::string_view Message) {
  int Number = 0;
  const std::string_view Digits = Message.substr(0, 3);
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Number);
  return Digits.size() == 3 && Error == std::errc() && End == Digits.data() + 3 ? Number : UnnumberedMessage;
}

}  // namespace

void TCLIRun::ShowSuccess(std::string_view Line) { FOut << Line << std::endl; }

void TCLIRun::ShowError(std::string_view Message) {
  FOut << Message << std::endl;
  FOut << HintLine << std::endl;
  FExitCode = MessageNumber(Message);
}

void TCLIRun::ShowError(const char* Message, const std::string& Value) {
  const std::string_view Text(Message);
  const size_t At = Text.find("%s");
  if (At == std::string_view::npos) return ShowError(Text);
  ShowError(std::string(Text.substr(0, At)) + Value + std::string(Text.substr(At + 2)));
}

std::optional<std::string> TCLIRun::PasswordArg(std::string_view Option, const char* EnvName) {
  // A given option wins even when its value is empty; the environment is asked only when the
  // option is absent.
  if (Reader.IsArg(Option)) return PasswordValue(Reader.GetArg(Option));
  return EnvironmentPassword(EnvName);
}

std::optional<std::string> TCLIRun::EnvironmentPassword(const char* EnvName) {
  const char* Value = std::getenv(EnvName);
  if (Value == nullptr || *Value == '\0') return std::nullopt;
  return std::string(platform::TrimControls(Value));
}

std::string TCLIRun::PasswordValue(std::string Value) {
  if (Value != "-") return Value;
  std::string Line;
  {
    // The echo is touched only when FIn really is std::cin, not another stream passed in. The
    // inner block ends its lifetime, so the terminal is restored as soon as the line is read.
    const TEchoOff Quiet(&FIn == &std::cin);
    // At end of input Line stays empty, and the password is then empty as well.
    std::getline(FIn, Line);
  }
  // Trimmed as a value on the command line is, so both ways give the same password.
  return std::string(platform::TrimControls(Line));
}

int32_t TCLIRun::Login(core::TCVDBObj* Database, std::string& AdminID) const {
  return Database != nullptr ? Database->AdminLogin(AdminName, AdminPassword, AdminID) : 0;
}

}  // namespace corvane::cli
