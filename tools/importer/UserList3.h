// The old version's user list (sshdusers.xml): accounts with their public keys, virtual
// folders, rights and script lists.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "platform/Clock.h"
#include "platform/StringList.h"
#include "tools/importer/PublishedProperties.h"
#include "tools/importer/SSHEventHandlers.h"
#include "tools/importer/UserList.h"

namespace corvane::ssh {
class TSSHKey;
}

namespace corvane::importer {

enum TAccountStatus : uint8_t { asEnabled, asDisabled };

// One stored public key: its name and the lines of its text.
class TSSHPubKeyCollectionItem final : public platform::TCollectionItem, public TPublishedObject {
public:
  TSSHPubKeyCollectionItem() { ApplyDefaults(*this); }

  const std::string& KeyName() const noexcept { return FKeyName; }
  void SetKeyName(std::string Value) { FKeyName = std::move(Value); }
  // Owned; read in place, without validation.
  platform::TStringList& PubKey() noexcept { return FPubKey; }
  // Takes the lines when, joined with CR LF, they load as an SSH public key; else empties them.
  void SetPubKey(const platform::TStrings& Value);
  // The lines joined, each followed by CR LF.
  std::string PubKeyText() const;

  // From another key item: its name and lines.
  void Assign(const platform::TPersistent* Source) override;

  std::string_view ClassName() const override { return "TSSHPubKeyCollectionItem"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
  std::string FKeyName;
  platform::TStringList FPubKey;
};

class TSSHPubKeyCollection final : public platform::TCollectionOf<TSSHPubKeyCollectionItem>, public TPublishedObject {
public:
  // The collection alone as a document with the root PublicKeys, and back.
  std::string AsXML();
  void SetFromXML(std::string_view Text);

  std::string_view ClassName() const override { return "TSSHPubKeyCollection"; }
  std::span<const TPropertyInfo> PublishedProperties() const override { return {}; }
};

// One old account; everything empty, zero or false when made.
class TSSHUserCollectionItem final : public platform::TCollectionItem, public TPublishedObject {
public:
  TSSHUserCollectionItem() { ApplyDefaults(*this); }

  const std::string& Username() const noexcept { return FUsername; }
  void SetUsername(std::string Value) { FUsername = std::move(Value); }
  const std::string& Description() const noexcept { return FDescription; }
  void SetDescription(std::string Value) { FDescription = std::move(Value); }
  // 8 upper-case hex digits.
  const std::string& Salt() const noexcept { return FSalt; }
  void SetSalt(std::string Value) { FSalt = std::move(Value); }
  // The stored property Password: the salted hash, 32 lower-case hex digits.
  const std::string& Password() const noexcept { return FPassword; }
  void AssignPasswordHash(std::string Value) { FPassword = std::move(Value); }
  TSSHPubKeyCollection& PubKeys() noexcept { return FPubKeys; }
  const std::string& HomeDir() const noexcept { return FHomeDir; }
  void SetHomeDir(std::string Value) { FHomeDir = std::move(Value); }
  // The rights in the home folder.
  TPermissions& Permissions() noexcept { return FPermissions; }
  TSSHFolderCollection& VirtualFolders() noexcept { return FVirtualFolders; }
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
  bool UseSafeUp() const noexcept { return FUseSafeUp; }
  void SetUseSafeUp(bool Value) noexcept { FUseSafeUp = Value; }
  bool WinPasswd() const noexcept { return FWinPasswd; }
  void SetWinPasswd(bool Value) noexcept { FWinPasswd = Value; }
  TSSHEventHandlers& EventHandlers() noexcept { return FEventHandlers; }

  // The stored salted hash (the old Windows-1252 form) was made from Password.
  bool PasswordValid(const std::string& Password) const;
  // A new salt and the old form's salted hash of Password; false when a step failed or the
  // password has no Windows-1252 form.
  bool SetPassword(const std::string& Password);
  // Index of the first stored key with Key's SHA-1 fingerprint, or -1.
  int32_t KeyValid(ssh::TSSHKey& Key) const;
  // Empties the script lists.
  void RecycleEventHandlers() { FEventHandlers.ClearAll(); }

  std::string_view ClassName() const override { return "TSSHUserCollectionItem"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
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
  TAccountStatus FAccountStatus = asEnabled;
  bool FAutoDisable = false;
  platform::TDateTime FAutoDisWhen = 0;
  std::string FAllowedIPs;
  std::string FAllowedFwd;
  bool FUseSafeUp = false;
  bool FWinPasswd = false;
  TSSHEventHandlers FEventHandlers;
};

class TSSHUserCollection final : public platform::TCollectionOf<TSSHUserCollectionItem>, public TPublishedObject {
public:
  // Index of the first user whose name equals UserName, the letters A to Z compared without
  // regard to case; -1 when none.
  int32_t FindUser(std::string_view UserName) const;

  // The collection's lock, for callers that share it (the collection itself never takes it):
  // Lock enters it without waiting and tells whether it did; Unlock leaves it (only after a
  // Lock that succeeded, on the same thread).
  bool Lock() { return FLock.try_lock(); }
  void Unlock() { FLock.unlock(); }

  std::string_view ClassName() const override { return "TSSHUserCollection"; }
  std::span<const TPropertyInfo> PublishedProperties() const override { return {}; }

private:
  std::mutex FLock;
};

// The user list document: its one property Users.
class TSSHUserCfg final : public platform::TPersistent, public TPublishedObject {
public:
  TSSHUserCfg() = default;
  TSSHUserCfg(const TSSHUserCfg&) = delete;
  TSSHUserCfg& operator=(const TSSHUserCfg&) = delete;

  TSSHUserCollection& Users() noexcept { return FUsers; }

  std::string AsXML();
  // Empties the script lists of the users held so far, then reads the document (which replaces
  // the list); true. Raises as ReadObjectDocument.
  bool SetFromXML(std::string_view Text);
  // False when the file does not exist; else its bytes, taken in the ANSI code page, go to
  // SetFromXML.
  bool LoadFromFile(const std::string& FileName);
  // AsXML in the ANSI code page.
  void SaveToFile(const std::string& FileName);

  std::string_view ClassName() const override { return "TSSHUserCfg"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
  TSSHUserCollection FUsers;
};

}  // namespace corvane::importer
