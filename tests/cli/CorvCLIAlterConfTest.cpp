// The settings command as a real process: the settings row, the host key, the refusals that
// keep the server reachable, and the service restart (against the stand-in server program).
#include <gtest/gtest.h>

#include <map>

#include "tests/cli/CLITestSupport.h"
#include "core/Helpers.h"
#include "core/ServiceFuncs.h"
#include "tests/core/ServiceTestSupport.h"

namespace corvane::cli {
namespace {

using TRow = std::map<std::string, std::string>;

// A restart reaches whatever serves the service name: here always the stand-in, which the
// fixture stops when the test ends.
class CorvCLIAlterConfTest : public TCLITest {
protected:
  void SetUp() override {
    if (core::SystemdManagesService()) GTEST_SKIP() << "systemd manages corvane.service on this machine";
    TCLITest::SetUp();
  }

  // Every column of the settings row by name, as text.
  TRow SettingsRow() {
    std::vector<std::string> Names;
    for (auto Info = Database.DBObj.Prepare("PRAGMA table_info(MAINCFG)"); Info.Step();) {
      Names.push_back(Info.ColumnText(1));
    }
    TRow Row;
    auto Select = Database.DBObj.Prepare("SELECT * FROM MAINCFG");
    if (!Select.Step()) return Row;
    for (size_t I = 0; I < Names.size(); ++I) Row[Names[I]] = Select.ColumnText(static_cast<int>(I));
    return Row;
  }

  core::TServiceStandIn StandIn{Temp, Env, CORVANE_SERVICE_STANDIN};

  // Runs alterconf with these options and expects success.
  void Alter(std::initializer_list<std::string> Options) {
    std::vector<std::string> Params{"-a", "root", "-p", "s3cret", "-c", "alterconf"};
    Params.insert(Params.end(), Options);
    SCOPED_TRACE(testing::PrintToString(Params));
    const test::TChildResult Result = RunRaw(Params);
    EXPECT_EQ(Result.Out, "000 Configuration modified\n");
    EXPECT_EQ(Result.ExitCode, 0);
  }
};

// Each option changes its column and nothing else; a value that does not read keeps the
// stored one.
TEST_F(CorvCLIAlterConfTest, OptionsChangeTheirColumnsOnly) {
  const struct {
    std::vector<std::string> Options;
    std::map<std::string, std::string> Changed;
  } Cases[] = {
      {{}, {}},
      {{"-logdetail", "2"}, {{"ILOGDETAIL", "2"}}},
      {{"-conndelay", "1.5"}, {{"FCONNDELAY", "1.5"}}},
      {{"-conndelay", "1,5"}, {}},
      {{"-bindtoport", "abc"}, {}},
      {{"-bindtoport", "2222", "-bindtoip", "127.0.0.1"}, {{"IPORT", "2222"}, {"CBINDIP", "127.0.0.1"}}},
      {{"-zcomp"}, {{"BSFTPZLIB", "1"}}},
      {{"-zcomp", "FALSE"}, {{"BSFTPZLIB", "0"}}},
      {{"-zcomp", "0"}, {{"BSFTPZLIB", "1"}}},
      {{"-logto", "2", "-logpath", "/var/log/corvane", "-syslogip", "10.0.0.9"},
       {{"ILOGTO", "2"}, {"VCLOGPATH", "/var/log/corvane/"}, {"CSYSLOGIP", "10.0.0.9"}}},
      {{"-maxclient", "50", "-maxconn", "3", "-tarpiterr", "4", "-tarpitwin", "7", "-tarpitfor", "30"},
       {{"IMAXCONN", "50"}, {"IMAXSUBCONN", "3"}, {"IMAXERR", "4"}, {"DTMAXERRSPAN", "7"}, {"ITARPITDELAY", "30"}}},
      {{"-ipwhitelist", "10.0.0.0/255.0.0.0", "-tunnelwl", "127.0.0.1", "-banner", "Files"},
       {{"TXALLOWEDIPS", "10.0.0.0/255.0.0.0"}, {"TXALLOWEDFWD", "127.0.0.1"}, {"VCBANNER", "Files"}}},
      {{"-sesstimeout", "300", "-overridetout", "-forceutf8", "false"},
       {{"ITIMEOUT", "300"}, {"BOVERRIDETIMEOUT", "1"}, {"BFORCEUTF8", "0"}}},
      {{"-sftpver", "3,4", "-suppauth", "1", "-suppcrypto", "16", "-suppmac", ""},
       {{"TXSFTPVERLIST", "3,4"}, {"TXAUTHLIST", "1"}, {"TXCRYPTOLIST", "16"}, {"TXMACLIST", ""}}},
      {{"-smtpsrv", "mail.example.org", "-smtpport", "587", "-smtptls", "2", "-senderaddr", "a@example.org",
        "-smtpuser", "mailer"},
       {{"VCSMTPHOST", "mail.example.org"},
        {"ISMTPPORT", "587"},
        {"ISMTPTLS", "2"},
        {"VCSMTPSENDER", "a@example.org"},
        {"VCSMTPUSER", "mailer"}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Options));
    TRow Expected = SettingsRow();
    for (const auto& [Column, Value] : Case.Changed) Expected[Column] = Value;
    std::vector<std::string> Params{"-a", "root", "-p", "s3cret", "-c", "alterconf"};
    Params.insert(Params.end(), Case.Options.begin(), Case.Options.end());
    EXPECT_EQ(RunRaw(Params).Out, "000 Configuration modified\n");
    EXPECT_EQ(SettingsRow(), Expected);
  }
}

// Settings that would lock everyone out or break the service, and host keys the server could
// not load: refused, with nothing changed.
TEST_F(CorvCLIAlterConfTest, RefusalsChangeNothing) {
  const std::string PublicKey = ssh::test::FixturePath("userkey.pub");
  const std::vector<std::vector<std::string>> Cases = {
      {"-bindtoport", "0"},       {"-bindtoport", "65536"},           {"-bindtoport", "-22"},
      {"-suppauth", ""},          {"-suppauth", "5,7"},               {"-suppcrypto", ""},
      {"-suppcrypto", "31,x"},    {"-suppcrypto", "16 ,x"},             {"-logpath", ""},
      {"-importkey", PublicKey},  {"-importkey", Temp.File("none")},  {"-recreatekey", "-5"},
      {"-recreatekey", "512"},    {"-recreatekey", "1000"},           {"-recreatekey", "8192"},
      {"-banner", "x", "-suppauth"},
  };
  const TRow Before = SettingsRow();
  for (const auto& Options : Cases) {
    std::vector<std::string> Params{"-a", "root", "-p", "s3cret", "-c", "alterconf"};
    Params.insert(Params.end(), Options.begin(), Options.end());
    SCOPED_TRACE(testing::PrintToString(Params));
    const test::TChildResult Result = RunRaw(Params);
    EXPECT_EQ(Result.Out, ErrorOutput("022 Cannot alter configuration"));
    EXPECT_EQ(Result.ExitCode, 22);
    EXPECT_EQ(SettingsRow(), Before);
  }

  Database.DBObj.Execute("DELETE FROM MAINCFG");
  EXPECT_EQ(Run({"-c", "alterconf", "-banner", "x"}).ExitCode, 22);
  EXPECT_EQ(Run({"-c", "alterconf", "-recreatekey", "1024"}).ExitCode, 22);
  EXPECT_TRUE(SettingsRow().empty());
}

TEST_F(CorvCLIAlterConfTest, MailPasswordIsStoredScrambledWhenGiven) {
  const auto StoredPassword = [&] {
    std::string Host, User, Password, Sender;
    int32_t Port = 0, TLS = 0;
    Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS);
    return Password;
  };
  Alter({"-smtppass", "mail secret"});
  EXPECT_EQ(StoredPassword(), "mail secret");
  EXPECT_NE(SettingsRow()["VCSMTPPASS"], "mail secret");
  Alter({"-smtppass", ""});
  Alter({"-banner", "x"});
  EXPECT_EQ(StoredPassword(), "mail secret");
}

TEST_F(CorvCLIAlterConfTest, HostKeys) {
  const std::string Imported = core::GenerateHostKey(1024);
  const std::string File = Temp.Write("host.pem", Imported);
  Alter({"-importkey", File});
  EXPECT_EQ(Database.GetHostKey(), Imported);

  // Not a number: 1024 bits. Given together, the generated key wins.
  Alter({"-recreatekey", "abc", "-importkey", File});
  const std::string Generated = Database.GetHostKey();
  EXPECT_NE(Generated, Imported);
  EXPECT_NE(core::PrivateKeyInfo(Generated).find("[bit-length: 1024]"), std::string::npos);
}

using CorvCLIRestartTest = CorvCLIAlterConfTest;

// A change of the binding or of the host key stops and starts the service; other changes
// leave it running.
TEST_F(CorvCLIRestartTest, BindingAndHostKeyRestartTheService) {
  using namespace std::chrono_literals;
  const std::string PidFile = core::ServicePidFile();
  ASSERT_TRUE(core::PidFileServiceStart(PidFile, core::ServiceProgramName, 10s));
  pid_t Server = core::ServicePidFileOwner(PidFile);
  std::vector<std::string> Expected{core::StartLine(Server)};

  for (const std::vector<std::string>& Options : std::vector<std::vector<std::string>>{
           {"-logdetail", "2"}, {"-banner", "b"}, {"-bindtoport", "2022"}, {"-sesstimeout", "5"},
           {"-bindtoip", "0.0.0.0"}, {"-bindtoport", "not a number"}, {"-recreatekey", "1024"}}) {
    SCOPED_TRACE(testing::PrintToString(Options));
    std::vector<std::string> Params{"-a", "root", "-p", "s3cret", "-c", "alterconf"};
    Params.insert(Params.end(), Options.begin(), Options.end());
    EXPECT_EQ(RunRaw(Params).Out, "000 Configuration modified\n");
    const bool Restarts = Options[0] == "-bindtoport" || Options[0] == "-bindtoip" || Options[0] == "-recreatekey";
    if (Restarts) {
      Expected.push_back(core::StopLine(Server));
      Server = core::ServicePidFileOwner(PidFile);
      Expected.push_back(core::StartLine(Server));
    }
    EXPECT_GT(Server, 0);
    EXPECT_EQ(core::ServicePidFileOwner(PidFile), Server);
    EXPECT_EQ(StandIn.Log(), Expected);
  }
}

// Without a running service the restart starts it, as a start request does; a service that
// cannot be started is no failure of the command.
TEST_F(CorvCLIRestartTest, RestartStartsAStoppedServiceAndFailuresPassQuietly) {
  Alter({"-bindtoport", "2022"});
  const pid_t Server = core::ServicePidFileOwner(core::ServicePidFile());
  EXPECT_GT(Server, 0);
  EXPECT_EQ(StandIn.Log(), std::vector<std::string>{core::StartLine(Server)});
  ASSERT_TRUE(core::PidFileServiceStop(core::ServicePidFile(), std::chrono::seconds(10)));

  test::TChildOptions Failing;
  Failing.Environment["CORVANE_STANDIN_MODE"] = "fail";
  EXPECT_EQ(Run({"-c", "alterconf", "-bindtoport", "2023"}, Failing).Out, "000 Configuration modified\n");
  EXPECT_EQ(SettingsRow()["IPORT"], "2023");
  EXPECT_EQ(core::ServicePidFileOwner(core::ServicePidFile()), 0);
}

}  // namespace
}  // namespace corvane::cli
