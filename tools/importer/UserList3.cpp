/*
 * Holds the old user list in memory: accounts with their keys, folders, rights and script lists,
 * found by name and checked by password or key. The property tables describe what the XML document
 * stores, and the configuration object at the root reads or writes the whole tree through them.
 * Password checks use the salt and hash kept in the account, so these two must change together.
 * Key checks join the stored lines to one text and compare a presented key with it.
 */
#include "tools/importer/UserList3.h"

#include "core/Helpers.h"
#include "platform/Text.h"
#include "ssh/SSHKeys.h"
#include "tools/importer/Config3.h"
#include "tools/importer/ObjectXML.h"

namespace corvane::importer {

namespace {

// In the order of the TAccountStatus values: asEnabled is 0, asDisabled is 1.
constexpr std::string_view AccountStatusIdentifiers[] = {"asEnabled", "asDisabled"};

// The lines "a" and "b" give "a\r\nb\r\n"; a list without lines gives an empty text.
std::string JoinLines(const platform::TStrings& Lines) {
  std::string Text;
  for (int32_t I = 0; I < Lines.Count(); ++I) (Text += Lines.Strings(I)) += "\r\n";
  return Text;
}

}  // namespace

// ---- Public keys ----

std::span<const TPropertyInfo> TSSHPubKeyCollectionItem::PublishedProperties() const {
  using C = TSSHPubKeyCollectionItem;
  static const TPropertyInfo Table[] = {
      Property<&C::KeyName, &C::SetKeyName>("KeyName", ""),
      ObjectProperty<&C::PubKey>("PubKey"),
  };
  return Table;
}

void TSSHPubKeyCollectionItem::SetPubKey(const platform::TStrings& Value) {
  // The same joined form that PubKeyText returns, so the text tested here is the text that
  // KeyValid later compares.
  const std::string Text = JoinLines(Value);
  ssh::TSSHKey Key;
  if (Key.LoadPublicKey(Text.data(), static_cast<int32_t>(Text.size())) == ssh::SSH_KEY_OK) {
    FPubKey.Assign(&Value);
  } else {
    // A refused text also drops the lines held before; KeyName stays.
    FPubKey.Clear();
  }
}

std::string TSSHPubKeyCollectionItem::PubKeyText() const { return JoinLines(FPubKey); }

void TSSHPubKeyCollectionItem::Assign(const platform::TPersistent* Source) {
  const auto* Other = dynamic_cast<const TSSHPubKeyCollectionItem*>(Source);
  if (Other == nullptr) return TCollectionItem::Assign(Source);
  FKeyName = Other->FKeyName;
  FPubKey.Assign(&Other->FPubKey);
}

std::string TSSHPubKeyCollection::AsXML() { return WriteObjectDocument("PublicKeys", *this); }

void TSSHPubKeyCollection::SetFromXML(std::string_view Text) { ReadObjectDocument(Text, *this); }

// ---- Users ----

std::span<const TPropertyInfo> TSSHUserCollectionItem::PublishedProperties() const {
  using C = TSSHUserCollectionItem;
  // Password is tied to AssignPasswordHash, which stores the text unchanged. Tied to SetPassword,
  // a hash read from the document would be hashed again.
  static const TPropertyInfo Table[] = {
      Property<&C::Username, &C::SetUsername>("Username", ""),
      Property<&C::Description, &C::SetDescription>("Description", ""),
      Property<&C::Salt, &C::SetSalt>("Salt", ""),
      Property<&C::Password, &C::AssignPasswordHash>("Password", ""),
      ObjectProperty<&C::PubKeys>("PubKeys"),
      Property<&C::HomeDir, &C::SetHomeDir>("HomeDir", ""),
      ObjectProperty<&C::Permissions>("Permissions"),
      ObjectProperty<&C::VirtualFolders>("VirtualFolders"),
      Property<&C::AuthTypes, &C::SetAuthTypes>("AuthTypes", 0),
      Property<&C::AuthAll, &C::SetAuthAll>("AuthAll", false),
      Property<&C::AllowSSH, &C::SetAllowSSH>("AllowSSH", false),
      Property<&C::AllowSFTP, &C::SetAllowSFTP>("AllowSFTP", false),
      Property<&C::AllowForward, &C::SetAllowForward>("AllowForward", false),
      Property<&C::AccountStatus, &C::SetAccountStatus>("AccountStatus", asEnabled, AccountStatusIdentifiers),
      Property<&C::AutoDisable, &C::SetAutoDisable>("AutoDisable", false),
      Property<&C::AutoDisWhen, &C::SetAutoDisWhen>("AutoDisWhen", 0),
      Property<&C::AllowedIPs, &C::SetAllowedIPs>("AllowedIPs", ""),
      Property<&C::AllowedFwd, &C::SetAllowedFwd>("AllowedFwd", ""),
      Property<&C::UseSafeUp, &C::SetUseSafeUp>("UseSafeUp", false),
      Property<&C::WinPasswd, &C::SetWinPasswd>("WinPasswd", false),
      ObjectProperty<&C::EventHandlers>("EventHandlers"),
  };
  return Table;
}

bool TSSHUserCollectionItem::PasswordValid(const std::string& Password) const {
  return core::PasswordHashMatches(FSalt, FPassword, Password);
}

bool TSSHUserCollectionItem::SetPassword(const std::string& Password) {
  try {
    // The old format knows only the Windows-1252 form.
    std::string Salt = core::NewSalt();
    std::optional<std::string> Hash = core::LegacySaltedPasswordHash(Salt, Password);
    if (!Hash) return false;
    // Reached only once the hash exists, so a failure further up leaves the old salt and hash in
    // place as a matching pair.
    FPassword = std::move(*Hash);
    FSalt = std::move(Salt);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The index is the key's position in PubKeys, so it holds only until that list changes.
int32_t TSSHUserCollectionItem::KeyValid(ssh::TSSHKey& Key) const {
  for (int32_t I = 0; I < FPubKeys.Count(); ++I) {
    if (core::KeyMatchesPubKey(Key, FPubKeys.Items(I).PubKeyText())) return I;
  }
  return -1;
}

// A linear search from the front: of two users named "Anna" and "ANNA" the first is returned for
// either spelling.
int32_t TSSHUserCollection::FindUser(std::string_view UserName) const {
  for (int32_t I = 0; I < Count(); ++I) {
    if (platform::SameTextASCII(Items(I).Username(), UserName)) return I;
  }
  return -1;
}

// ---- The document ----

std::span<const TPropertyInfo> TSSHUserCfg::PublishedProperties() const {
  static const TPropertyInfo Table[] = {ObjectProperty<&TSSHUserCfg::Users>("Users")};
  return Table;
}

std::string TSSHUserCfg::AsXML() { return WriteObjectDocument("SSHDUserCfg", *this); }

bool TSSHUserCfg::SetFromXML(std::string_view Text) {
  // Done before the read, so when ReadObjectDocument raises, the lists have already been emptied.
  for (int32_t I = 0; I < FUsers.Count(); ++I) FUsers.Items(I).RecycleEventHandlers();
  ReadObjectDocument(Text, *this);
  return true;
}

// Without a text, SetFromXML is not called and the users held so far stay. An existing file with
// no bytes is still a text, so it does go to SetFromXML, whose exceptions pass on to the caller.
bool TSSHUserCfg::LoadFromFile(const std::string& FileName) {
  const std::optional<std::string> Text = LoadDocumentFile(FileName);
  return Text && SetFromXML(*Text);
}

// The document is complete before SaveDocumentFile starts, so an exception while building it
// leaves the file alone.
void TSSHUserCfg::SaveToFile(const std::string& FileName) { SaveDocumentFile(AsXML(), FileName); }

}  // namespace corvane::importer
