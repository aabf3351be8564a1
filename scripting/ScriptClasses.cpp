/*
 * Publishes the core's session, account, rights, folder and key objects to scripts by binding
 * script names and types to C++ getters and setters. RegisterRecordClasses runs one helper for
 * each group. Objects nested in a record go through AddPart, and both collections go through one
 * template, so a read hands out the live object while a write copies into it. The account's
 * methods meet in CallUserMethod, which tells them apart by upper-case name and gives the script
 * ownership of the accounts it creates or clones.
 */
#include "scripting/ScriptClasses.h"

#include "core/CorvaneUser.h"
#include "core/SSHSession.h"

namespace corvane::scripting {

namespace {

using core::TCorvaneUser;
using core::TPermissions;
using core::TSSHFolderCollection;
using core::TSSHFolderCollectionItem;
using core::TSSHPubKeyCollection;
using core::TSSHPubKeyCollectionItem;
using core::TSSHSession;
using platform::TObject;
using platform::TPersistent;
using script::FromScriptValue;
using script::TArgs;
using script::TScriptClass;
using script::ToScriptValue;
using script::TValue;

// An object that a record owns: reading lends it to the script; writing copies the given
// object's contents into it, so the record keeps owning its own.
template <class C, class F>
void AddPart(TScriptClass& Class, std::string_view Name, std::string_view Type, F Part) {
  // Part is captured by value in both accessors because they run long after this function and its
  // caller have returned. C has to be the class that Class was registered for, since the cast of
  // the instance relies on it.
  Class.AddProperty(
      Name, Type, [Part](TObject& I, TArgs) { return ToScriptValue(Part(TScriptClass::Cast<C>(I))); },
      [Part](TObject& I, TArgs, const TValue& Value) {
        // The target is bound by reference so that Assign reaches the record's own object and not
        // a temporary.
        TPersistent& Target = Part(TScriptClass::Cast<C>(I));
        Target.Assign(FromScriptValue<TPersistent*>(Value));
      });
}

void RegisterPermissions(script::TScript& Script) {
  // Nine independent flags, each a plain getter and setter pair, so no AddPart is needed. The
  // session, folder item and account classes name "TPermissions" as a property type.
  Script.AddClass<TPermissions>("TPermissions", "TPersistent")
      .AddProperty("canGetFile", "Boolean", &TPermissions::canGetFile, &TPermissions::SetcanGetFile)
      .AddProperty("canPutFile", "Boolean", &TPermissions::canPutFile, &TPermissions::SetcanPutFile)
      .AddProperty("canDelFile", "Boolean", &TPermissions::canDelFile, &TPermissions::SetcanDelFile)
      .AddProperty("canModFile", "Boolean", &TPermissions::canModFile, &TPermissions::SetcanModFile)
      .AddProperty("canRenFile", "Boolean", &TPermissions::canRenFile, &TPermissions::SetcanRenFile)
      .AddProperty("canListDir", "Boolean", &TPermissions::canListDir, &TPermissions::SetcanListDir)
      .AddProperty("canMakeDir", "Boolean", &TPermissions::canMakeDir, &TPermissions::SetcanMakeDir)
      .AddProperty("canDelDir", "Boolean", &TPermissions::canDelDir, &TPermissions::SetcanDelDir)
      .AddProperty("canRenDir", "Boolean", &TPermissions::canRenDir, &TPermissions::SetcanRenDir);
}

// A collection class whose default property and Add give items of class ItemName.
template <class TList>
void RegisterCollection(script::TScript& Script, std::string_view Name, std::string_view ItemName) {
  // The heading is put together at run time because the result type differs: for the folders it
  // reads "function Add: TSSHFolderCollectionItem".
  const std::string AddHeading = "function Add: " + std::string(ItemName);
  Script.AddClass<TList>(Name, "TCollection")
      .AddIndexedProperty(
          "Items", 1, ItemName,
          [](TObject& I, TArgs Index) {
            // Items takes a 32-bit index, so the script's integer is cast first. The result is the
            // collection's own item, which a script can then change in place.
            return ToScriptValue(TScriptClass::Cast<TList>(I).Items(static_cast<int32_t>(Index[0].AsInteger())));
          },
          [](TObject& I, TArgs Index, const TValue& Value) {
            // Writing to an index fills the item already at that place: the collection keeps its
            // length and its item object, and the given object stays with whoever owned it.
            TScriptClass::Cast<TList>(I)
                .Items(static_cast<int32_t>(Index[0].AsInteger()))
                .Assign(FromScriptValue<TPersistent*>(Value));
          },
          true)
      .AddMethod(AddHeading, [](TObject* I, const TScriptClass&, const std::string&, TArgs) {
        // The new item goes back to the script, which sets its properties afterwards; there is no
        // separate insert step. This handler serves a single method, so it ignores the class and
        // name it is given.
        return ToScriptValue(TScriptClass::Cast<TList>(*I).Add());
      });
}

void RegisterFolders(script::TScript& Script) {
  // The class is kept in a reference because AddPart is a free function and cannot stand inside
  // the chain of calls. The chain stops for the nested object and resumes on the same class after
  // it.
  TScriptClass& Item = Script.AddClass<TSSHFolderCollectionItem>("TSSHFolderCollectionItem", "TCollectionItem")
                           .AddProperty("VirtualDir", "WideString", &TSSHFolderCollectionItem::VirtualDir,
                                        &TSSHFolderCollectionItem::SetVirtualDir)
                           .AddProperty("ActualDir", "WideString", &TSSHFolderCollectionItem::ActualDir,
                                        &TSSHFolderCollectionItem::SetActualDir);
  // The explicit reference return type matters: without it the lambda would return by value, and
  // AddPart needs the item's own rights object.
  AddPart<TSSHFolderCollectionItem>(Item, "Permissions", "TPermissions",
                                    [](TSSHFolderCollectionItem& F) -> TPersistent& { return F.Permissions(); });
  Item.AddProperty("Visible", "Boolean", &TSSHFolderCollectionItem::Visible, &TSSHFolderCollectionItem::SetVisible);
  // Follows its item class, whose name serves as the type of Items and as the result type of Add.
  RegisterCollection<TSSHFolderCollection>(Script, "TSSHFolderCollection", "TSSHFolderCollectionItem");
}

void RegisterKeys(script::TScript& Script) {
  // Both properties are texts without a nested object, so one unbroken chain is enough here.
  Script.AddClass<TSSHPubKeyCollectionItem>("TSSHPubKeyCollectionItem", "TCollectionItem")
      .AddProperty("KeyName", "WideString", &TSSHPubKeyCollectionItem::KeyName, &TSSHPubKeyCollectionItem::SetKeyName)
      .AddProperty("PubKey", "AnsiString", &TSSHPubKeyCollectionItem::PubKey, &TSSHPubKeyCollectionItem::SetPubKey);
  RegisterCollection<TSSHPubKeyCollection>(Script, "TSSHPubKeyCollection", "TSSHPubKeyCollectionItem");
}

void RegisterSession(script::TScript& Script) {
  // Every simple property of the session has a setter, so a script can change even ClientIP or
  // UserAuthenticated. To make one read-only, register it without the setter, as the account class
  // does for its UserID.
  TScriptClass& Session =
      Script.AddClass<TSSHSession>("TSSHSession", "TPersistent")
          .AddProperty("ClientIP", "AnsiString", &TSSHSession::ClientIP, &TSSHSession::SetClientIP)
          .AddProperty("ClientSoftware", "WideString", &TSSHSession::ClientSoftware, &TSSHSession::SetClientSoftware)
          .AddProperty("ClientKey", "WideString", &TSSHSession::ClientKey, &TSSHSession::SetClientKey)
          .AddProperty("SID_ProductName", "WideString", &TSSHSession::SID_ProductName, &TSSHSession::SetSID_ProductName)
          .AddProperty("SID_VendorID", "WideString", &TSSHSession::SID_VendorID, &TSSHSession::SetSID_VendorID)
          .AddProperty("SID_Version", "WideString", &TSSHSession::SID_Version, &TSSHSession::SetSID_Version)
          .AddProperty("SID_BuildNo", "Int64", &TSSHSession::SID_BuildNo, &TSSHSession::SetSID_BuildNo)
          .AddProperty("UserAuthenticated", "Boolean", &TSSHSession::UserAuthenticated,
                       &TSSHSession::SetUserAuthenticated)
          .AddProperty("AllowNextOperation", "Boolean", &TSSHSession::AllowNextOperation,
                       &TSSHSession::SetAllowNextOperation)
          .AddProperty("CustomData", "string", &TSSHSession::CustomData, &TSSHSession::SetCustomData);
  // A script can edit this list in place through the lent object, or assign another list, whose
  // contents are then copied over.
  AddPart<TSSHSession>(Session, "CustomDataEx", "TStringList",
                       [](TSSHSession& S) -> TPersistent& { return S.CustomDataEx(); });
  Session.AddProperty("ReqUsername", "string", &TSSHSession::ReqUsername, &TSSHSession::SetReqUsername)
      .AddProperty("ReqPassword", "string", &TSSHSession::ReqPassword, &TSSHSession::SetReqPassword)
      .AddProperty("UserID", "AnsiString", &TSSHSession::UserID, &TSSHSession::SetUserID);
  AddPart<TSSHSession>(Session, "Permissions", "TPermissions",
                       [](TSSHSession& S) -> TPersistent& { return S.Permissions(); });
  Session.AddProperty("HomeDir", "string", &TSSHSession::HomeDir, &TSSHSession::SetHomeDir);
  // This is a second rights object beside Permissions. After a script assigns Permissions to
  // HomeDirPermissions the flags are equal but still separate: clearing canDelFile in one later
  // does not clear it in the other.
  AddPart<TSSHSession>(Session, "HomeDirPermissions", "TPermissions",
                       [](TSSHSession& S) -> TPersistent& { return S.HomeDirPermissions(); });
  AddPart<TSSHSession>(Session, "VirtualFolders", "TSSHFolderCollection",
                       [](TSSHSession& S) -> TPersistent& { return S.VirtualFolders(); });
}

void RegisterUser(script::TScript& Script) {
  // Six headings share one handler, which gets the method's name. A new method needs a heading
  // here and a branch in CallUserMethod; without the branch, a call on an account just returns 0.
  // UserID, Username, Salt and Password have no setter, so scripts can only read them, and a new
  // password has to go through SetPassword.
  TScriptClass& User =
      Script.AddClass<TCorvaneUser>("TCorvaneUser", "TPersistent")
          .AddMethod("constructor Create", CallUserMethod)
          .AddMethod("destructor Destroy", CallUserMethod)
          .AddMethod("function SetPassword(const Password: string): boolean", CallUserMethod)
          .AddMethod("function Clone(newuname: string): TCorvaneUser", CallUserMethod)
          .AddMethod("function LoadFromDB(uid: string): boolean", CallUserMethod)
          .AddMethod("function SaveChanges: boolean", CallUserMethod)
          .AddProperty("UserID", "AnsiString", &TCorvaneUser::UserID)
          .AddProperty("Username", "string", &TCorvaneUser::Username)
          .AddProperty("Description", "string", &TCorvaneUser::Description, &TCorvaneUser::SetDescription)
          .AddProperty("Salt", "string", &TCorvaneUser::Salt)
          .AddProperty("Password", "string", &TCorvaneUser::Password);
  // The account's own collection is lent, so PubKeys.Add in a script adds the key to this account
  // directly. VirtualFolders below works in the same way.
  AddPart<TCorvaneUser>(User, "PubKeys", "TSSHPubKeyCollection",
                        [](TCorvaneUser& U) -> TPersistent& { return U.PubKeys(); });
  User.AddProperty("HomeDir", "WideString", &TCorvaneUser::HomeDir, &TCorvaneUser::SetHomeDir);
  AddPart<TCorvaneUser>(User, "Permissions", "TPermissions",
                        [](TCorvaneUser& U) -> TPersistent& { return U.Permissions(); });
  AddPart<TCorvaneUser>(User, "VirtualFolders", "TSSHFolderCollection",
                        [](TCorvaneUser& U) -> TPersistent& { return U.VirtualFolders(); });
  // AccountStatus is typed by the enumeration TAccountStatus, which is not added here:
  // TScriptFDM::RegisterNames adds it before it registers these classes.
  User.AddProperty("AuthTypes", "Integer", &TCorvaneUser::AuthTypes, &TCorvaneUser::SetAuthTypes)
      .AddProperty("AuthAll", "Boolean", &TCorvaneUser::AuthAll, &TCorvaneUser::SetAuthAll)
      .AddProperty("AllowSSH", "Boolean", &TCorvaneUser::AllowSSH, &TCorvaneUser::SetAllowSSH)
      .AddProperty("AllowSFTP", "Boolean", &TCorvaneUser::AllowSFTP, &TCorvaneUser::SetAllowSFTP)
      .AddProperty("AllowForward", "Boolean", &TCorvaneUser::AllowForward, &TCorvaneUser::SetAllowForward)
      .AddProperty("AllowWebDAV", "Boolean", &TCorvaneUser::AllowWebDAV, &TCorvaneUser::SetAllowWebDAV)
      .AddProperty("AccountStatus", "TAccountStatus", &TCorvaneUser::AccountStatus, &TCorvaneUser::SetAccountStatus)
      .AddProperty("AutoDisable", "Boolean", &TCorvaneUser::AutoDisable, &TCorvaneUser::SetAutoDisable)
      .AddProperty("AutoDisWhen", "TDateTime", &TCorvaneUser::AutoDisWhen, &TCorvaneUser::SetAutoDisWhen)
      .AddProperty("AllowedIPs", "AnsiString", &TCorvaneUser::AllowedIPs, &TCorvaneUser::SetAllowedIPs)
      .AddProperty("AllowedFwd", "AnsiString", &TCorvaneUser::AllowedFwd, &TCorvaneUser::SetAllowedFwd)
      .AddProperty("WinPasswd", "Boolean", &TCorvaneUser::WinPasswd, &TCorvaneUser::SetWinPasswd)
      .AddProperty("IsAdmin", "Boolean", &TCorvaneUser::IsAdmin, &TCorvaneUser::SetIsAdmin);
}

}  // namespace

// Classes are registered before those that refer to them by name: rights first, then folders and
// keys, then the session and the account that hold them. Keep this order when adding a class.
void RegisterRecordClasses(script::TScript& Script) {
  RegisterPermissions(Script);
  RegisterFolders(Script);
  RegisterKeys(Script);
  RegisterSession(Script);
  RegisterUser(Script);
}

TValue CallUserMethod(TObject* Instance, const TScriptClass& Class, const std::string& Name, TArgs Args) {
  // Has to come before the null test, because a constructor call has no instance yet. The value
  // carries Class along with the pointer, so the script knows the new object's type, and owns the
  // account from here on.
  if (Name == "CREATE") return TValue::Owned(std::make_unique<TCorvaneUser>(), &Class);
  // Everything below works on an existing account. A call without one gives 0 instead of reaching
  // the cast, which dereferences the pointer.
  if (Instance == nullptr) return TValue(int64_t{0});
  auto& User = TScriptClass::Cast<TCorvaneUser>(*Instance);
  // Arguments are read by position, so Args[0] relies on the heading in RegisterUser declaring one
  // parameter.
  if (Name == "SETPASSWORD") return TValue(User.SetPassword(Args[0].AsString()));
  if (Name == "LOADFROMDB") return TValue(User.LoadFromDB(Args[0].AsString()));
  if (Name == "SAVECHANGES") return TValue(User.SaveChanges());
  if (Name == "CLONE") {
    // Clone may give back no account. The script then gets nil, which it can test for; otherwise
    // ownership moves into the value, and nothing on this side keeps a pointer to the copy.
    std::unique_ptr<TCorvaneUser> Copy = User.Clone(Args[0].AsString());
    return Copy ? TValue::Owned(std::move(Copy), &Class) : TValue::Nil();
  }
  // Reached by a name without a branch, "DESTROY" included: the account is left as it is and
  // nothing is freed here.
  return TValue(int64_t{0});
}

}  // namespace corvane::scripting
