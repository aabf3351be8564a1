// The restore utility with the real server as the service: a configured data folder is backed
// up while CorvaneSvc runs on it, the data is lost, and CVRestore stops the service, puts the
// backup back and starts the service again, which serves the restored account over SFTP.
#include <chrono>
#include <iostream>

#include "core/CorvaneUser.h"
#include "core/ServiceFuncs.h"
#include "tests/core/ServiceTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/tools/restore/RestoreTestSupport.h"

namespace corvane::restore {
namespace {

using namespace std::chrono_literals;

// Logs in with a password and reads /hello.txt over SFTP; says "refused" when the login is.
constexpr char Client[] = R"(
import sys, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.banner_timeout = 10
t.auth_timeout = 10
t.start_client(timeout=10)
try:
    t.auth_password(sys.argv[2], sys.argv[3])
except paramiko.AuthenticationException:
    print("refused")
    sys.exit(0)
sftp = paramiko.SFTPClient.from_transport(t)
sftp.get_channel().settimeout(10)
print("read", sftp.open("/hello.txt").read().decode())
t.close()
)";

class CVRestoreServiceInterop : public core::TDataFolderTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no paramiko";
    if (core::SystemdManagesService()) GTEST_SKIP() << "systemd manages the Corvane service on this machine";
    ASSERT_TRUE(core::ForceDataFolder());
    std::filesystem::create_directories(Reports());
    for (const char* Name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* Options = std::getenv(Name);
      const std::string Before = Options != nullptr && *Options != 0 ? std::string(Options) + ":" : "";
      Env.Set(Name, (Before + "log_path=" + Reports() + "/report").c_str());
    }
    Port = test::UnusedPort();
    ASSERT_GT(Port, 0);
    const std::string HostKey = Temp.File("host_rsa");
    ASSERT_TRUE(ssh::test::RunTool("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f " + HostKey).has_value());
    std::filesystem::create_directories(Home());
    WriteText(Home() + "hello.txt", "hello from alice's home");
    WriteText(Script(), "begin end.");

    core::TCVDBObj Database(DatabaseFile());
    MakeTables(Database);
    // The service start passes no port: the stored one is the one it listens on.
    Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID, VCLOGPATH, CSERVERKEY, CBINDIP, IPORT) VALUES (?,?,?,?,?)")
        .Bind(core::GlobalID, DataFolder() + "Logs/", ReadText(HostKey), "127.0.0.1", Port)
        .Execute();
    Database.DBObj.Prepare("INSERT INTO STATS (CID, DTFIRSTSTART) VALUES (?, 0)").Bind(core::GlobalID).Execute();
    core::TCorvaneUser User;
    User.AssignUsername("alice");
    ASSERT_TRUE(User.SetPassword("alice-pw"));
    User.SetAuthTypes(core::AuthTypePassword);
    User.SetAllowSFTP(true);
    User.SetHomeDir(Home());
    User.Permissions().SetRight(core::TPermissions::rGetFile, true);
    User.Permissions().SetRight(core::TPermissions::rListDir, true);
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  // A failure shows whether the service still ran, what it logged (its text log is written out
  // when it stops) and any sanitizer report of the programs the test started.
  void TearDown() override {
    if (!HasFailure()) return;
    const pid_t Running = Server();
    std::cout << (Running > 0 ? "---- the service still runs, pid " + std::to_string(Running) : "---- the service has ended")
              << "\n";
    core::ServiceStop("", core::CorvaneServiceName, 20s);
    for (const std::string& Folder : {DataFolder() + "Logs", Reports()}) {
      std::error_code Error;
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder, Error)) {
        if (Entry.is_regular_file()) std::cout << "---- " << Entry.path().string() << "\n" << ReadText(Entry.path());
      }
    }
  }

  // The service's standard error goes nowhere: the sanitizers of the programs the test starts
  // write their reports here instead.
  std::string Reports() const { return Temp.File("reports"); }

  std::string Home() const { return Temp.File("home/alice") + "/"; }
  std::string Script() const { return DataFolder() + std::string(core::ScriptsFolderName) + "Nightly.pas"; }
  std::string Archive() const { return Temp.File("backups/Tuesday.cbak"); }

  // What the SFTP client printed, or why it failed.
  std::string LogIn() const {
    test::TChildOptions Options;
    Options.Limit = 30s;
    const test::TChildResult Result =
        test::RunChild("/usr/bin/python3", {"-c", Client, std::to_string(Port), "alice", "alice-pw"}, Options);
    if (Result.TimedOut) return "timed out";
    return Result.ExitCode == 0 ? Result.Out : "failed: " + Result.Err;
  }

  pid_t Server() const { return core::ServicePidFileOwner(core::ServicePidFile()); }

  int Port = 0;
  // PATH's CorvaneSvc is the real server, in the stand-in's place; it is killed if the test
  // ends with it still running.
  core::TServiceStandIn Service{Temp, Env, CORVANE_SERVICE_PROGRAM};
};

TEST_F(CVRestoreServiceInterop, RestoredDataIsServedAfterTheServiceRestarts) {
  ASSERT_TRUE(core::ServiceStart("", core::CorvaneServiceName, 20s));
  const pid_t Before = Server();
  ASSERT_GT(Before, 0);
  ASSERT_TRUE(test::Listening(Port, 20s));
  ASSERT_EQ(LogIn(), "read hello from alice's home\n");

  // The hot backup, while the service keeps running.
  std::filesystem::create_directories(std::filesystem::path(Archive()).parent_path());
  core::THotBackup Backup;
  ASSERT_NO_THROW(Backup.Run(Archive(), true));
  EXPECT_EQ(Server(), Before);

  // The account and the script are lost; the running service refuses the login.
  {
    core::TCVDBObj Database(DatabaseFile());
    ASSERT_TRUE(Database.DeleteUser("alice"));
  }
  std::filesystem::remove(Script());
  ASSERT_EQ(LogIn(), "refused\n");

  test::TChildOptions Options;
  Options.Environment["QT_QPA_PLATFORM"] = "offscreen";
  Options.Limit = 60s;
  const test::TChildResult Result = test::RunChild(CVRESTORE_PROGRAM, {Archive()}, Options);
  ASSERT_FALSE(Result.TimedOut);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;

  const pid_t After = Server();
  ASSERT_GT(After, 0) << "the service runs again";
  EXPECT_NE(After, Before);
  ASSERT_TRUE(test::Listening(Port, 20s));
  EXPECT_EQ(LogIn(), "read hello from alice's home\n");
  EXPECT_EQ(ReadText(Script()), "begin end.");
  EXPECT_TRUE(std::filesystem::exists(Archive()));
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "bak"));
}

}  // namespace
}  // namespace corvane::restore
