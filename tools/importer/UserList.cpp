/*
 * Lists the stored properties of the file rights and virtual folders, and copies these objects
 * from one another. Each table ties a stored name to a getter, a setter and a default, or to an
 * owned object reached in place. A folder item holds its rights by value and hands their copying
 * on to them. The folder list goes to and from XML through the object document functions.
 */
#include "tools/importer/UserList.h"

#include "tools/importer/ObjectXML.h"

namespace corvane::importer {

std::span<const TPropertyInfo> TPermissions::PublishedProperties() const {
  using C = TPermissions;
  // Static, because the returned span still refers to the table after the call has ended.
  static const TPropertyInfo Table[] = {
      Property<&C::canGetFile, &C::SetcanGetFile>("canGetFile", false),
      Property<&C::canPutFile, &C::SetcanPutFile>("canPutFile", false),
      Property<&C::canDelFile, &C::SetcanDelFile>("canDelFile", false),
      Property<&C::canModFile, &C::SetcanModFile>("canModFile", false),
      Property<&C::canRenFile, &C::SetcanRenFile>("canRenFile", false),
      Property<&C::canListDir, &C::SetcanListDir>("canListDir", false),
      Property<&C::canMakeDir, &C::SetcanMakeDir>("canMakeDir", false),
      Property<&C::canDelDir, &C::SetcanDelDir>("canDelDir", false),
      Property<&C::canRenDir, &C::SetcanRenDir>("canRenDir", false),
  };
  return Table;
}

void TPermissions::Assign(const platform::TPersistent* Source) {
  // Tested before the cast: a null pointer casts to null too and would otherwise reach the base
  // call below.
  if (Source == nullptr) return;
  const auto* Other = dynamic_cast<const TPermissions*>(Source);
  if (Other == nullptr) return TPersistent::Assign(Source);
  FcanGetFile = Other->FcanGetFile;
  FcanPutFile = Other->FcanPutFile;
  FcanDelFile = Other->FcanDelFile;
  FcanModFile = Other->FcanModFile;
  FcanRenFile = Other->FcanRenFile;
  FcanListDir = Other->FcanListDir;
  FcanMakeDir = Other->FcanMakeDir;
  FcanDelDir = Other->FcanDelDir;
  FcanRenDir = Other->FcanRenDir;
}

std::span<const TPropertyInfo> TSSHFolderCollectionItem::PublishedProperties() const {
  using C = TSSHFolderCollectionItem;
  static const TPropertyInfo Table[] = {
      Property<&C::VirtualDir, &C::SetVirtualDir>("VirtualDir", ""),
      Property<&C::ActualDir, &C::SetActualDir>("ActualDir", ""),
      ObjectProperty<&C::Permissions>("Permissions"),
      Property<&C::Visible, &C::SetVisible>("Visible", false),
  };
  return Table;
}

void TSSHFolderCollectionItem::Assign(const platform::TPersistent* Source) {
  // A null Source also gives null here, so unlike in TPermissions it goes to the base together
  // with objects of other types.
  const auto* Other = dynamic_cast<const TSSHFolderCollectionItem*>(Source);
  if (Other == nullptr) return TCollectionItem::Assign(Source);
  FVirtualDir = Other->FVirtualDir;
  FActualDir = Other->FActualDir;
  // Copies the values into this item's own rights object, so later changes to either folder's
  // rights do not affect the other.
  FPermissions.Assign(&Other->FPermissions);
  FVisible = Other->FVisible;
}

std::string TSSHFolderCollection::AsXML() { return WriteObjectDocument("VirtualFolders", *this); }

void TSSHFolderCollection::SetFromXML(std::string_view Text) { ReadObjectDocument(Text, *this); }

}  // namespace corvane::importer
