#include <gtest/gtest.h>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "platform/Clock.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

class CVDBObjectAuthTest : public TDataFolderTest {
protected:
  void SetUp() override { MakeTables(Database); }

  // An account named Name; Password empty leaves it without one.
  std::string AddAccount(const std::string& Name, const std::string& Password, bool Admin) {
    TCorvaneUser User;
    User.AssignUsername(Name);
    if (!Password.empty()) {
      EXPECT_TRUE(User.SetPassword(Password));
    }
    User.SetIsAdmin(Admin);
    Database.InsertUser(User);
    return User.UserID();
  }

  TCVDBObj Database;
};

TEST_F(CVDBObjectAuthTest, AdminLoginResults) {
  const std::string NoPassword = AddAccount("admin", "", true);
  const std::string Admin = AddAccount("root", "s3cret", true);
  AddAccount("bob", "s3cret", false);
  const std::string Disabled = AddAccount("old", "s3cret", true);
  Database.DBObj.Prepare("UPDATE USERS SET IACCOUNTSTATUS=1 WHERE CUSERID=?").Bind(Disabled).Execute();
  const std::string Expired = AddAccount("gone", "s3cret", true);
  const std::string Expiring = AddAccount("soon", "s3cret", true);
  Database.DBObj.Prepare("UPDATE USERS SET BAUTODISABLE=1, DTAUTODISABLE=? WHERE CUSERID=?")
      .Bind(platform::Now() - 1, Expired)
      .Execute();
  Database.DBObj.Prepare("UPDATE USERS SET BAUTODISABLE=1, DTAUTODISABLE=? WHERE CUSERID=?")
      .Bind(platform::Now() + 1, Expiring)
      .Execute();

  const struct {
    const char* Name;
    const char* Password;
    int32_t Result;
    std::string ID;
  } Cases[] = {
      {"admin", "", 2, NoPassword},  {"admin", "x", 0, ""},  {"root", "s3cret", 1, Admin},
      {"root", "S3cret", 0, ""},     {"root", "", 0, ""},    {"ROOT", "s3cret", 0, ""},
      {"bob", "s3cret", 0, ""},      {"old", "s3cret", 0, ""}, {"gone", "s3cret", 0, ""},
      {"soon", "s3cret", 1, Expiring}, {"nobody", "", 0, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name) + " / " + Case.Password);
    std::string ID = "unchanged";
    EXPECT_EQ(Database.AdminLogin(Case.Name, Case.Password, ID), Case.Result);
    EXPECT_EQ(ID, Case.Result != 0 ? Case.ID : "unchanged");
  }
}

TEST_F(CVDBObjectAuthTest, AdminLoginFailsClosed) {
  AddAccount("root", "s3cret", true);
  Database.DBObj.Execute("DROP TABLE EVTHANDLERS; DROP TABLE VFOLDERS; DROP TABLE PUBKEYS; DROP TABLE USERS");
  TCapturedLog Log;
  std::string ID;
  EXPECT_EQ(Database.AdminLogin("root", "s3cret", ID), 0);
  EXPECT_TRUE(Log.Holds("AdminLogin failed"));
}

}  // namespace
}  // namespace corvane::core
