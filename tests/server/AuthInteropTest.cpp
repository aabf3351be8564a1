// User authentication of the real service: password and keyboard-interactive logins of an
// account from the database (paramiko), a connection that fails too often being ended (the
// OpenSSH client, which retries on one connection), and which sets of methods let a hand-driven
// client in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "core/CorvaneUser.h"
#include "ssh/SSHClass.h"
#include "ssh/SSHKeys.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;

constexpr char Driver[] = R"(
import sys, paramiko
port = int(sys.argv[1])
def connect():
    t = paramiko.Transport(("127.0.0.1", port))
    t.banner_timeout = 10
    t.auth_timeout = 10
    t.start_client(timeout=10)
    return t
t = connect()
try:
    t.auth_password("bob", "secret-bob")
    print("password", t.is_authenticated())
except Exception as e:
    print("password failed", type(e).__name__)
t.close()
t = connect()
try:
    t.auth_interactive("bob", lambda title, instructions, prompts: ["bob", "secret-bob"])
    print("keyboard", t.is_authenticated())
except Exception as e:
    print("keyboard failed", type(e).__name__)
t.close()
)";

class AuthInterop : public TServerTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
    TServerTest::SetUp();
    // The failure bound, not the tarpit, ends the third connection.
    SetSetting("IMAXERR", 100);
    SetSetting("TXAUTHLIST", std::string("0,1,2"));
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername("bob");
    User.SetPassword("secret-bob");
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD | ssh::SSH_AUTH_TYPE_KEYBOARD);
    User.SetHomeDir(Temp.File(""));
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
};

TEST_F(AuthInterop, PasswordAndKeyboardLoginsAndTheFailureBound) {
  if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP();
  StartService();
  const auto Result = corvane::test::RunChild("/usr/bin/python3", {"-c", Driver, std::to_string(Port())},
                                              {.Environment = {}, .Input = "", .Limit = 60s});
  ASSERT_FALSE(Result.TimedOut) << Result.Out << Result.Err;
  EXPECT_NE(Result.Out.find("password True"), std::string::npos) << Result.Out << Result.Err;
  EXPECT_NE(Result.Out.find("keyboard True"), std::string::npos) << Result.Out << Result.Err;

  // The OpenSSH client asks its "askpass" program for a password up to ten times.
  ssh::test::TTempDir Home;
  const std::string AskPass = Home.Write("askpass", "#!/bin/sh\necho wrong\n");
  ::chmod(AskPass.c_str(), 0700);
  const auto Client = corvane::test::RunChild(
      "/usr/bin/ssh",
      {"-F", "/dev/null", "-p", std::to_string(Port()), "-o", "StrictHostKeyChecking=no", "-o",
       "UserKnownHostsFile=/dev/null", "-o", "ConnectTimeout=10", "-o", "KexAlgorithms=+diffie-hellman-group14-sha1",
       "-o", "HostKeyAlgorithms=+ssh-rsa", "-o", "PreferredAuthentications=password", "-o", "NumberOfPasswordPrompts=10",
       "bob@127.0.0.1", "true"},
      {.Environment = {{"HOME", Home.File("")}, {"SSH_ASKPASS", AskPass}, {"SSH_ASKPASS_REQUIRE", "force"},
                       {"DISPLAY", "none"}},
       .Input = "",
       .Limit = 60s});
  ASSERT_FALSE(Client.TimedOut) << Client.Err;
  EXPECT_NE(Client.ExitCode, 0);
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{125} bob has successfully authenticated via Password"));
  EXPECT_TRUE(Logged("{125} bob has successfully authenticated via Keyboard"));
  EXPECT_TRUE(Logged("{320} bob failed authentication 6 times: connection dropped"));
}

// Accounts that take a public key or a password, alone or both together, against a client that
// queries keys, signs with them, forges signatures and types passwords in several orders: only a
// set of methods the server verified logs in and opens SFTP, and only verified methods are
// logged as passed and shown in the live monitor.
class VerifiedMethodsInterop : public TServerTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
    TServerTest::SetUp();
    SetSetting("IMAXERR", 1000);
    SetSetting("TXAUTHLIST", std::string("0,1,2"));
    for (const char* Name : {"keyA", "keyB"}) {
      const std::string Private = core::GenerateHostKey(1024);
      ASSERT_FALSE(Private.empty());
      Keys.Write(Name, Private);
      ssh::TSSHKey Key;
      ASSERT_EQ(Key.LoadPrivateKey(Private.data(), static_cast<int32_t>(Private.size()), ""), ssh::SSH_KEY_OK);
      PublicKeys[Name] = core::PublicKeyText(Key);
    }
    AddAccount("other", false, "keyB");
  }

  void AddAccount(const std::string& Name, bool AuthAll, const std::string& KeyName) {
    core::TCorvaneUser User;
    User.AssignUsername(Name);
    ASSERT_TRUE(User.SetPassword(Password));
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PUBLICKEY | ssh::SSH_AUTH_TYPE_PASSWORD);
    User.SetAuthAll(AuthAll);
    User.SetAllowSFTP(true);
    User.SetHomeDir(Temp.File(""));
    User.Permissions().SetcanListDir(true);
    auto& Key = User.PubKeys().Add();
    Key.SetKeyName(KeyName);
    Key.SetPubKey(PublicKeys.at(KeyName));
    core::TCVDBObj Database;
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  static constexpr char Password[] = "right-pw";
  ssh::test::TTempDir Keys;
  std::map<std::string, std::string> PublicKeys;
};

TEST_F(VerifiedMethodsInterop, OnlyAVerifiedSetOfMethodsLogsIn) {
  struct TScenario {
    const char* User;
    bool AuthAll;
    const char* Steps;
    // The driver's line after the user name: a letter per step (P PK_OK, F failure, p partial
    // success, S success), whether the monitor showed the user, whether SFTP opened.
    const char* Outcome;
    bool PKIPassed, PKIFailed;
  };
  const TScenario Scenarios[] = {
      {"one-sign", false, "sign:keyA", "S monitor=yes sftp=ok", true, false},
      {"one-query", false, "query:keyA", "P monitor=no sftp=none", false, false},
      {"one-forge", false, "forge:keyA", "F monitor=no sftp=none", false, true},
      {"one-other", false, "sign:keyB", "F monitor=no sftp=none", false, true},
      {"one-pw", false, "pw:wrong,pw:right", "FS monitor=yes sftp=ok", false, false},
      {"one-mixed", false, "query:keyA,forge:keyA,query:keyB", "PFF monitor=no sftp=none", false, true},
      {"all-pw-sign", true, "pw:right,sign:keyA", "pS monitor=yes sftp=ok", true, false},
      {"all-sign-pw", true, "sign:keyA,pw:right", "pS monitor=yes sftp=ok", true, false},
      {"all-pw-query-sign", true, "pw:right,query:keyA,sign:keyA", "pPS monitor=yes sftp=ok", true, false},
      // The password after a mere query, or after a forged or foreign signature, is not enough.
      {"all-query-pw", true, "query:keyA,pw:right", "Pp monitor=yes sftp=none", false, false},
      {"all-pw-query", true, "pw:right,query:keyA", "pP monitor=yes sftp=none", false, false},
      {"all-pw-forge", true, "pw:right,forge:keyA", "pF monitor=yes sftp=none", false, true},
      {"all-forge-pw", true, "forge:keyA,pw:right", "Fp monitor=yes sftp=none", false, true},
      {"all-pw-other", true, "pw:right,sign:keyB", "pF monitor=yes sftp=none", false, true},
      {"all-sign-wrong", true, "sign:keyA,pw:wrong", "pF monitor=yes sftp=none", true, false},
      {"all-wrong-query", true, "pw:wrong,query:keyA", "FP monitor=no sftp=none", false, false},
  };
  std::vector<std::string> Args = {ssh::test::FixturePath("userauth-driver.py"), "", DataFolder() + "RTMData.sqlite",
                                   Keys.File(""), Password};
  for (const TScenario& Scenario : Scenarios) {
    AddAccount(Scenario.User, Scenario.AuthAll, "keyA");
    Args.push_back(std::string(Scenario.User) + ":" + Scenario.Steps);
  }
  StartService();
  Args[1] = std::to_string(Port());
  const auto Result = corvane::test::RunChild("/usr/bin/python3", Args, {.Environment = {}, .Input = "", .Limit = 100s});
  ASSERT_FALSE(Result.TimedOut) << Result.Out << Result.Err;
  ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
  Service.ServiceStop();
  for (const TScenario& Scenario : Scenarios) {
    SCOPED_TRACE(Scenario.User);
    EXPECT_NE(Result.Out.find(std::string(Scenario.User) + " " + Scenario.Outcome + "\n"), std::string::npos) << Result.Out << Result.Err;
    const std::string User = Scenario.User;
    EXPECT_EQ(Logged("{125} " + User + " has successfully authenticated via PKI"), Scenario.PKIPassed);
    EXPECT_EQ(Logged("{125} " + User + " has a matching PublicKey [keyA]"), Scenario.PKIPassed);
    EXPECT_EQ(Logged("{320} " + User + " has failed authenticating via PKI"), Scenario.PKIFailed);
  }
}

}  // namespace
}  // namespace corvane::server::test
