// CorvaneSvc serving logins and SFTP sessions while CorvCLI, the console's data layer and a plain
// SQLite reader work on the same data folder, round after round. Whatever they do, the
// configuration database stays sound, the server never writes to a write-ahead log or shared
// memory that another program deleted, every change a tool made is in force at the next
// connection, and every failed login is recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "console/RTMDBObjCli.h"
#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/server/ParamikoLogins.h"
#include "tests/server/QuickStartAccount.h"
#include "tests/server/RunningService.h"
#include "tests/support/ChildProcess.h"

namespace corvane::console::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corvane::test::RunChild;
using corvane::test::TChildResult;
using server::test::AllPassed;
using server::test::DriveLogins;
using server::test::RunCLIAsAdmin;

constexpr int Rounds = 8;
constexpr char CarolPassword[] = "carol-pw";

constexpr char Reader[] = R"(
import sys, sqlite3
c = sqlite3.connect(sys.argv[1], timeout=10)
print(c.execute(sys.argv[2]).fetchone()[0])
c.close()
)";

class SharedDataFolderInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "paramiko not installed";
  }

  // What a plain SQLite reader (another program) finds; its connection closes right after.
  std::string Read(const std::string& SQL) const {
    const TChildResult Run =
        RunChild("/usr/bin/python3", {"-c", Reader, DatabaseFile(), SQL}, {.Environment = {}, .Input = "", .Limit = 30s});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    return Run.Out.substr(0, Run.Out.find('\n'));
  }

  void CLI(const std::vector<std::string>& Args) {
    const TChildResult Run = RunCLIAsAdmin(Args);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  }

  void AddAccount(const std::string& Name, const std::string& Password) {
    const std::string Home = Temp.File(Name);
    fs::create_directories(Home);
    const TChildResult Run = server::test::AddPasswordAccount(Name, Home, Password);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  }

  // What the console does on a user dialog's save, on a settings Save and on the Monitor page.
  void ConsoleWork(int Round) {
    core::TCVDBObj Console(DatabaseFile());
    core::TCorvaneUser Bob;
    ASSERT_TRUE(Console.LoadUserFromDB("bob", Bob));
    Bob.SetDescription("saved by the console in round " + std::to_string(Round));
    ASSERT_TRUE(Console.UpdateUserInDB(Bob));
    core::TMainConf Conf;
    Console.ReadConf(Conf);
    Conf.VedBanner = "Corvane " + std::to_string(Round);
    Console.WriteConf(Conf, "");
    platform::TDateTime First = 0;
    double Up = 0, Down = 0;
    int64_t Sessions = 0;
    EXPECT_TRUE(Console.GetStats(First, Up, Down, Sessions));
    TRTMDBObjCli Monitor;
    EXPECT_TRUE(Monitor.GetStats(First, Up, Down, Sessions));
  }

  // The database files that the process holds although another program deleted them.
  static std::vector<std::string> DeletedDatabaseFiles(pid_t Pid) {
    std::vector<std::string> Found;
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
      const std::string Target = fs::read_symlink(Entry.path(), Error).string();
      if (Target.find(".sqlite") != std::string::npos && Target.ends_with(" (deleted)")) Found.push_back(Target);
    }
    return Found;
  }
};

TEST_F(SharedDataFolderInterop, ServerAndToolsShareTheDatabaseSafely) {
  const std::unique_ptr<server::test::TRunningService> Service = server::test::StartOnUnusedPort();
  const int32_t Port = Service->Port();
  ASSERT_GT(Port, 0) << Service->Output;
  const TChildResult Admin = server::test::SetAdminPassword();
  ASSERT_EQ(Admin.ExitCode, 0) << Admin.Out;
  // Failures never tarpit the test's address and stay recorded through the whole run.
  CLI({"-c", "alterconf", "-tarpiterr", "100000", "-tarpitwin", "100000"});
  AddAccount("carol", CarolPassword);
  AddAccount("bob", "bob-0");

  int Failures = 0;
  for (int Round = 1; Round <= Rounds; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    const std::string Carol = std::string(":carol:") + CarolPassword;
    const std::vector<std::string> Load = {"ok" + Carol, "no:carol:wrong-" + std::to_string(Round), "ok" + Carol,
                                           "no:carol:" + std::string(CarolPassword) + "x"};
    auto Clients = std::async(std::launch::async, [&] { return DriveLogins(Port, Load); });
    CLI({"-c", "edituser", "-username", "bob", "-userpwd", "bob-" + std::to_string(Round), "-allowpwd"});
    EXPECT_EQ(Read("SELECT COUNT(*) FROM USERS WHERE VCUSERNAME='bob'"), "1");
    AddAccount("extra" + std::to_string(Round), "extra-pw");
    ConsoleWork(Round);
    CLI({"-c", "alterconf", "-sesstimeout", std::to_string(300 + Round)});
    EXPECT_EQ(Read("SELECT COUNT(*) FROM USERS WHERE VCUSERNAME LIKE 'extra%'"), std::to_string(Round));
    const TChildResult Served = Clients.get();
    EXPECT_EQ(Served.Out, AllPassed(Load)) << Served.Err;
    Failures += 2;

    // The new password logs in at the next connection, the old one no longer does.
    const std::vector<std::string> Changed = {"ok:bob:bob-" + std::to_string(Round),
                                              "no:bob:bob-" + std::to_string(Round - 1)};
    const TChildResult Bob = DriveLogins(Port, Changed);
    EXPECT_EQ(Bob.Out, AllPassed(Changed)) << Bob.Err;
    Failures += 1;
    ASSERT_EQ(DeletedDatabaseFiles(Service->Pid()), std::vector<std::string>{});
  }

  CLI({"-c", "alterconf", "-maxconn", "1"});
  const std::vector<std::string> Limited = {"limit" + std::string(":carol:") + CarolPassword};
  const TChildResult Limit = DriveLogins(Port, Limited);
  EXPECT_EQ(Limit.Out, AllPassed(Limited)) << Limit.Err;
  EXPECT_EQ(DeletedDatabaseFiles(Service->Pid()), std::vector<std::string>{});

  ASSERT_EQ(::kill(Service->Pid(), SIGTERM), 0);
  EXPECT_EQ(Service->WaitForExit(), 0) << Service->Output;
  EXPECT_EQ(Read("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PRETARPIT WHERE CIPADDR='127.0.0.1'"), std::to_string(Failures));
  // Six connections a round and at least two for the limit, each counted.
  EXPECT_GE(std::stoi(Read("SELECT ITOTSESSIONS FROM STATS")), 6 * Rounds + 2);
  EXPECT_EQ(Read("SELECT TXDESCRIPTION FROM USERS WHERE VCUSERNAME='bob'"),
            "saved by the console in round " + std::to_string(Rounds));
}

}  // namespace
}  // namespace corvane::console::test
