// The old version's file rights and virtual folders, as its user list stores them.
#pragma once

#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "tools/importer/PublishedProperties.h"

namespace corvane::importer {

// Nine file rights, all false when made.
class TPermissions final : public platform::TPersistent, public TPublishedObject {
public:
  TPermissions() { ApplyDefaults(*this); }

  bool canGetFile() const noexcept { return FcanGetFile; }
  void SetcanGetFile(bool Value) noexcept { FcanGetFile = Value; }
  bool canPutFile() const noexcept { return FcanPutFile; }
  void SetcanPutFile(bool Value) noexcept { FcanPutFile = Value; }
  bool canDelFile() const noexcept { return FcanDelFile; }
  void SetcanDelFile(bool Value) noexcept { FcanDelFile = Value; }
  bool canModFile() const noexcept { return FcanModFile; }
  void SetcanModFile(bool Value) noexcept { FcanModFile = Value; }
  bool canRenFile() const noexcept { return FcanRenFile; }
  void SetcanRenFile(bool Value) noexcept { FcanRenFile = Value; }
  bool canListDir() const noexcept { return FcanListDir; }
  void SetcanListDir(bool Value) noexcept { FcanListDir = Value; }
  bool canMakeDir() const noexcept { return FcanMakeDir; }
  void SetcanMakeDir(bool Value) noexcept { FcanMakeDir = Value; }
  bool canDelDir() const noexcept { return FcanDelDir; }
  void SetcanDelDir(bool Value) noexcept { FcanDelDir = Value; }
  bool canRenDir() const noexcept { return FcanRenDir; }
  void SetcanRenDir(bool Value) noexcept { FcanRenDir = Value; }

  // Copies the nine rights of another TPermissions; nothing when given none; the base refuses
  // anything else.
  void Assign(const platform::TPersistent* Source) override;

  std::string_view ClassName() const override { return "TPermissions"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
  bool FcanGetFile = false;
  bool FcanPutFile = false;
  bool FcanDelFile = false;
  bool FcanModFile = false;
  bool FcanRenFile = false;
  bool FcanListDir = false;
  bool FcanMakeDir = false;
  bool FcanDelDir = false;
  bool FcanRenDir = false;
};

// One virtual folder.
class TSSHFolderCollectionItem final : public platform::TCollectionItem, public TPublishedObject {
public:
  TSSHFolderCollectionItem() { ApplyDefaults(*this); }

  const std::string& VirtualDir() const noexcept { return FVirtualDir; }
  void SetVirtualDir(std::string Value) { FVirtualDir = std::move(Value); }
  const std::string& ActualDir() const noexcept { return FActualDir; }
  void SetActualDir(std::string Value) { FActualDir = std::move(Value); }
  // Owned; read in place.
  TPermissions& Permissions() noexcept { return FPermissions; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) noexcept { FVisible = Value; }

  // From another folder item: its names, rights and visibility.
  void Assign(const platform::TPersistent* Source) override;

  std::string_view ClassName() const override { return "TSSHFolderCollectionItem"; }
  std::span<const TPropertyInfo> PublishedProperties() const override;

private:
  std::string FVirtualDir;
  std::string FActualDir;
  TPermissions FPermissions;
  bool FVisible = false;
};

class TSSHFolderCollection final : public platform::TCollectionOf<TSSHFolderCollectionItem>, public TPublishedObject {
public:
  // The collection alone as a document with the root VirtualFolders, and back.
  std::string AsXML();
  void SetFromXML(std::string_view Text);

  std::string_view ClassName() const override { return "TSSHFolderCollection"; }
  std::span<const TPropertyInfo> PublishedProperties() const override { return {}; }
};

}  // namespace corvane::importer
