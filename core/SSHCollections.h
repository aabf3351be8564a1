// A user's virtual folders and stored public keys, as collections that scripts can walk.
#pragma once

#include <cstdint>
#include <string>

#include "core/Permissions.h"
#include "platform/Classes.h"

namespace corvane::core {

// One virtual folder: shown under VirtualDir at the root of the user's SFTP view, mapped to
// the real folder ActualDir.
class TSSHFolderCollectionItem : public platform::TCollectionItem {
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

  void Assign(const TSSHFolderCollectionItem& Source);
  // From a folder item: its fields; any other class is refused.
  void Assign(const platform::TPersistent* Source) override;

private:
  std::string FVirtualDir;
  std::string FActualDir;
  TPermissions FPermissions;
  bool FVisible = false;
};

class TSSHFolderCollection : public platform::TCollectionOf<TSSHFolderCollectionItem> {
public:
  using TCollection::Assign;
  void Assign(const TSSHFolderCollection& Source) { TCollection::Assign(&Source); }
  TSSHFolderCollectionItem& Item(int32_t Index) const { return Items(Index); }
  TSSHFolderCollectionItem& GetSSHFolderCollection(int32_t Index) const { return Items(Index); }
  void SetSSHFolderCollection(int32_t Index, const TSSHFolderCollectionItem& Value) { Items(Index).Assign(Value); }
};

// One stored public key.
class TSSHPubKeyCollectionItem : public platform::TCollectionItem {
public:
  const std::string& KeyName() const noexcept { return FKeyName; }
  void SetKeyName(std::string Value) { FKeyName = std::move(Value); }
  // The key text (ASCII) as a key file holds it.
  const std::string& PubKey() const noexcept { return FPubKey; }
  // Keeps the text only when it loads as an SSH public key; otherwise the key becomes empty.
  void SetPubKey(const std::string& Value);

  // Copies the text as it is, without loading it again.
  void Assign(const TSSHPubKeyCollectionItem& Source);
  // From a key item: its fields; any other class is refused.
  void Assign(const platform::TPersistent* Source) override;

private:
  std::string FKeyName;
  std::string FPubKey;
};

class TSSHPubKeyCollection : public platform::TCollectionOf<TSSHPubKeyCollectionItem> {
public:
  using TCollection::Assign;
  void Assign(const TSSHPubKeyCollection& Source) { TCollection::Assign(&Source); }
  TSSHPubKeyCollectionItem& Item(int32_t Index) const { return Items(Index); }
  TSSHPubKeyCollectionItem& GetSSHKeyCollection(int32_t Index) const { return Items(Index); }
  void SetSSHKeyCollection(int32_t Index, const TSSHPubKeyCollectionItem& Value) { Items(Index).Assign(Value); }
};

}  // namespace corvane::core
