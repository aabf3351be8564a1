// One account as the configuration database holds it: identity, salted password hash, home
// folder and rights, allowed methods and services, status, allow-lists, public keys and
// virtual folders. It checks a password or a key, sets a new password, copies itself, and loads
// and saves itself through a configuration database object of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Permissions.h"
#include "core/SSHCollections.h"
#include "platform/Classes.h"
#include "platform/Clock.h"

namespace corvane::ssh {
class TSSHKey;
}

namespace corvane::core {

enum TAccountStatus : uint8_t { asEnabled = 0, asDisabled = 1 };

// Bits of AuthTypes.
inline constexpr int32_t AuthTypePublicKey = 2;
inline constexpr int32_t AuthTypePassword = 4;
inline constexpr int32_t AuthTypeKeyboard = 16;

class TCorvaneUser : public platform::TPersistent {
public:
  // A new identifier; everything else empty, false or 0, enabled.
  TCorvaneUser();
  TCorvaneUser(const TCorvaneUser&) = delete;
  TCorvaneUser& operator=(const TCorvaneUser&) = delete;

  // Set by the database object and by the account's own operations only.
  const std::string& UserID() const noexcept { return FUserID; }
  const std::string& Username() const noexcept { return FUsername; }
  const std::string& Salt() const noexcept { return FSalt; }
  // The salted hash in the stored form of SaltedPasswordHash (or, for an account imported from
  // an old installation, LegacySaltedPasswordHash); never the password.
  const std::string& Password() const noexcept { return FPassword; }
  void AssignUserID(std::string Value) { FUserID = std::move(Value); }
  void AssignUsername(std::string Value) { FUsername = std::move(Value); }
  void AssignSalt(std::string Value) { FSalt = std::move(Value); }
  void AssignPasswordHash(std::string Value) { FPassword = std::move(Value); }

  const std::string& Description() const noexcept { return FDescription; }
  void SetDescription(std::string Value) { FDescription = std::move(Value); }
  TSSHPubKeyCollection& PubKeys() noexcept { return FPubKeys; }
  const TSSHPubKeyCollection& PubKeys() const noexcept { return FPubKeys; }
  void SetPubKeys(const TSSHPubKeyCollection& Value) { FPubKeys.Assign(Value); }
  const std::string& HomeDir() const noexcept { return FHomeDir; }
  void SetHomeDir(std::string Value) { FHomeDir = std::move(Value); }
  TPermissions& Permissions() noexcept { return FPermissions; }
  const TPermissions& Permissions() const noexcept { return FPermissions; }
  void SetPermissions(const TPermissions& Value) noexcept { FPermissions.Assign(&Value); }
  TSSHFolderCollection& VirtualFolders() noexcept { return FVirtualFolders; }
  const TSSHFolderCollection& VirtualFolders() const noexcept { return FVirtualFolders; }
  void SetVirtualFolders(const TSSHFolderCollection& Value) { FVirtualFolders.Assign(Value); }
  int32_t AuthTypes() const noexcept { return FAuthTypes; }
  void SetAuthTypes(int32_t Value) noexcept { FAuthTypes = Value; }
  bool AuthAll() const noexcept { return FAuthAll; }
  void SetAuthAll(bool Value) noexcept { FAuthAll = Value; }
  bool AllowSSH() const noexcept { return FAllowSSH; }
  void SetAllowSSH(bool Value) noexcept { FAllowSSH = Value; }
  bool AllowSFTP() const noexcept { return FAllowSFTP; }
  void SetAllowSFTP(bool Value) noexcept { FAllowSFTP = Value; }
  bool AllowForward() const noexcept { return FAllowForward; }
  void SetAllowForward(bool Value) noexcept { FAllowForward = Value; }
  bool AllowWebDAV() const noexcept { return FAllowWebDAV; }
  void SetAllowWebDAV(bool Value) noexcept { FAllowWebDAV = Value; }
  TAccountStatus AccountStatus() const noexcept { return FAccountStatus; }
  void SetAccountStatus(TAccountStatus Value) noexcept { FAccountStatus = Value; }
  bool AutoDisable() const noexcept { return FAutoDisable; }
  void SetAutoDisable(bool Value) noexcept { FAutoDisable = Value; }
  platform::TDateTime AutoDisWhen() const noexcept { return FAutoDisWhen; }
  void SetAutoDisWhen(platform::TDateTime Value) noexcept { FAutoDisWhen = Value; }
  const std::string& AllowedIPs() const noexcept { return FAllowedIPs; }
  void SetAllowedIPs(std::string Value) { FAllowedIPs = std::move(Value); }
  const std::string& AllowedFwd() const noexcept { return FAllowedFwd; }
  void SetAllowedFwd(std::string Value) { FAllowedFwd = std::move(Value); }
  bool WinPasswd() const noexcept { return FWinPasswd; }
  void SetWinPasswd(bool Value) noexcept { FWinPasswd = Value; }
  bool IsAdmin() const noexcept { return FIsAdmin; }
  void SetIsAdmin(bool Value) noexcept { FIsAdmin = Value; }

  // A new argon2id hash of Password (its salt inside it; Salt becomes empty); not saved. False
  // when a step failed.
  bool SetPassword(const std::string& Password);
  // Password matches the stored hash: argon2id, or the salted MD5 of earlier versions.
  bool PasswordValid(const std::string& Password) const;
  // Index of the first stored key that is Key, or -1.
  int32_t KeyValid(ssh::TSSHKey& Key) const;

  // Fills this account from the account whose identifier or name is uid.
  bool LoadFromDB(const std::string& uid);
  // Replaces the stored account, its folders and its keys with this one.
  bool SaveChanges();
  // A saved copy under a new identifier and the name newuname (event handlers stay behind);
  // null when the save failed.
  std::unique_ptr<TCorvaneUser> Clone(const std::string& newuname) const;

  // Copies every field of Source, identity included; null leaves this account as it is.
  void Assign(const TCorvaneUser* Source);
  void Assign(std::nullptr_t) noexcept {}
  // The same from another account (null: unchanged); any other class is refused.
  void Assign(const platform::TPersistent* Source) override;

private:
  std::string FUserID;
  std::string FUsername;
  std::string FDescription;
  std::string FSalt;
  std::string FPassword;
  TSSHPubKeyCollection FPubKeys;
  std::string FHomeDir;
  TPermissions FPermissions;
  TSSHFolderCollection FVirtualFolders;
  int32_t FAuthTypes = 0;
  bool FAuthAll = false;
  bool FAllowSSH = false;
  bool FAllowSFTP = false;
  bool FAllowForward = false;
  bool FAllowWebDAV = false;
  TAccountStatus FAccountStatus = asEnabled;
  bool FAutoDisable = false;
  platform::TDateTime FAutoDisWhen = 0;
  std::string FAllowedIPs;
  std::string FAllowedFwd;
  bool FWinPasswd = false;
  bool FIsAdmin = false;
};

}  // namespace corvane::core
