// User authentication of the real service: password and keyboard-interactive logins of an
// account from the database (paramiko), and a connection that fails too often being ended
// (the OpenSSH client, which retries on one connection).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/CorvaneUser.h"
#include "ssh/SSHClass.h"
#include "tests/server/ServerTestSupport.h"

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

}  // namespace
}  // namespace corvane::server::test
