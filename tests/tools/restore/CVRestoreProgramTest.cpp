// The CVRestore program itself, with the service-control stand-in as the server.
#include "tests/core/ServiceTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/restore/RestoreTestSupport.h"

namespace corvane::restore {
namespace {

class CVRestoreProgramTest : public TBackupFolderTest {
protected:
  test::TChildResult Run(const std::vector<std::string>& Params) {
    test::TChildOptions Options;
    // Qt's offscreen platform lets the program run without a display.
    Options.Environment["QT_QPA_PLATFORM"] = "offscreen";
    return test::RunChild(CVRESTORE_PROGRAM, Params, Options);
  }

  core::TServiceStandIn StandIn{Temp, Env, CORVANE_SERVICE_STANDIN};
};

TEST_F(CVRestoreProgramTest, WithoutExactlyOneParameterEndsAtOnceLeavingTheServiceAlone) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(core::PidFileServiceStart(core::ServicePidFile(), core::ServiceProgramName, 10s));
  const pid_t Server = core::ServicePidFileOwner(core::ServicePidFile());
  for (const std::vector<std::string>& Params : {std::vector<std::string>{}, {"a.cbak", "b.cbak"}}) {
    const test::TChildResult Result = Run(Params);
    EXPECT_FALSE(Result.TimedOut);
    EXPECT_EQ(Result.ExitCode, 0);
  }
  // The exit code is 0 even for a wrong parameter count, so the unchanged process id and the
  // single start line are what show that the service was left alone.
  EXPECT_EQ(core::ServicePidFileOwner(core::ServicePidFile()), Server);
  EXPECT_EQ(StandIn.Log(), std::vector<std::string>{core::StartLine(Server)});
}

// The round trip: the running service is stopped, the database and scripts come back, the
// service runs again, and the program ends by itself.
TEST_F(CVRestoreProgramTest, RestoresWhileTheServiceIsStoppedAndStartsItAgain) {
  using namespace std::chrono_literals;
  MakeBackup(true);
  {
    // The inner scope closes this connection before the program runs. Emptying the scripts here
    // means the 2 handlers counted later can only come from the backup.
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.SetAllScripts(std::string(core::GlobalID), {}));
  }
  WriteText(OutsideScript(), "outside v2");
  ASSERT_TRUE(core::PidFileServiceStart(core::ServicePidFile(), core::ServiceProgramName, 10s));
  // Read the id now: after the restore the pid file names the new process, and the log check needs
  // both.
  const pid_t Before = core::ServicePidFileOwner(core::ServicePidFile());

  const test::TChildResult Result = Run({Archive()});
  EXPECT_FALSE(Result.TimedOut);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Handlers(), 2);
  EXPECT_EQ(ReadText(OutsideScript()), "outside v1");
  EXPECT_TRUE(std::filesystem::exists(Archive()));
  const pid_t After = core::ServicePidFileOwner(core::ServicePidFile());
  EXPECT_GT(After, 0);
  EXPECT_EQ(StandIn.Log(), (std::vector<std::string>{core::StartLine(Before), core::StopLine(Before),
                                                     core::StartLine(After)}));
}

}  // namespace
}  // namespace corvane::restore
