// The command-line tests run the real CorvCLI against a real configuration database in a
// temporary data folder: a settings row with a fixed host key, the global account, and the
// administrator "root" with the password "s3cret".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::cli {

inline constexpr char HintLine[] = "    Type \"CorvCLI -h\" or \"CorvCLI -help\" for help\n";

// What a run writes for an error message.
inline std::string ErrorOutput(const std::string& Message) { return Message + "\n" + HintLine; }

class TCLITest : public core::TDataFolderTest {
protected:
  void SetUp() override {
    MakeTables(Database);
    Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID, CSERVERKEY) VALUES (?,?)")
        .Bind(core::GlobalID, HostKey())
        .Execute();
    RootID = AddAccount("root", "s3cret", true);
  }

  static std::string HostKey() { return ssh::test::FixtureText("hostkey.pem"); }

  // A saved account; an empty Password leaves it without one.
  std::string AddAccount(const std::string& Name, const std::string& Password, bool Admin) {
    core::TCorvaneUser User;
    User.AssignUsername(Name);
    if (!Password.empty()) {
      EXPECT_TRUE(User.SetPassword(Password));
    }
    User.SetIsAdmin(Admin);
    EXPECT_TRUE(Database.UpdateUserInDB(User));
    return User.UserID();
  }

  // The account as stored, or null.
  std::unique_ptr<core::TCorvaneUser> Load(const std::string& Name) {
    auto User = std::make_unique<core::TCorvaneUser>();
    return Database.LoadUserFromDB(Name, *User) ? std::move(User) : nullptr;
  }

  // The program with exactly these parameters.
  test::TChildResult RunRaw(const std::vector<std::string>& Params, const test::TChildOptions& Options = {}) {
    return test::RunChild(CORVANE_CLI_PROGRAM, Params, Options);
  }

  // The program as the administrator root, with these further parameters.
  test::TChildResult Run(std::initializer_list<std::string> Params, const test::TChildOptions& Options = {}) {
    std::vector<std::string> All{"-a", "root", "-p", "s3cret"};
    All.insert(All.end(), Params);
    return RunRaw(All, Options);
  }

  // Runs the administrator's command and expects its success line.
  void ExpectSuccess(std::initializer_list<std::string> Params, const std::string& Line) {
    const test::TChildResult Result = Run(Params);
    EXPECT_EQ(Result.Out, Line + "\n");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Err, "");
  }

  // A folder that exists, under the test's temporary folder.
  std::string Folder(const std::string& Name) const {
    const std::string Path = Temp.File(Name);
    std::filesystem::create_directories(Path);
    return Path;
  }

  core::TCVDBObj Database;
  std::string RootID;
};

}  // namespace corvane::cli
