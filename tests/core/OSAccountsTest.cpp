// The system's accounts for real: a throw-away local account and group, PAM's pam_unix through
// service files of the test's own, and NSS groups. Needs root (to create the account); skipped
// elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/OSAccounts.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/ThrowAwayAccount.h"

namespace corvane::core {
namespace {

using ssh::test::RunTool;

std::string ShippedServiceFile() {
  return (std::filesystem::path(CORVANE_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "packaging" /
          "pam.d" / "corvane")
      .string();
}

class OSAccountsInterop : public TDataFolderTest {};

TEST_F(OSAccountsInterop, PAMAndNSSWithAThrowAwayAccount) {
  TThrowAwayAccount Account;
  if (!Account.Ready) GTEST_SKIP() << "needs root with useradd and chpasswd to make a throw-away account";

  // pam_unix alone, without the failure delay, under a service name of the test's own.
  ssh::test::TTempDir PAMDir;
  ssh::test::WriteFile(PAMDir.File("corvane-test"),
                       std::string("auth required pam_unix.so nodelay\naccount required pam_unix.so\n"));
  TSystemAccounts System("corvane-test", PAMDir.File(""));

  EXPECT_TRUE(System.Logon(Account.Name, Account.Password));
  EXPECT_FALSE(System.Logon(Account.Name, Account.Password + "x"));
  EXPECT_FALSE(System.Logon(Account.Name, ""));
  EXPECT_FALSE(System.Logon(Account.Name + std::string(1, '\0') + "x", Account.Password));
  EXPECT_FALSE(System.Logon("cvtest-nobody", Account.Password));

  const auto Groups = System.Groups(Account.Name);
  ASSERT_TRUE(Groups.has_value());
  EXPECT_NE(std::find(Groups->begin(), Groups->end(), Account.Group), Groups->end());
  EXPECT_EQ(System.Groups("cvtest-nobody"), std::nullopt);

  // Through the configuration database: a group account whose members log on with their
  // system password.
  TCVDBObj Database;
  MakeTables(Database);
  Database.SetOSAccounts(System);
  TCorvaneUser GroupAccount;
  GroupAccount.AssignUsername("*[" + Account.Group + "]");
  GroupAccount.SetAuthTypes(AuthTypePassword);
  GroupAccount.SetWinPasswd(true);
  ASSERT_TRUE(Database.UpdateUserInDB(GroupAccount));
  std::string Admitted;
  EXPECT_TRUE(Database.CanAuth(Account.Name, AuthTypePassword, Admitted));
  EXPECT_EQ(Admitted, GroupAccount.UserID());
  bool Auth = false;
  EXPECT_EQ(Database.UserAuthPwd(Account.Name, Account.Password, Auth), GroupAccount.UserID());
  EXPECT_TRUE(Auth);

  // The shipped service file over the system's own stack; an account whose stored password is
  // empty never logs on, although common-auth allows empty passwords.
  ssh::test::TTempDir Shipped;
  std::filesystem::copy_file(ShippedServiceFile(), Shipped.File("corvane"));
  for (const char* Included : {"common-auth", "common-account"}) {
    std::filesystem::copy_file(std::string("/etc/pam.d/") + Included, Shipped.File(Included));
  }
  TSystemAccounts Installed(PAMServiceName, Shipped.File(""));
  EXPECT_TRUE(Installed.Logon(Account.Name, Account.Password));
  ASSERT_TRUE(RunTool("passwd -d " + Account.Name).has_value());
  EXPECT_FALSE(Installed.Logon(Account.Name, "anything"));
}

}  // namespace
}  // namespace corvane::core
