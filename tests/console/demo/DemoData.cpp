// Fills the data folder ($CORVANE_DATA_DIR) with a demo configuration: a first start's settings,
// an administrator "admin" with the password given as the one argument, a few accounts and
// server-wide event handlers (one of whose scripts is missing). Used for the screenshots.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "tests/console/AccountFixtures.h"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_console_demo_data ADMIN-PASSWORD\n";
    return 2;
  }
  const std::filesystem::path Folder = core::GetDataFolder();
  std::filesystem::create_directories(Folder / "Scripts");
  core::TCVDBObj Database((Folder / core::ConfigDatabaseName).string());
  Database.CheckConf();
  std::string AdminID;
  if (Database.AdminLogin("admin", "", AdminID) != core::AdminLoginNoPassword || !Database.AdminSetPwd(AdminID, argv[1])) {
    std::cerr << "the demo needs a fresh data folder\n";
    return 1;
  }
  const console::test::TAccountSpec Accounts[] = {
      {"alice", "demo", false, false, false, true, false, "Finance team, nightly report uploads"},
      {"backup-agent", "demo", false, false, false, true, false, "Nightly backups of the call servers"},
      {"bob", "demo", false, false, true, true, true, "Operations on-call"},
      {"carol", "demo", false, true, false, true, false, "Contractor (account expired)"},
      {"deploy", "demo", false, false, true, true, false, "CI deployments"},
      {"ops-admin", "demo", true, false, true, true, true, "Second administrator"},
  };
  for (const auto& Account : Accounts) console::test::AddAccount(Database, Account);

  for (const char* Script : {"blocklist.pas", "audit-uploads.js", "quota.cpp"}) {
    std::ofstream((Folder / "Scripts" / Script).string()) << "// demo script\n";
  }
  const std::string Scripts = (Folder / "Scripts").string() + "/";
  if (!Database.SetAllScripts(std::string(core::GlobalID), {{Scripts + "blocklist.pas", 10, 10},
                                                            {Scripts + "audit-uploads.js", 200, 10},
                                                            {Scripts + "quota.cpp", 190, 20},
                                                            {Scripts + "notify-admins.bas", 150, 10}})) {
    return 1;
  }
  return 0;
}
