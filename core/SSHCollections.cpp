/*
 * Copies folder and key items field by field, and lets a public key in only after a trial load. A
 * source given as a base pointer goes to the typed copy when its class matches; null or another
 * class falls through to the base class.
 */
#include "core/SSHCollections.h"

#include "ssh/SSHKeys.h"

namespace corvane::core {

void TSSHFolderCollectionItem::Assign(const TSSHFolderCollectionItem& Source) {
  FVirtualDir = Source.FVirtualDir;
  FActualDir = Source.FActualDir;
  FPermissions.Assign(&Source.FPermissions);
  FVisible = Source.FVisible;
}

void TSSHFolderCollectionItem::Assign(const platform::TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TSSHFolderCollectionItem*>(Source)) return Assign(*Other);
  TCollectionItem::Assign(Source);
}

void TSSHPubKeyCollectionItem::SetPubKey(const std::string& Value) {
  // The loaded key is thrown away and the text kept byte for byte. A failed load also erases the
  // key held before.
  ssh::TSSHKey Key;
  const bool Loads = Key.LoadPublicKey(Value.data(), static_cast<int32_t>(Value.size())) == ssh::SSH_KEY_OK;
  FPubKey = Loads ? Value : std::string();
}

void TSSHPubKeyCollectionItem::Assign(const TSSHPubKeyCollectionItem& Source) {
  FKeyName = Source.FKeyName;
  FPubKey = Source.FPubKey;
}

void TSSHPubKeyCollectionItem::Assign(const platform::TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TSSHPubKeyCollectionItem*>(Source)) return Assign(*Other);
  TCollectionItem::Assign(Source);
}

}  // namespace corvane::core
