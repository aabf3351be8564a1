// Channels of the real service with the OpenSSH client: a command runs, never as root; a
// "direct-tcpip" forwarding (ssh -W) inside the account's allow-list is relayed, one outside it
// refused; an account without the shell right cannot run a command. Each refusal is logged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/CorvaneUser.h"
#include "ssh/SSHClass.h"
#include "tests/server/ServerTestSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;

class ChannelInterop : public TServerTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP() << "OpenSSH client not installed";
    TServerTest::SetUp();
    SetSetting("TXAUTHLIST", std::string("0"));
    AddUser("bob", true);
    AddUser("carol", false);
  }

  void AddUser(const std::string& Name, bool Rights) {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername(Name);
    User.SetPassword("secret-" + Name);
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
    User.SetHomeDir(Temp.File(""));
    User.SetAllowSSH(Rights);
    User.SetAllowForward(true);
    User.SetAllowedFwd("127.0.0.1");
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  // The OpenSSH client logging on as User with its password, with these options and command.
  corvane::test::TChildResult Run(const std::string& User, const std::vector<std::string>& Options,
                                  const std::string& Command) {
    ssh::test::TTempDir Home;
    const std::string AskPass = Home.Write("askpass", "#!/bin/sh\necho secret-" + User + "\n");
    ::chmod(AskPass.c_str(), 0700);
    std::vector<std::string> Args = {"-F", "/dev/null", "-p", std::to_string(Port()), "-o", "StrictHostKeyChecking=no",
                                     "-o", "UserKnownHostsFile=/dev/null", "-o", "ConnectTimeout=10", "-o",
                                     "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=+ssh-rsa",
                                     "-o", "PreferredAuthentications=password", "-o", "NumberOfPasswordPrompts=1"};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.push_back(User + "@127.0.0.1");
    if (!Command.empty()) Args.push_back(Command);
    return corvane::test::RunChild(
        "/usr/bin/ssh", Args,
        {.Environment = {{"HOME", Home.File("")}, {"SSH_ASKPASS", AskPass}, {"SSH_ASKPASS_REQUIRE", "force"},
                         {"DISPLAY", "none"}},
         .Input = "",
         .Limit = 30s});
  }
};

TEST_F(ChannelInterop, ExecAndForwardingWithinTheRightsRefusedOutsideThem) {
  StartService();
  const std::string Self = "127.0.0.1:" + std::to_string(Port());

  const auto Exec = Run("bob", {}, "id -u");
  ASSERT_FALSE(Exec.TimedOut) << Exec.Err;
  EXPECT_EQ(Exec.ExitCode, 0) << Exec.Err;
  ASSERT_FALSE(Exec.Out.empty()) << Exec.Err;
  EXPECT_NE(std::stoul(Exec.Out), 0u) << Exec.Out;

  // The forwarded connection reaches this very service, which greets it with its version.
  const auto Inside = Run("bob", {"-W", Self}, "");
  ASSERT_FALSE(Inside.TimedOut) << Inside.Err;
  EXPECT_EQ(Inside.Out.rfind("SSH-2.0-", 0), 0u) << Inside.Out << Inside.Err;

  const auto Outside = Run("bob", {"-W", "10.255.255.1:22"}, "");
  ASSERT_FALSE(Outside.TimedOut) << Outside.Err;
  EXPECT_NE(Outside.ExitCode, 0);
  EXPECT_TRUE(Outside.Out.empty()) << Outside.Out;

  const auto NoShell = Run("carol", {}, "id -u");
  ASSERT_FALSE(NoShell.TimedOut) << NoShell.Err;
  EXPECT_NE(NoShell.ExitCode, 0);
  EXPECT_TRUE(NoShell.Out.empty()) << NoShell.Out;

  Service.ServiceStop();
  EXPECT_TRUE(Logged("{151} bob requests to open command id -u"));
  EXPECT_TRUE(Logged("{154} establishing client TCP forwarding to " + Self));
  EXPECT_TRUE(Logged("{351} bob not allowed to open forwarding tunnels (to 10.255.255.1:22)"));
  EXPECT_TRUE(Logged("{351} carol not allowed to exec command through SSH"));
}

}  // namespace
}  // namespace corvane::server::test
