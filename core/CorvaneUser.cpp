/*
 * Checks and changes one account in memory, and hands it to a short-lived TCVDBObj for each load
 * or save. SetPassword and Assign touch only the fields, so SaveChanges must follow before the
 * database sees them; Clone runs the whole sequence on a new object.
 */
#include "core/CorvaneUser.h"

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/PasswordHash.h"

namespace corvane::core {

TCorvaneUser::TCorvaneUser() : FUserID(NewGUIDStr()) {}

bool TCorvaneUser::SetPassword(const std::string& Password) {
  try {
    // The hash is computed before either field changes, so if HashPassword throws, the old hash
    // and salt stay together and remain usable.
    FPassword = HashPassword(Password);
    // The salt is part of the hash's text.
    FSalt.clear();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCorvaneUser::PasswordValid(const std::string& Password) const {
  return VerifyPassword(FSalt, FPassword, Password);
}

int32_t TCorvaneUser::KeyValid(ssh::TSSHKey& Key) const {
  for (int32_t I = 0; I < FPubKeys.Count(); ++I) {
    // A stored key text that cannot be loaded counts as no match, so the search goes on to the
    // next key.
    if (KeyMatchesPubKey(Key, FPubKeys.Item(I).PubKey())) return I;
  }
  return -1;
}

bool TCorvaneUser::LoadFromDB(const std::string& uid) {
  TCVDBObj Database;
  return Database.LoadUserFromDB(uid, *this);
}

bool TCorvaneUser::SaveChanges() {
  TCVDBObj Database;
  return Database.UpdateUserInDB(*this);
}

std::unique_ptr<TCorvaneUser> TCorvaneUser::Clone(const std::string& newuname) const {
  auto Copy = std::make_unique<TCorvaneUser>();
  Copy->Assign(this);
  // Assign has just copied the source's identifier and name, so both must be replaced after it and
  // before the save.
  Copy->AssignUserID(NewGUIDStr());
  Copy->AssignUsername(newuname);
  if (!Copy->SaveChanges()) return nullptr;
  return Copy;
}

void TCorvaneUser::Assign(const TCorvaneUser* Source) {
  if (Source == nullptr || Source == this) return;
  FUserID = Source->FUserID;
  FUsername = Source->FUsername;
  FDescription = Source->FDescription;
  FSalt = Source->FSalt;
  FPassword = Source->FPassword;
  // Clears this account's own keys first, so references to them end here; the new items are
  // copies, not shared.
  FPubKeys.Assign(Source->FPubKeys);
  FHomeDir = Source->FHomeDir;
  FPermissions.Assign(&Source->FPermissions);
  FVirtualFolders.Assign(Source->FVirtualFolders);
  FAuthTypes = Source->FAuthTypes;
  FAuthAll = Source->FAuthAll;
  FAllowSSH = Source->FAllowSSH;
  FAllowSFTP = Source->FAllowSFTP;
  FAllowForward = Source->FAllowForward;
  FAllowWebDAV = Source->FAllowWebDAV;
  FAccountStatus = Source->FAccountStatus;
  FAutoDisable = Source->FAutoDisable;
  FAutoDisWhen = Source->FAutoDisWhen;
  FAllowedIPs = Source->FAllowedIPs;
  FAllowedFwd = Source->FAllowedFwd;
  FWinPasswd = Source->FWinPasswd;
  FIsAdmin = Source->FIsAdmin;
}

void TCorvaneUser::Assign(const platform::TPersistent* Source) {
  if (Source == nullptr) return;
  if (const auto* Other = dynamic_cast<const TCorvaneUser*>(Source)) return Assign(Other);
  TPersistent::Assign(Source);
}

}  // namespace corvane::core
