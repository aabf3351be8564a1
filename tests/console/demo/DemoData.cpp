/*
 * Fills a data folder with a configuration worth picturing: an administrator password, six
 * accounts, server settings and event handlers. Everything is stored through one database object,
 * and the steps build on each other: the configuration is set up before the administrator logs in,
 * and the accounts exist before one of them is loaded, enriched and written back. That account's
 * identifier is needed again at the end for its own handlers. Most failed steps raise
 * std::runtime_error.
 */
#include "tests/console/demo/DemoData.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "ssh/SSHKeys.h"
#include "tests/console/AccountFixtures.h"

namespace corvane::console::test {

void MakeDemoData(const std::string& AdminPassword) {
  const std::filesystem::path Folder = core::GetDataFolder();
  std::filesystem::create_directories(Folder / "Scripts");
  core::TCVDBObj Database((Folder / core::ConfigDatabaseName).string());
  Database.CheckConf();
  std::string AdminID;
  // This doubles as the test for an unused folder: a blank login gives AdminLoginNoPassword only
  // while the administrator has no password. It also supplies the AdminID that AdminSetPwd needs.
  if (Database.AdminLogin("admin", "", AdminID) != core::AdminLoginNoPassword ||
      !Database.AdminSetPwd(AdminID, AdminPassword)) {
    throw std::runtime_error("the demo needs an empty data folder");
  }
  const TAccountSpec Accounts[] = {
      {"alice", "demo", false, false, false, true, false, "Finance team, nightly report uploads"},
      {"backup-agent", "demo", false, false, false, true, false, "Nightly backups of the call servers"},
      {"bob", "demo", false, false, true, true, true, "Operations on-call"},
      {"carol", "demo", false, true, false, true, false, "Contractor (account expired)"},
      {"deploy", "demo", false, false, true, true, false, "CI deployments"},
      {"ops-admin", "demo", true, false, true, true, true, "Second administrator"},
  };
  for (const auto& Account : Accounts) AddAccount(Database, Account);
  // One account with the lot: keys, virtual folders, its own handler, address lists.
  core::TCorvaneUser Bob;
  if (!Database.LoadUserFromDB("bob", Bob)) throw std::runtime_error("the demo account is missing");
  Bob.SetAllowedIPs("10.0.0.0/255.0.0.0\r\n");
  // The lambda is called on the spot and grants each right up to RightCount except rDelDir, so the
  // dialog shows both set and cleared boxes.
  Bob.SetPermissions([] {
    core::TPermissions Rights;
    for (int Right = 0; Right < core::TPermissions::RightCount; ++Right) {
      Rights.SetRight(static_cast<core::TPermissions::TRight>(Right), Right != core::TPermissions::rDelDir);
    }
    return Rights;
  }());
  for (const auto& [Name, Actual] : {std::pair{"/releases", "/srv/releases/"}, std::pair{"/logs", "/var/log/apps/"}}) {
    // Inside this loop Folder is the new virtual folder and hides the data folder's path of the
    // same name.
    core::TSSHFolderCollectionItem& Folder = Bob.VirtualFolders().Add();
    Folder.SetVirtualDir(Name);
    Folder.SetActualDir(Actual);
    Folder.SetVisible(true);
    Folder.Permissions().SetcanGetFile(true);
    Folder.Permissions().SetcanListDir(true);
  }
  ssh::TSSHKey Key;
  // A key that cannot be generated or exported is no error here; the account is then stored
  // without one.
  if (Key.Generate(ssh::SSH_KEY_ALG_RSA, 2048) == ssh::SSH_KEY_OK) {
    std::vector<char> Text(8192);
    // Size goes in as the buffer's capacity and is read back as the length of the text.
    int32_t Size = static_cast<int32_t>(Text.size());
    if (Key.SavePublicKey(Text.data(), Size, ssh::emLF) == ssh::SSH_KEY_OK) {
      core::TSSHPubKeyCollectionItem& Item = Bob.PubKeys().Add();
      Item.SetKeyName("bob@workstation");
      Item.SetPubKey(std::string(Text.data(), static_cast<size_t>(Size)));
    }
  }
  if (!Database.UpdateUserInDB(Bob)) throw std::runtime_error("the demo account could not be stored");

  core::TMainConf Conf;
  // The stored settings are read first, so that writing the structure back keeps the fields not
  // assigned here.
  Database.ReadConf(Conf);
  Conf.VlbSSHWL = "10.0.0.0/255.0.0.0\r\n192.168.10.0/255.255.255.0\r\n203.0.113.7\r\n";
  Conf.VlbTunnels = "10.20.0.0/255.255.0.0\r\n";
  Conf.VedBanner = "Authorised use only. Sessions are logged.";
  Conf.VedSMTPSrv = "mail.example.net";
  Conf.VedSender = "corvane@example.net";
  Conf.VseSMTPPort = 587;
  Conf.VcbSMTPTLS = 2;
  Database.WriteConf(Conf, "");

  for (const char* Script : {"blocklist.pas", "audit-uploads.js", "quota.cpp"}) {
    std::ofstream((Folder / "Scripts" / Script).string()) << "// demo script\n";
  }
  const std::string Scripts = (Folder / "Scripts").string() + "/";
  // Four handlers are registered but only three files were written above: notify-admins.bas is the
  // missing script.
  if (!Database.SetAllScripts(std::string(core::GlobalID), {{Scripts + "blocklist.pas", 10, 10},
                                                            {Scripts + "audit-uploads.js", 200, 10},
                                                            {Scripts + "quota.cpp", 190, 20},
                                                            {Scripts + "notify-admins.bas", 150, 10}})) {
    throw std::runtime_error("the demo's event handlers could not be stored");
  }
  if (!Database.SetAllScripts(Bob.UserID(), {{Scripts + "quota.cpp", 100, 10}, {Scripts + "audit-uploads.js", 200, 20}})) {
    throw std::runtime_error("the demo account's event handlers could not be stored");
  }
}

}  // namespace corvane::console::test
