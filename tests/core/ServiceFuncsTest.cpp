#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/ServiceFuncs.h"
#include "platform/Exceptions.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/ServiceTestSupport.h"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class ServiceFuncsTest : public TDataFolderTest {
protected:
  ServiceFuncsTest() { std::filesystem::create_directories(DataFolder()); }

  std::string PidFile() const { return ServicePidFile(); }

  // Goes before the Temp and Env of the base class. Its destructor looks up the pid file's owner
  // and kills it, so the folder and the environment must still be in place then.
  TServiceStandIn StandIn{Temp, Env, CORVANE_SERVICE_STANDIN};
};

TEST_F(ServiceFuncsTest, NamesOfTheService) {
  EXPECT_EQ(PidFile(), DataFolder() + "CorvaneSvc.pid");
  EXPECT_EQ(ServiceUnitName(CorvaneServiceName), "corvane.service");
}

// The pid file's lock, not its text, says whether the server runs: a file left behind names
// a live process (this test's own) that must not be signalled.
TEST_F(ServiceFuncsTest, LeftoverPidFileMeansStopped) {
  std::ofstream(PidFile()) << ::getpid() << "\n";
  EXPECT_EQ(ServicePidFileOwner(PidFile()), 0);
  EXPECT_TRUE(PidFileServiceStop(PidFile(), 2s));
  // A pid file that does not exist counts as stopped as well.
  EXPECT_TRUE(PidFileServiceStop(DataFolder() + "missing.pid", 2s));
}

TEST_F(ServiceFuncsTest, StartAndStopThroughThePidFile) {
  ASSERT_TRUE(PidFileServiceStart(PidFile(), ServiceProgramName, 10s));
  const pid_t Server = ServicePidFileOwner(PidFile());
  ASSERT_GT(Server, 0);
  // Exactly one start line, with the pid that holds the lock, shows that the server was started
  // once and is itself the owner.
  EXPECT_EQ(StandIn.Log(), std::vector<std::string>{StartLine(Server)});
  std::ifstream Text(PidFile());
  pid_t Written = 0;
  Text >> Written;
  EXPECT_EQ(Written, Server);
  struct stat Info;
  ASSERT_EQ(::stat(PidFile().c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);

  // Started already: nothing more is started.
  EXPECT_TRUE(PidFileServiceStart(PidFile(), ServiceProgramName, 10s));
  EXPECT_EQ(ServicePidFileOwner(PidFile()), Server);

  EXPECT_TRUE(PidFileServiceStop(PidFile(), 10s));
  EXPECT_EQ(ServicePidFileOwner(PidFile()), 0);
  EXPECT_FALSE(std::filesystem::exists(PidFile()));
  EXPECT_EQ(StandIn.Log(), (std::vector<std::string>{StartLine(Server), StopLine(Server)}));
  // Stopped already.
  EXPECT_TRUE(PidFileServiceStop(PidFile(), 10s));
}

TEST_F(ServiceFuncsTest, ChoosesThePidFileWithoutAUnit) {
  if (SystemdManagesService()) GTEST_SKIP() << "systemd manages corvane.service on this machine";
  // An empty machine name means this machine. The service is started as "corvane" and stopped by
  // the constant, and both names lead to the same pid file.
  ASSERT_TRUE(ServiceStart("", "corvane", 10s));
  EXPECT_GT(ServicePidFileOwner(PidFile()), 0);
  EXPECT_TRUE(ServiceStop("", CorvaneServiceName, 10s));
  // Another machine, or a service nobody knows, is never reached.
  EXPECT_FALSE(ServiceStart("elsewhere", CorvaneServiceName, 1s));
  EXPECT_FALSE(ServiceStop("elsewhere", CorvaneServiceName, 1s));
  EXPECT_FALSE(ServiceStart("", "NoSuchService", 1s));
  EXPECT_FALSE(ServiceStop("", "NoSuchService", 1s));
  EXPECT_FALSE(ServiceStart("", "", 1s));
}

// Failures end the wait as soon as they are known, not at the limit.
TEST_F(ServiceFuncsTest, StartFailuresReturnEarly) {
  const auto Started = TClock::now();
  Env.Set("CORVANE_STANDIN_MODE", "fail");
  EXPECT_FALSE(PidFileServiceStart(PidFile(), ServiceProgramName, 20s));
  EXPECT_FALSE(PidFileServiceStart(PidFile(), "NoSuchProgramAnywhere", 20s));
  // This path exists but cannot be executed, which is a different failure from a name that is not
  // found on PATH.
  EXPECT_FALSE(PidFileServiceStart(PidFile(), "/dev/null", 20s));
  // Each of the three attempts may take 20 s, so a single one waiting to its limit would break
  // this bound.
  EXPECT_LT(TClock::now() - Started, 10s);
  EXPECT_EQ(ServicePidFileOwner(PidFile()), 0);
}

TEST_F(ServiceFuncsTest, StopGivesUpAtTheLimit) {
  Env.Set("CORVANE_STANDIN_MODE", "stubborn");
  ASSERT_TRUE(PidFileServiceStart(PidFile(), ServiceProgramName, 10s));
  const auto Started = TClock::now();
  EXPECT_FALSE(PidFileServiceStop(PidFile(), 1s));
  EXPECT_LT(TClock::now() - Started, 5s);
  EXPECT_GT(ServicePidFileOwner(PidFile()), 0);
}

TEST_F(ServiceFuncsTest, PidFileIsHeldByOneProcessAndNeverThroughALink) {
  ASSERT_TRUE(PidFileServiceStart(PidFile(), ServiceProgramName, 10s));
  EXPECT_THROW(TServicePidFile{PidFile()}, platform::EBaseError);
  // The server has to be gone first, because its pid file must be removed before a link can be
  // created at the same path.
  ASSERT_TRUE(PidFileServiceStop(PidFile(), 10s));

  const std::string Victim = Temp.File("victim");
  std::ofstream(Victim) << "keep";
  std::filesystem::create_symlink(Victim, PidFile());
  EXPECT_THROW(TServicePidFile{PidFile()}, platform::EBaseError);
  EXPECT_EQ(ServicePidFileOwner(PidFile()), 0);
  std::ifstream Kept(Victim);
  std::string Text;
  Kept >> Text;
  // Following the link would have emptied or overwritten the target, so the unchanged text shows
  // that it was not written to.
  EXPECT_EQ(Text, "keep");
}

// systemd's side, against a systemctl stand-in: the requests made, and the waits on the
// unit's state.
TEST_F(ServiceFuncsTest, SystemdRequestsAndWaits) {
  const std::string Bin = Temp.File("systemd-bin");
  std::filesystem::create_directories(Bin);
  std::filesystem::create_symlink(ssh::test::FixturePath("fake-systemctl"), Bin + "/systemctl");
  Env.Set("PATH", (Bin + ":" + std::getenv("PATH")).c_str());
  const std::string State = Temp.File("unit-state");
  Env.Set("FAKE_SYSTEMCTL_STATE", State.c_str());
  const auto SetState = [&](const char* Text) { std::ofstream(State) << Text << "\n"; };

  // Each case gives the state before the call, the direction, the state the request leads to and
  // the expected result. A stop that ends in "failed" succeeds, since the unit no longer runs.
  // "activating" and "deactivating" are not final, so those waits run to the limit of 1 s and
  // return false.
  const struct {
    const char* Initial;
    bool Start;
    const char* MovesTo;
    bool Expected;
  } Cases[] = {
      {"inactive", true, "active", true},      {"active", true, "active", true},
      {"inactive", true, "failed", false},     {"inactive", true, "activating", false},
      {"active", false, "inactive", true},     {"inactive", false, "inactive", true},
      {"active", false, "failed", true},       {"active", false, "deactivating", false},
      {"active", false, "active", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Initial) + (Case.Start ? " start -> " : " stop -> ") + Case.MovesTo);
    SetState(Case.Initial);
    // Without this, the first line read below would be the request of an earlier case.
    std::filesystem::remove(State + ".calls");
    Env.Set(Case.Start ? "FAKE_SYSTEMCTL_STARTS_TO" : "FAKE_SYSTEMCTL_STOPS_TO", Case.MovesTo);
    const auto Started = TClock::now();
    const bool Result = Case.Start ? SystemdServiceStart("corvane.service", 1s) : SystemdServiceStop("corvane.service", 1s);
    EXPECT_EQ(Result, Case.Expected);
    EXPECT_LT(TClock::now() - Started, 5s);
    std::ifstream Calls(State + ".calls");
    std::string First;
    // Only the first call is compared, as it has to be the request itself; later calls are not
    // checked.
    std::getline(Calls, First);
    EXPECT_EQ(First, std::string("--no-ask-password ") + (Case.Start ? "start" : "stop") + " corvane.service");
  }
}

}  // namespace
}  // namespace corvane::core
