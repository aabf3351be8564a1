// The CorvaneSvc program as a daemon: it reports its port, holds the pid file, stops cleanly on
// SIGTERM and SIGINT with exit status 0, and fails its start with a non-zero status and a
// message when it cannot bind. Real OpenSSH tools complete key exchange with it. Killed, it
// leaves the log lines of everything it answered; not root, it refuses commands it cannot confine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/CorvaneUser.h"
#include "core/SQLite.h"
#include "core/ServiceFuncs.h"
#include "platform/Socket.h"
#include "ssh/SSHClass.h"
#include "ssh/SSHShellProcess.h"
#include "tests/server/OpenSSHSftp.h"
#include "tests/server/RunningService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

class CorvaneSvc : public TServerTest {};

TEST_F(CorvaneSvc, RunsUntilSIGTERMHoldingThePidFileAndStopsCleanly) {
  TRunningService Program;
  ASSERT_GT(Program.Pid(), 0);
  const int32_t Port = Program.Port();
  ASSERT_GT(Port, 0) << Program.Output;
  EXPECT_EQ(core::ServicePidFileOwner(core::ServicePidFile()), Program.Pid());
  TTestClient Client(Port);
  EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0) << Program.Output;
  EXPECT_TRUE(Client.WaitClosed(2s));
  EXPECT_FALSE(std::filesystem::exists(core::ServicePidFile()));
  EXPECT_TRUE(Logged("# Corvane stopped"));
}

TEST_F(CorvaneSvc, SIGINTStopsItAndThePortOptionReplacesTheStoredPort) {
  const int32_t Free = UnusedPort();
  ASSERT_GT(Free, 0);
  TRunningService Program({"--port", std::to_string(Free)});
  ASSERT_EQ(Program.Port(), Free) << Program.Output;
  ASSERT_EQ(::kill(Program.Pid(), SIGINT), 0);
  EXPECT_EQ(Program.WaitForExit(), 0) << Program.Output;
}

TEST_F(CorvaneSvc, AFailedBindEndsItWithANonZeroStatusAndTheReason) {
  platform::TSocket Holder;
  ASSERT_TRUE(Holder.Bind("127.0.0.1", 0) && Holder.Listen(1));
  TRunningService Program({"--port", std::to_string(Holder.BoundPort())});
  EXPECT_EQ(Program.WaitForExit(), 1);
  Program.WaitForOutput("\n", 1s);
  EXPECT_NE(Program.Output.find("Failed to bind server socket"), std::string::npos) << Program.Output;
  EXPECT_FALSE(std::filesystem::exists(core::ServicePidFile()));
}

TEST_F(CorvaneSvc, ASecondInstanceOnTheSameDataFolderIsRefused) {
  TRunningService First;
  ASSERT_GT(First.Port(), 0) << First.Output;
  TRunningService Second;
  EXPECT_EQ(Second.WaitForExit(), 1);
  EXPECT_EQ(::kill(First.Pid(), SIGTERM), 0);
  EXPECT_EQ(First.WaitForExit(), 0);
}

TEST_F(CorvaneSvc, BadArgumentsAreRefused) {
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"--port", "0"}, {"--port", "70000"}, {"--port", "22x"}, {"--bogus"}}) {
    const corvane::test::TChildResult Result = corvane::test::RunChild(CORVANE_SERVICE_PROGRAM, Args);
    EXPECT_EQ(Result.ExitCode, 2) << Args.back();
    EXPECT_FALSE(Result.Err.empty());
  }
}

// The OpenSSH client completes key exchange with the server, checks the stored host key against
// its known-hosts file, and is refused at authentication (no method is served yet).
TEST_F(CorvaneSvc, OpenSSHInteropCompletesKeyExchangeWithTheStoredHostKey) {
  if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP();
  TRunningService Program;
  const int32_t Port = Program.Port();
  ASSERT_GT(Port, 0) << Program.Output;

  ssh::test::TTempDir Temp;
  // host_rsa.pub is ssh-keygen's public key of host_rsa.
  ssh::test::WriteFile(Temp.File("known_hosts"),
                       "[127.0.0.1]:" + std::to_string(Port) + " " + ssh::test::FixtureText("host_rsa.pub"));
  const auto Login = RunSSHClient(Port, {}, Temp.File("known_hosts"));
  EXPECT_EQ(Login.ExitCode, 255);
  EXPECT_NE(Login.Err.find("Permission denied"), std::string::npos) << Login.Err;

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0);
}

// The lines of the service's text log files in Folder.
std::vector<std::string> TextLogLines(const std::string& Folder) {
  std::vector<std::string> Lines;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
    std::ifstream File(Entry.path());
    for (std::string Line; std::getline(File, Line);) Lines.push_back(Line);
  }
  return Lines;
}

// The rows of code Code in the service's SQLite log files in Folder.
int64_t SQLiteLogRows(const std::string& Folder, int Code) {
  int64_t Rows = 0;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
    core::TSQLiteDatabase Log;
    Log.Open(Entry.path().string());
    auto Count = Log.Prepare("SELECT COUNT(*) FROM L WHERE IDF=?");
    Count.Bind(Code);
    if (Count.Step()) Rows += Count.ColumnInt64(0);
  }
  return Rows;
}

// The audit trail outlives a crash: after kill -9, every connection the service answered has
// its line, in the text log at once and in the SQLite log, which commits at least once a second.
TEST_F(CorvaneSvc, AKilledServiceLeavesALineForEveryAnsweredRequest) {
  constexpr int Answered = 150;
  const std::string Line = "{111} Incoming connection request from [127.0.0.1]";
  SetSetting("IMAXSUBCONN", 10 * Answered);
  SetSetting("IMAXCONN", 10 * Answered);
  for (const int Destination : {0, 1}) {
    SCOPED_TRACE(Destination);
    const std::string Folder = DataFolder() + "Logs" + std::to_string(Destination) + "/";
    SetSetting("ILOGTO", Destination);
    SetSetting("VCLOGPATH", Folder);
    auto Program = StartOnUnusedPort();
    ASSERT_GT(Program->Port(), 0) << Program->Output;
    for (int I = 0; I < Answered; ++I) {
      TTestClient Client(Program->Port());
      ASSERT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u) << I;
    }
    if (Destination == 1) std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(::kill(Program->Pid(), SIGKILL), 0);
    EXPECT_FALSE(Program->WaitForExit().has_value());
    if (Destination == 0) {
      const auto Lines = TextLogLines(Folder);
      EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                              [&](const std::string& Text) { return Text.find(Line) != std::string::npos; }),
                Answered);
    } else {
      EXPECT_EQ(SQLiteLogRows(Folder, 111), Answered);
    }
  }
}

// A service that is not root cannot confine commands to the account's folders: it refuses them,
// with one log line each, rather than run them where they would reach every file its account
// can read.
TEST_F(CorvaneSvc, AServiceThatCannotConfineCommandsRefusesThemWithOneLine) {
  if (::geteuid() != 0 || !ssh::test::ToolAvailable("ssh") || !std::filesystem::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root (to start the service as nobody), setpriv and the OpenSSH client";
  const std::string Home = Temp.File("home-bob");
  std::filesystem::create_directories(Home);
  {
    core::TCVDBObj Database;
    core::TCorvaneUser Bob;
    Bob.AssignUsername("bob");
    Bob.SetPassword("secret-bob");
    Bob.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
    Bob.SetHomeDir(Home);
    Bob.SetAllowSSH(true);
    ASSERT_TRUE(Database.UpdateUserInDB(Bob));
  }
  // The data folder becomes nobody's, so the service can run as nobody.
  const ssh::TShellAccount Nobody = ssh::ResolveShellAccount("nobody");
  ::chmod(Temp.File("").c_str(), 0711);
  ASSERT_EQ(::chown(DataFolder().c_str(), Nobody.UserID, Nobody.GroupID), 0);
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(DataFolder()))
    ASSERT_EQ(::lchown(Entry.path().c_str(), Nobody.UserID, Nobody.GroupID), 0);
  const int32_t Port = UnusedPort();
  TRunningService Program({"--reuid=" + std::to_string(Nobody.UserID), "--regid=" + std::to_string(Nobody.GroupID),
                           "--clear-groups", CORVANE_SERVICE_PROGRAM, "--port", std::to_string(Port)},
                          "/usr/bin/setpriv");
  ASSERT_EQ(Program.Port(), Port) << Program.Output;

  ssh::test::TTempDir ClientHome;
  const TSftpClient Client{ClientHome.File(""), "bob", "secret-bob"};
  std::vector<std::string> Args = OpenSSHOptions(Port, Client);
  Args.insert(Args.end(), {"bob@127.0.0.1", "cat /etc/hostname"});
  const auto Command = corvane::test::RunChild("/usr/bin/ssh", Args, {.Environment = OpenSSHEnvironment(Client), .Input = "", .Limit = 20s});
  EXPECT_NE(Command.ExitCode, 0);
  EXPECT_EQ(Command.Out, "");

  ASSERT_EQ(::kill(Program.Pid(), SIGTERM), 0);
  EXPECT_EQ(Program.WaitForExit(), 0) << Program.Output;
  const auto Lines = TextLogLines(DataFolder() + "Logs/");
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                          [](const std::string& Line) {
                            return Line.find("{357} bob's command refused: the service cannot confine it") !=
                                   std::string::npos;
                          }),
            1);
}

}  // namespace
}  // namespace corvane::server::test
