// A user's virtual folders and stored public keys.
#pragma once

#include <cstdint>
#include <string>

#include "core/Collection.h"
#include "core/Permissions.h"

namespace corvane::core {

// One virtual folder: shown under VirtualDir at the root of the user's SFTP view, mapped to
// the real folder ActualDir.
class TSSHFolderCollectionItem {
public:
  const std::string& VirtualDir() const noexcept { return FVirtualDir; }
  void SetVirtualDir(std::string Value) { FVirtualDir = std::move(Value); }
  const std::string& ActualDir() const noexcept { return FActualDir; }
  void SetActualDir(std::string Value) { FActualDir = std::move(Value); }
  TPermissions& Permissions() noexcept { return FPermissions; }
  const TPermissions& Permissions() const noexcept { return FPermissions; }
  void SetPermissions(const TPermissions& Value) noexcept { FPermissions.Assign(&Value); }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) noexcept { FVisible = Value; }

  void Assign(const TSSHFolderCollectionItem& Source) { *this = Source; }

private:
  std::string FVirtualDir;
  std::string FActualDir;
  TPermissions FPermissions;
  bool FVisible = false;
};

class TSSHFolderCollection : public TOwnedCollection<TSSHFolderCollectionItem> {
public:
  TSSHFolderCollectionItem& GetSSHFolderCollection(int32_t Index) { return Item(Index); }
  void SetSSHFolderCollection(int32_t Index, const TSSHFolderCollectionItem& Value) { Item(Index).Assign(Value); }
};

// One stored public key.
class TSSHPubKeyCollectionItem {
public:
  const std::string& KeyName() const noexcept { return FKeyName; }
  void SetKeyName(std::string Value) { FKeyName = std::move(Value); }
  // The key text (ASCII) as a key file holds it.
  const std::string& PubKey() const noexcept { return FPubKey; }
  // Keeps the text only when it loads as an SSH public key; otherwise the key becomes empty.
  void SetPubKey(const std::string& Value);

  // Copies the text as it is, without loading it again.
  void Assign(const TSSHPubKeyCollectionItem& Source) { *this = Source; }

private:
  std::string FKeyName;
  std::string FPubKey;
};

class TSSHPubKeyCollection : public TOwnedCollection<TSSHPubKeyCollectionItem> {
public:
  TSSHPubKeyCollectionItem& GetSSHKeyCollection(int32_t Index) { return Item(Index); }
  void SetSSHKeyCollection(int32_t Index, const TSSHPubKeyCollectionItem& Value) { Item(Index).Assign(Value); }
};

}  // namespace corvane::core
