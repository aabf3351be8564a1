// Configuration databases with chosen accounts, for the console tests and the demo data folder.
#pragma once

#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"

namespace corvane::console::test {

struct TAccountSpec {
  std::string Name;
  std::string Password;  // empty: none stored
  bool Admin = false;
  bool Disabled = false;
  bool SSH = false;
  bool SFTP = false;
  bool Fwd = false;
  std::string Description = {};
};

// Stores an account; returns its identifier.
inline std::string AddAccount(core::TCVDBObj& Database, const TAccountSpec& Spec) {
  core::TCorvaneUser User;
  User.AssignUsername(Spec.Name);
  if (!Spec.Password.empty()) User.SetPassword(Spec.Password);
  User.SetIsAdmin(Spec.Admin);
  User.SetAccountStatus(Spec.Disabled ? core::asDisabled : core::asEnabled);
  User.SetAllowSSH(Spec.SSH);
  User.SetAllowSFTP(Spec.SFTP);
  User.SetAllowForward(Spec.Fwd);
  User.SetDescription(Spec.Description);
  User.SetHomeDir("/srv/sftp/" + Spec.Name + "/");
  User.SetAuthTypes(core::AuthTypePassword | core::AuthTypePublicKey);
  Database.InsertUser(User);
  return User.UserID();
}

// The tables and the global account (a first start without its host key), then the accounts.
inline void MakeConfigDatabase(const std::string& File, const std::vector<TAccountSpec>& Accounts) {
  core::TCVDBObj Database(File);
  core::CreateSchema(Database.DBObj);
  Database.DBObj.Prepare("INSERT INTO USERS (CUSERID) VALUES (?)").Bind(core::GlobalID).Execute();
  for (const TAccountSpec& Account : Accounts) AddAccount(Database, Account);
}

}  // namespace corvane::console::test
