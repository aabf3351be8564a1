// Shared helpers of the session-policy tests: a configuration database in a temporary folder
// with one account ("bob") whose home folder, virtual folders and rights a test sets, the
// session record of that account, and a place outside every allowed folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/SSHSession.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::server::test {

namespace fs = std::filesystem;

// Every right on or off.
inline core::TPermissions AllRights(bool Value) {
  core::TPermissions Rights;
  for (int I = 0; I < core::TPermissions::RightCount; ++I) Rights.SetRight(static_cast<core::TPermissions::TRight>(I), Value);
  return Rights;
}

inline core::TPermissions AllRightsBut(core::TPermissions::TRight Missing) {
  core::TPermissions Rights = AllRights(true);
  Rights.SetRight(Missing, false);
  return Rights;
}

inline void WriteFile(const fs::path& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
}

inline std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

class TAccountTest : public core::TDataFolderTest {
protected:
  struct TFolderSpec {
    std::string VirtualDir;
    std::string ActualDir;
    core::TPermissions Rights;
    bool Visible = true;
  };

  TAccountTest() : Database(Temp.File("config.sqlite")) {
    MakeTables(Database);
    Database.DBObj.Prepare("INSERT INTO [STATS] (CID, DTFIRSTSTART) VALUES (?,0)").Bind(core::GlobalID).Execute();
    for (const fs::path& Folder : {Home(), Share(), Hidden(), Outside()}) fs::create_directories(Folder);
    WriteFile(Outside() / "secret", "outside");
  }

  fs::path Home() const { return Temp.File("home"); }
  fs::path Share() const { return Temp.File("share"); }
  fs::path Hidden() const { return Temp.File("hidden"); }
  fs::path Outside() const { return Temp.File("outside"); }

  // The virtual folders "data" (Share) and "hid" (Hidden, not visible), with the rights given.
  std::vector<TFolderSpec> StandardFolders(const core::TPermissions& DataRights) const {
    return {{"data", Share().string(), DataRights, true}, {"hid", Hidden().string(), AllRights(true), false}};
  }

  // Stores bob with these settings (replacing an earlier bob) and loads the session record as
  // a login does (its virtual folders are loaded only when "/" is listed).
  void SetAccount(const std::string& HomeDir, const core::TPermissions& HomeRights, const std::vector<TFolderSpec>& Folders) {
    core::TCorvaneUser User;
    if (!UserID.empty()) User.AssignUserID(UserID);
    User.AssignUsername("bob");
    User.SetHomeDir(HomeDir);
    User.SetPermissions(HomeRights);
    User.SetAllowSFTP(true);
    for (const TFolderSpec& Spec : Folders) {
      auto& Folder = User.VirtualFolders().Add();
      Folder.SetVirtualDir(Spec.VirtualDir);
      Folder.SetActualDir(Spec.ActualDir);
      Folder.SetPermissions(Spec.Rights);
      Folder.SetVisible(Spec.Visible);
    }
    ASSERT_TRUE(Database.UpdateUserInDB(User));
    UserID = User.UserID();
    Session.SetUserID(UserID);
    ASSERT_TRUE(Database.InitUserSession(Session));
  }

  void SetAccount(const core::TPermissions& HomeRights, const core::TPermissions& DataRights) {
    SetAccount(Home().string(), HomeRights, StandardFolders(DataRights));
  }

  core::TCVDBObj Database;
  core::TSSHSession Session;
  std::string UserID;
};

}  // namespace corvane::server::test
