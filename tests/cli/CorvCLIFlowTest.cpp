// The program's flow as a real process: help, the numbered messages and exit codes, the
// administrator login, where passwords come from, and that they stay off the process list and
// the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/cli/CLITestSupport.h"

namespace corvane::cli {
namespace {

class CorvCLIFlowTest : public TCLITest {};

TEST_F(CorvCLIFlowTest, HelpScreen) {
  const std::string Expected = ssh::test::FixtureText("help.txt");
  for (const std::vector<std::string>& Given : std::vector<std::vector<std::string>>{
           {}, {"-h"}, {"-HELP"}, {"-a", "root", "-p", "s3cret", "-c", "deleteuser", "-username", "root", "-h"}}) {
    SCOPED_TRACE(testing::PrintToString(Given));
    const test::TChildResult Result = RunRaw(Given);
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Err, "");
    ASSERT_TRUE(Result.Out.starts_with(Expected));
    // Then where passwords may come from instead, framed by the separator.
    const std::string Rest = Result.Out.substr(Expected.size());
    for (const char* Name : {"CORVCLI_PASSWORD", "CORVCLI_USERPWD", "CORVCLI_PKPASS", "CORVCLI_SMTPPASS", "\"-\""}) {
      EXPECT_NE(Rest.find(Name), std::string::npos) << Name;
    }
    EXPECT_TRUE(Rest.ends_with(std::string(79, '-') + "\n"));
  }
  // The help touched nothing: root is still there.
  EXPECT_NE(Load("root"), nullptr);
}

// Every message and exit code, each from a command line that leads to it. "locked" is an
// account whose every save the database refuses.
TEST_F(CorvCLIFlowTest, EveryMessageAndExitCode) {
  AddAccount("bob", "pw", false);
  const std::string Home = Folder("home");
  ASSERT_EQ(Run({"-c", "addvdir", "-username", "bob", "-virtualdir", "Docs", "-actualdir", Home}).ExitCode, 0);
  const std::string Locked = AddAccount("locked", "", false);
  Database.DBObj.Prepare("INSERT INTO VFOLDERS (CFOLDERID, CUSERID, VCVIRTUALDIR, VCACTUALDIR) VALUES ('f', ?, 'Docs', ?)")
      .Bind(Locked, Home)
      .Execute();
  Database.DBObj.Prepare("INSERT INTO PUBKEYS (CKEYID, CUSERID, VCKEYNAME, TXPUBKEY) VALUES ('k', ?, 'laptop', '')")
      .Bind(Locked)
      .Execute();
  Database.DBObj.Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON USERS WHEN NEW.VCUSERNAME='locked' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  const std::string BadKey = Temp.Write("bad.pub", "not a key\n");
  const std::string KeyFile = Temp.File("new.rsa");

  const struct {
    std::vector<std::string> Params;
    std::string Message;
    int ExitCode;
  } Cases[] = {
      {{"-c", "adduser", "-username", "amy"}, "002 Error: the -a or -adminname parameter is required", 2},
      {{"-a", " ", "-p", "s3cret"}, "002 Error: the -a or -adminname parameter is required", 2},
      {{"/a", "root", "-p", "s3cret", "-c", "adduser"}, "002 Error: the -a or -adminname parameter is required", 2},
      {{"-a", "root"}, "003 Error: the -p or -password parameter is required", 3},
      {{"-a", "root", "-p", " "}, "003 Error: the -p or -password parameter is required", 3},
      {{"-a", "root", "-p", "s3cret"}, "004 Error: the -c or -command parameter is required", 4},
      {{"-a", "root", "-p", "s3cret", "-c", "FrobNicate"}, "005 Error: unknown command \"frobnicate\"", 5},
      {{"-a", "root", "-p", "s3cret", "-c"}, "004 Error: the -c or -command parameter is required", 4},
      {{"-a", "root", "-p", "wrong", "-c", "deleteuser", "-username", "bob"},
       "001 Error: wrong admin username or password", 1},
      {{"-a", "bob", "-p", "pw", "-c", "deleteuser", "-username", "bob"},
       "001 Error: wrong admin username or password", 1},
  };
  const struct {
    std::vector<std::string> Params;
    std::string Message;
    int ExitCode;
  } AdminCases[] = {
      {{"-c", "adduser"}, "006 Error: the -username parameter is required", 6},
      {{"-c", "adduser", "-username", "amy"}, "007 Error: the -homedir parameter is required", 7},
      {{"-c", "adduser", "-username", "amy", "-homedir", Temp.File("missing")},
       "007 Error: the -homedir parameter is required", 7},
      {{"-c", "adduser", "-username", "bob", "-homedir", Home}, "008 Cannot add user: bob", 8},
      {{"-c", "edituser", "-username", "nobody"}, "009 Cannot edit user: nobody", 9},
      {{"-c", "edituser", "-username", "locked"}, "009 Cannot edit user: locked", 9},
      {{"-c", "addvdir", "-username", "nobody", "-actualdir", Home}, "009 Cannot edit user: nobody", 9},
      {{"-c", "deleteuser", "-username", "nobody"}, "010 Cannot delete user: nobody", 10},
      {{"-c", "deleteuser", "-username", "{0}"}, "010 Cannot delete user: {0}", 10},
      {{"-c", "editvdir", "-username", "bob"}, "011 Error: the -virtualdir parameter is required", 11},
      {{"-c", "deletevdir", "-username", "bob"}, "011 Error: the -virtualdir parameter is required", 11},
      {{"-c", "addvdir", "-username", "bob", "-virtualdir", "x"}, "012 Error: the -actualdir parameter is required", 12},
      {{"-c", "editvdir", "-username", "bob", "-virtualdir", "Docs"},
       "012 Error: the -actualdir parameter is required", 12},
      {{"-c", "addvdir", "-username", "locked", "-virtualdir", "x", "-actualdir", Home},
       "013 Cannot add virtual folder: x", 13},
      {{"-c", "editvdir", "-username", "bob", "-virtualdir", "Nope", "-actualdir", Home},
       "014 Cannot edit virtual folder: Nope", 14},
      {{"-c", "editvdir", "-username", "locked", "-virtualdir", "docs", "-actualdir", Home},
       "014 Cannot edit virtual folder: docs", 14},
      {{"-c", "deletevdir", "-username", "bob", "-virtualdir", "Nope"}, "015 Cannot delete virtual folder: Nope", 15},
      {{"-c", "deletevdir", "-username", "locked", "-virtualdir", "Docs"}, "015 Cannot delete virtual folder: Docs", 15},
      {{"-c", "addpk", "-username", "bob"}, "016 Error: the -pkname parameter is required", 16},
      {{"-c", "importpk", "-username", "bob"}, "016 Error: the -pkname parameter is required", 16},
      {{"-c", "deletepk", "-username", "bob"}, "016 Error: the -pkname parameter is required", 16},
      {{"-c", "addpk", "-username", "bob", "-pkname", "k"}, "017 Error: the -pksaveto parameter is required", 17},
      {{"-c", "addpk", "-username", "bob", "-pkname", "k", "-pksaveto", KeyFile, "-pkbits", "3072"},
       "018 Error: Parameter -pkbits can only be 1024, 2048 or 4096", 18},
      {{"-c", "addpk", "-username", "bob", "-pkname", "k", "-pksaveto", KeyFile, "-pkbits", "512"},
       "018 Error: Parameter -pkbits can only be 1024, 2048 or 4096", 18},
      {{"-c", "importpk", "-username", "bob", "-pkname", "k"}, "019 Error: Parameter -pkkeyfile is required", 19},
      {{"-c", "importpk", "-username", "bob", "-pkname", "k", "-pkkeyfile", BadKey}, "020 Cannot add key-pair: k", 20},
      {{"-c", "importpk", "-username", "bob", "-pkname", "k", "-pkkeyfile", Temp.File("none")},
       "020 Cannot add key-pair: k", 20},
      {{"-c", "addpk", "-username", "bob", "-pkname", "k", "-pksaveto", Temp.File("no/such/folder/k.rsa")},
       "020 Cannot add key-pair: k", 20},
      {{"-c", "addpk", "-username", "locked", "-pkname", "k2", "-pksaveto", KeyFile},
       "020 Cannot add key-pair: k2", 20},
      {{"-c", "deletepk", "-username", "bob", "-pkname", "laptop"}, "021 Cannot delete key-pair: laptop", 21},
      {{"-c", "deletepk", "-username", "locked", "-pkname", "LAPTOP"}, "021 Cannot delete key-pair: LAPTOP", 21},
      {{"-c", "alterconf", "-bindtoport", "70000"}, "022 Cannot alter configuration", 22},
  };
  const auto Check = [&](const std::vector<std::string>& Given, const std::string& Message, int ExitCode) {
    SCOPED_TRACE(testing::PrintToString(Given));
    const test::TChildResult Result = RunRaw(Given);
    EXPECT_FALSE(Result.TimedOut);
    EXPECT_EQ(Result.Out, ErrorOutput(Message));
    EXPECT_EQ(Result.ExitCode, ExitCode);
  };
  for (const auto& Case : Cases) Check(Case.Params, Case.Message, Case.ExitCode);
  for (const auto& Case : AdminCases) {
    std::vector<std::string> Given{"-a", "root", "-p", "s3cret"};
    Given.insert(Given.end(), Case.Params.begin(), Case.Params.end());
    Check(Given, Case.Message, Case.ExitCode);
  }

  // The refusals changed nothing.
  const auto Bob = Load("bob");
  ASSERT_NE(Bob, nullptr);
  EXPECT_EQ(Bob->VirtualFolders().Count(), 1);
  EXPECT_EQ(Bob->PubKeys().Count(), 0);
  EXPECT_EQ(Load("locked")->VirtualFolders().Count(), 1);
  EXPECT_EQ(Load("amy"), nullptr);
}

TEST_F(CorvCLIFlowTest, ShortFormsFirstAndCommandInAnyCase) {
  AddAccount("bob", "pw", false);
  const test::TChildResult Result =
      RunRaw({"-a", " ", "-adminname", "root", "-p", "", "-password", "s3cret", "-C", "DeleteUser", "-username", "bob"});
  EXPECT_EQ(Result.Out, "000 User Deleted\n");
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Load("bob"), nullptr);
  // "-a" directly followed by "-p": "-p" is the name, and still an option of its own.
  EXPECT_EQ(RunRaw({"-a", "-p", "s3cret", "-c", "deleteuser", "-username", "x"}).Out,
            ErrorOutput("001 Error: wrong admin username or password"));
}

TEST_F(CorvCLIFlowTest, LoginRefusals) {
  AddAccount("bob", "pw", false);
  const std::string Disabled = AddAccount("old", "pw", true);
  Database.DBObj.Prepare("UPDATE USERS SET IACCOUNTSTATUS=1 WHERE CUSERID=?").Bind(Disabled).Execute();
  const std::string Refused = ErrorOutput("001 Error: wrong admin username or password");
  for (const auto& [Name, Password] : std::vector<std::pair<std::string, std::string>>{
           {"root", "S3cret"}, {"nobody", "s3cret"}, {"bob", "pw"}, {"old", "pw"}, {"root", "*"}}) {
    SCOPED_TRACE(Name + " / " + Password);
    const test::TChildResult Result = RunRaw({"-a", Name, "-p", Password, "-c", "deleteuser", "-username", "bob"});
    EXPECT_EQ(Result.Out, Refused);
    EXPECT_EQ(Result.ExitCode, 1);
  }
  EXPECT_NE(Load("bob"), nullptr);

  // A damaged database file, and none at all (which the run does not create). Closed first, so
  // its write-ahead log goes with it rather than stand in for the damaged file.
  Database.DBObj.Close();
  const std::string File = DatabaseFile();
  std::filesystem::rename(File, File + ".saved");
  ssh::test::WriteFile(File, std::string("this is not a database"));
  EXPECT_EQ(Run({"-c", "deleteuser", "-username", "bob"}).Out, Refused);
  std::filesystem::remove(File);
  const test::TChildResult Missing = Run({"-c", "alterconf"});
  EXPECT_EQ(Missing.Out, Refused);
  EXPECT_EQ(Missing.ExitCode, 1);
  EXPECT_EQ(Missing.Err, "");
  EXPECT_FALSE(std::filesystem::exists(File));
}

// A first start leaves the administrator "admin" without a password: the only command it may
// run is the one that gives itself one.
TEST_F(CorvCLIFlowTest, FirstStartAdministratorMustSetItsPassword) {
  Database.DBObj.Execute("DELETE FROM MAINCFG; DELETE FROM USERS; DELETE FROM STATS");
  Database.CheckConf();
  AddAccount("bob", "pw", false);
  const std::string Refused = ErrorOutput("001 Error: wrong admin username or password");
  const std::string Home = Folder("home");
  for (const std::vector<std::string>& Given : std::vector<std::vector<std::string>>{
           {"-c", "adduser", "-username", "amy", "-homedir", Home},
           {"-c", "edituser", "-username", "admin"},
           {"-c", "edituser", "-username", "admin", "-userpwd", " "},
           {"-c", "edituser", "-username", "bob", "-userpwd", "taken"},
           {"-c", "edituser", "-username", "nobody", "-userpwd", "new"},
           {"-c", "alterconf", "-banner", "x"}}) {
    std::vector<std::string> Params{"-a", "admin", "-p", "*"};
    Params.insert(Params.end(), Given.begin(), Given.end());
    SCOPED_TRACE(testing::PrintToString(Params));
    EXPECT_EQ(RunRaw(Params).Out, Refused);
  }
  EXPECT_TRUE(Load("bob")->PasswordValid("pw"));
  EXPECT_TRUE(Load("admin")->Password().empty());

  EXPECT_EQ(RunRaw({"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", "n3w"}).Out,
            "000 User Modified\n");
  EXPECT_TRUE(Load("admin")->PasswordValid("n3w"));
  EXPECT_EQ(RunRaw({"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", "again"}).Out,
            Refused);
  EXPECT_EQ(RunRaw({"-a", "admin", "-p", "n3w", "-c", "adduser", "-username", "amy", "-homedir", Home}).Out,
            "000 User Added\n");
}

TEST_F(CorvCLIFlowTest, PasswordsOffTheCommandLine) {
  const std::string Home = Folder("home");
  // Standard input: the administrator's password first, then the user's.
  test::TChildOptions Piped;
  Piped.Input = "s3cret\n  user pass \n";
  EXPECT_EQ(RunRaw({"-a", "root", "-p", "-", "-c", "adduser", "-username", "amy", "-homedir", Home, "-userpwd", "-"},
                   Piped)
                .Out,
            "000 User Added\n");
  EXPECT_TRUE(Load("amy")->PasswordValid("user pass"));

  test::TChildOptions FromEnvironment;
  FromEnvironment.Environment = {{"CORVCLI_PASSWORD", "s3cret"}, {"CORVCLI_USERPWD", "env pass"}};
  EXPECT_EQ(RunRaw({"-a", "root", "-c", "edituser", "-username", "amy"}, FromEnvironment).Out, "000 User Modified\n");
  EXPECT_TRUE(Load("amy")->PasswordValid("env pass"));
  // The command line wins over the environment.
  EXPECT_EQ(RunRaw({"-a", "root", "-p", "wrong", "-c", "edituser", "-username", "amy"}, FromEnvironment).ExitCode, 1);

  test::TChildOptions NoInput;
  EXPECT_EQ(RunRaw({"-a", "root", "-p", "-", "-c", "edituser", "-username", "amy"}, NoInput).Out,
            ErrorOutput("003 Error: the -p or -password parameter is required"));
}

// What can be read from Fd within Wait, without blocking.
std::string Drain(int Fd, std::chrono::milliseconds Wait) {
  std::string Text;
  pollfd Ready{Fd, POLLIN, 0};
  char Buffer[512];
  while (::poll(&Ready, 1, static_cast<int>(Wait.count())) == 1 && (Ready.revents & POLLIN) != 0) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof(Buffer));
    if (Got <= 0) break;
    Text.append(Buffer, static_cast<size_t>(Got));
  }
  return Text;
}

// The administrator types the password on a terminal while the new user password stands on the
// command line: the terminal shows nothing of what is typed, and the process list no longer
// shows the password once the program has read its parameters.
TEST_F(CorvCLIFlowTest, PasswordsLeaveTheProcessListAndAreNotEchoed) {
  using namespace std::chrono_literals;
  int Master = -1, Slave = -1;
  ASSERT_EQ(::openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
  int Output[2];
  ASSERT_EQ(::pipe2(Output, O_CLOEXEC), 0);
  std::vector<std::string> Args = {CORVANE_CLI_PROGRAM, "-a",        "root",     "-p",       "-",
                                   "-c",                "edituser",  "-username", "root",    "-USERPWD",
                                   "n3w-secret"};
  std::vector<char*> Argv;
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    ::setsid();
    ::dup2(Slave, STDIN_FILENO);
    ::dup2(Output[1], STDOUT_FILENO);
    ::dup2(Output[1], STDERR_FILENO);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  ::close(Slave);
  ::close(Output[1]);
  // The program reads its password with the terminal's echo off.
  termios Mode{};
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (::tcgetattr(Master, &Mode) == 0 && (Mode.c_lflag & ECHO) != 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Mode.c_lflag & ECHO, 0u);
  std::ifstream CommandLine("/proc/" + std::to_string(Child) + "/cmdline", std::ios::binary);
  const std::string Shown{std::istreambuf_iterator<char>(CommandLine), std::istreambuf_iterator<char>()};
  EXPECT_NE(Shown.find("-USERPWD"), std::string::npos);
  EXPECT_EQ(Shown.find("n3w-secret"), std::string::npos);

  ASSERT_EQ(::write(Master, "s3cret\n", 7), 7);
  int Status = -1;
  while (::waitpid(Child, &Status, WNOHANG) == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(5ms);
  if (!WIFEXITED(Status)) {
    ::kill(Child, SIGKILL);
    ::waitpid(Child, &Status, 0);
  }
  EXPECT_EQ(Drain(Output[0], 1000ms), "000 User Modified\n");
  EXPECT_EQ(Drain(Master, 100ms).find("s3cret"), std::string::npos);
  ::close(Output[0]);
  ::close(Master);
  EXPECT_TRUE(Load("root")->PasswordValid("n3w-secret"));
}

}  // namespace
}  // namespace corvane::cli
