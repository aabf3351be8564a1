// The tarpit against guessers on real connections to CorvaneSvc: parallel connections of one
// address, guessing passwords of an account and of names without one, together get no more
// guesses than the failure threshold; and when the database refuses to record failures, the
// address is refused instead of guessing on.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/server/ParamikoLogins.h"
#include "tests/server/QuickStartAccount.h"
#include "tests/server/RunningService.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corvane::test::RunChild;
using corvane::test::TChildResult;

constexpr char Password[] = "right-pw";
constexpr int Threshold = 5;

// Ten connections at once, each guessing until the server ends it (at most six guesses), half
// for "bob", half for a name without an account.
constexpr char Guessers[] = R"(
import sys, threading, paramiko
port = int(sys.argv[1])
def guess(n):
    user = "bob" if n % 2 == 0 else "nobody%d" % n
    try:
        t = paramiko.Transport(("127.0.0.1", port))
        t.banner_timeout = t.auth_timeout = 10
        t.start_client(timeout=10)
        for i in range(6):
            try:
                t.auth_password(user, "guess-%d-%d" % (n, i))
            except paramiko.AuthenticationException:
                pass
        t.close()
    except Exception:
        pass
threads = [threading.Thread(target=guess, args=(n,)) for n in range(10)]
for t in threads: t.start()
for t in threads: t.join()
print("done")
)";

class TarpitInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "paramiko not installed";
    Service = StartOnUnusedPort();
    ASSERT_GT(Service->Port(), 0) << Service->Output;
    TChildResult Run = SetAdminPassword();
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
    fs::create_directories(Temp.File("bob"));
    Run = AddPasswordAccount("bob", Temp.File("bob"), Password);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
    Run = RunCLIAsAdmin({"-c", "alterconf", "-tarpiterr", std::to_string(Threshold), "-tarpitwin", "60", "-tarpitfor",
                         "60"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
  }

  // Stops the service (so its logs are written) and returns them.
  std::string StoppedServiceLog() {
    EXPECT_EQ(::kill(Service->Pid(), SIGTERM), 0);
    EXPECT_EQ(Service->WaitForExit(), 0) << Service->Output;
    std::string Text;
    std::error_code Error;
    for (const auto& File : fs::directory_iterator(DataFolder() + "Logs", Error))
      Text += platform::StringOf(ssh::test::ReadFile(File.path().string()));
    return Text;
  }

  int64_t RecordedFailures() {
    core::TCVDBObj Database;
    int64_t Failures = -1;
    bool Tarpitted = false;
    EXPECT_TRUE(Database.TarpitStanding("127.0.0.1", Failures, Tarpitted));
    return Failures;
  }

  std::unique_ptr<TRunningService> Service;
};

TEST_F(TarpitInterop, ParallelGuessersStopAtTheThreshold) {
  const TChildResult Guessed =
      RunChild("/usr/bin/python3", {"-c", Guessers, std::to_string(Service->Port())},
               {.Environment = {}, .Input = "", .Limit = 90s});
  ASSERT_EQ(Guessed.Out, "done\n") << Guessed.Err;
  // The address is in the tarpit: the right password no longer gets in.
  const std::vector<std::string> Right = {"no:bob:" + std::string(Password)};
  const TChildResult Late = DriveLogins(Service->Port(), Right);
  EXPECT_EQ(Late.Out, AllPassed(Right)) << Late.Err;
  StoppedServiceLog();
  // Every guess that was checked is recorded; no more were checked than the threshold allows.
  EXPECT_EQ(RecordedFailures(), Threshold);
}

TEST_F(TarpitInterop, ADatabaseThatRefusesToRecordFailuresRefusesLogins) {
  const std::vector<std::string> Before = {"ok:bob:" + std::string(Password)};
  TChildResult Run = DriveLogins(Service->Port(), Before);
  ASSERT_EQ(Run.Out, AllPassed(Before)) << Run.Err;
  {
    core::TCVDBObj Database;
    Database.DBObj.Execute(
        "CREATE TRIGGER refused BEFORE INSERT ON PRETARPIT BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  // Eight wrong passwords, then the right one, at a threshold of five.
  std::vector<std::string> Guesses(8, "no:bob:wrong");
  Guesses.push_back("no:bob:" + std::string(Password));
  Run = DriveLogins(Service->Port(), Guesses);
  EXPECT_EQ(Run.Out, AllPassed(Guesses)) << Run.Err;
  const std::string Log = StoppedServiceLog();
  EXPECT_NE(Log.find("{303} IP [127.0.0.1]: a failed authentication could not be recorded: connection dropped"),
            std::string::npos);
  EXPECT_NE(Log.find("{303} IP [127.0.0.1] is tarpitted: connection dropped"), std::string::npos);
  EXPECT_EQ(Log.find("bob has successfully authenticated via Password", Log.find("could not be recorded")),
            std::string::npos);
}

}  // namespace
}  // namespace corvane::server::test
