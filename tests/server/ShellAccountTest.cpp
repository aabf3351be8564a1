// The account of a session's shells and commands: never root, whoever logs on.
#include "server/ShellAccount.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ssh/SSHShellProcess.h"
#include "ssh/SSHUtils.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::server {
namespace {

// The output of "id -u" run as Account, read with a bounded wait.
std::string UserIDOfShellAs(const std::string& Account) {
  ssh::TShellOptions Options;
  Options.Account = ssh::ResolveShellAccount(Account);
  Options.Command = "id -u";
  ssh::TShellProcess Process(Options);
  Process.CloseInput();
  std::string Output;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < Deadline) {
    pollfd Wait{Process.Output(), POLLIN, 0};
    if (::poll(&Wait, 1, 100) <= 0) continue;
    char Buffer[64];
    const ssize_t Got = ::read(Process.Output(), Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Output.append(Buffer, static_cast<size_t>(Got));
  }
  while (!Output.empty() && (Output.back() == '\n' || Output.back() == '\r')) Output.pop_back();
  return Output;
}

TEST(ShellAccount, TheSettingDefaultsToTheDedicatedAccountElseNobody) {
  core::TEnvironment Env;
  Env.Set(ShellAccountVariable, nullptr);
  const bool Dedicated = ::getpwnam(DedicatedShellAccount) != nullptr;
  EXPECT_EQ(ShellAccountSetting(), Dedicated ? DedicatedShellAccount : FallbackShellAccount);
  Env.Set(ShellAccountVariable, "");
  EXPECT_EQ(ShellAccountSetting(), Dedicated ? DedicatedShellAccount : FallbackShellAccount);
  Env.Set(ShellAccountVariable, "daemon");
  EXPECT_EQ(ShellAccountSetting(), "daemon");
}

TEST(ShellAccount, AnOSUserRunsAsItselfADatabaseUserAsTheSetting) {
  struct TCase {
    const char* OSAccount;
    bool ServiceIsRoot;
    const char* Account;
  };
  const TCase Cases[] = {
      {"alice", true, "alice"},
      {"", true, "nobody"},
      // A service without root cannot take on the OS account: the setting's account it is.
      {"alice", false, "nobody"},
      {"", false, "nobody"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ShellAccountName(C.OSAccount, "nobody", C.ServiceIsRoot), C.Account)
        << C.OSAccount << (C.ServiceIsRoot ? " as root" : "");
  }
}

TEST(ShellAccount, NoShellEverRunsAsRoot) {
  // An OS logon as root, or a setting naming root, starts nothing.
  EXPECT_THROW(ssh::ResolveShellAccount(ShellAccountName("root", "nobody", true)), ssh::ESSHError);
  EXPECT_THROW(ssh::ResolveShellAccount(ShellAccountName("", "root", true)), ssh::ESSHError);
  if (::geteuid() != 0) GTEST_SKIP() << "taking on another account needs a service running as root";
  core::TEnvironment Env;
  Env.Set(ShellAccountVariable, nullptr);
  const std::string Account = ShellAccountName("", ShellAccountSetting(), true);
  const std::string ID = UserIDOfShellAs(Account);
  ASSERT_FALSE(ID.empty());
  EXPECT_NE(ID, "0");
  EXPECT_EQ(ID, std::to_string(ssh::ResolveShellAccount(Account).UserID));
}

}  // namespace
}  // namespace corvane::server
