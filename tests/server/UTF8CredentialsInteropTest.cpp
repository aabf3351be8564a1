// Non-ASCII user names, passwords and commands with the real programs: CorvaneSvc serving while
// CorvCLI and the console's data layer add accounts on the same data folder, OpenSSH and paramiko
// logging in with UTF-8 names and passwords (password and keyboard-interactive), the '?' form of
// such a password refused, and a command with non-ASCII text, and such text typed into a
// command, coming back as it was sent.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "ssh/SSHClass.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/server/OpenSSHSftp.h"
#include "tests/server/QuickStartAccount.h"
#include "tests/server/RunningService.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

namespace fs = std::filesystem;
using corvane::test::RunChild;
using corvane::test::TChildResult;

// "jürgen" with "пароль", set through CorvCLI; "zoë" with "日本語-€", set as the console does.
constexpr char Juergen[] = "j\xC3\xBCrgen";
constexpr char JuergenPassword[] = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
constexpr char Zoe[] = "zo\xC3\xAB";
constexpr char ZoePassword[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-\xE2\x82\xAC";
// What a conversion to Windows-1252 used to make of them, typed back.
constexpr char JuergenQuestionMarks[] = "??????";
constexpr char ZoeQuestionMarks[] = "\?\?\?-\xE2\x82\xAC";
// A command whose text is not ASCII.
constexpr char Text[] = "\xC3\xA4\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";

constexpr char ParamikoDriver[] = R"(
import sys, paramiko
port, user, password, wrong, text = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
def connect():
    t = paramiko.Transport(("127.0.0.1", port))
    t.banner_timeout = t.auth_timeout = 10
    t.start_client(timeout=10)
    return t
for method in ("password", "keyboard"):
    for given in (wrong, password):
        t = connect()
        try:
            if method == "password":
                t.auth_password(user, given)
            else:
                t.auth_interactive(user, lambda title, instructions, prompts: [user, given])
        except paramiko.AuthenticationException:
            pass
        if t.is_authenticated():
            c = t.open_session(timeout=10)
            c.settimeout(20)
            c.exec_command("printf '%s\\n' '" + text + "'")
            out = c.makefile("rb").read().decode("utf-8").strip()
            # Typed input reaches the process as sent, too.
            c = t.open_session(timeout=10)
            c.settimeout(20)
            c.exec_command("cat")
            c.sendall(text.encode("utf-8"))
            c.shutdown_write()
            typed = c.makefile("rb").read().decode("utf-8")
            print(method, "in" if given == password else "in with the wrong password", out == text, typed == text)
        else:
            print(method, "refused" if given == wrong else "refused the right password")
        t.close()
)";

class UTF8CredentialsInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    for (const char* Tool : {"ssh"})
      if (!ssh::test::ToolAvailable(Tool)) GTEST_SKIP() << Tool << " not installed";
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "paramiko not installed";
    fs::create_directories(Temp.File("home"));
    fs::create_directories(Temp.File("client"));
  }

  TChildResult RunSsh(int32_t Port, const std::string& User, const std::string& Password, const std::string& Command) {
    const TSftpClient Client{Temp.File("client"), User, Password};
    std::vector<std::string> Args = OpenSSHOptions(Port, Client);
    Args.insert(Args.end(), {"-o", "PreferredAuthentications=password", User + "@127.0.0.1", Command});
    return RunChild("/usr/bin/ssh", Args, {.Environment = OpenSSHEnvironment(Client), .Input = "", .Limit = 30s});
  }
};

TEST_F(UTF8CredentialsInterop, NonASCIINamesPasswordsAndCommandsPassUnchanged) {
  const std::unique_ptr<TRunningService> Program = StartOnUnusedPort();
  const int32_t Port = Program->Port();
  ASSERT_GT(Port, 0) << Program->Output;

  TChildResult Run = RunChild(
      CORVANE_CLI_PROGRAM,
      {"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", QuickStartAdminPassword});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  // The wrong passwords below must not tarpit the address.
  Run = RunCLIAsAdmin({"-c", "alterconf", "-tarpiterr", "100"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  Run = RunCLIAsAdmin({"-c", "adduser", "-username", Juergen, "-homedir", Temp.File("home"), "-userpwd",
                       JuergenPassword, "-allowpwd", "-allowkbd", "-allowssh", "-allowsftp"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername(Zoe);
    ASSERT_TRUE(User.SetPassword(ZoePassword));
    User.SetAuthTypes(core::AuthTypePassword | core::AuthTypeKeyboard);
    User.SetAllowSSH(true);
    User.SetHomeDir(Temp.File("home"));
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  // OpenSSH: the command's text comes back as sent; the '?' form of the password is refused.
  Run = RunSsh(Port, Juergen, JuergenPassword, std::string("printf '%s\\n' '") + Text + "'");
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_EQ(Run.Out, std::string(Text) + "\n") << Run.Err;
  Run = RunSsh(Port, Zoe, ZoePassword, "true");
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  for (const auto& [User, Wrong] : {std::pair{Juergen, JuergenQuestionMarks}, std::pair{Zoe, ZoeQuestionMarks}}) {
    Run = RunSsh(Port, User, Wrong, "true");
    EXPECT_EQ(Run.ExitCode, 255) << User;
    EXPECT_NE(Run.Err.find("Permission denied"), std::string::npos) << User << "\n" << Run.Err;
  }

  // paramiko, with both password methods.
  for (const auto& [User, Password, Wrong] :
       {std::tuple{Juergen, JuergenPassword, JuergenQuestionMarks}, std::tuple{Zoe, ZoePassword, ZoeQuestionMarks}}) {
    Run = RunChild("/usr/bin/python3", {"-c", ParamikoDriver, std::to_string(Port), User, Password, Wrong, Text},
                   {.Environment = {}, .Input = "", .Limit = 60s});
    EXPECT_EQ(Run.Out, "password refused\npassword in True True\nkeyboard refused\nkeyboard in True True\n")
        << User << "\n" << Run.Err;
  }

  ASSERT_EQ(::kill(Program->Pid(), SIGTERM), 0);
  EXPECT_EQ(Program->WaitForExit(), 0);
  // The log names the users as they are called.
  std::string Log;
  for (const auto& Entry : fs::directory_iterator(DataFolder() + "Logs"))
    Log += platform::StringOf(ssh::test::ReadFile(Entry.path().string()));
  for (const std::string User : {Juergen, Zoe}) {
    EXPECT_NE(Log.find("{125} " + User + " has successfully authenticated via Password"), std::string::npos) << User;
    EXPECT_NE(Log.find("{125} " + User + " has successfully authenticated via Keyboard"), std::string::npos) << User;
  }
}

}  // namespace
}  // namespace corvane::server::test
