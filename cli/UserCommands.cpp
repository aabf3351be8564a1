/*
 * Turns the options of one command line into a change to a stored account. Options are checked
 * before the database is opened, so a missing one costs no login. After that a TAccountWork
 * carries the open database and the account in memory, the shared Apply and Find helpers change or
 * search that account, and SaveChanges stores the result. Each failure returns early through
 * ShowError, so a command that stops before SaveChanges drops its changes with the local object.
 * EditUser handles the login itself, because it also accepts an administrator who has no password
 * yet.
 */
#include "cli/UserCommands.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/CLIMessages.h"
#include "cli/CLIRun.h"
#include "cli/KeyPairFiles.h"
#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "platform/Text.h"

namespace corvane::cli {

namespace {

using core::TCorvaneUser;

// Used when TextToInteger gets no number from -pkbits. It has to stay one of KeyBitLengths, since
// AddPK checks the default like a given value and would otherwise refuse every command without
// -pkbits.
constexpr int32_t DefaultKeyBits = 1024;

constexpr char UserPasswordEnv[] = "CORVCLI_USERPWD";
constexpr char KeyPasswordEnv[] = "CORVCLI_PKPASS";

// An administrator logged in, with the account the command works on.
struct TAccountWork {
  // Declared before User, so the account is destroyed first and the database outlives it.
  std::unique_ptr<core::TCVDBObj> Database = core::OpenExistingConfigDatabase();
  TCorvaneUser User;
};

// Logs the administrator in and loads the account named by -username; writes 001 or 009 and
// answers false when either fails.
bool LoginAndLoad(TCLIRun& Run, const std::string& Username, TAccountWork& Work) {
  std::string AdminID;
  // Only 1 counts as a login here. The answer 2, an administrator still without a password, is
  // refused just like 0; EditUser alone gives it a meaning.
  if (Run.Login(Work.Database.get(), AdminID) != 1) {
    Run.ShowError(msg::WrongAdmin);
    return false;
  }
  if (!Work.Database->LoadUserFromDB(Username, Work.User)) {
    Run.ShowError(msg::CannotEditUser, Username);
    return false;
  }
  return true;
}

// The error_code overload does not throw: a path that cannot be examined simply counts as no
// folder.
bool ExistingFolder(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && std::filesystem::is_directory(Path, Error);
}

// An empty password is no password: nothing then logs in with one.
bool ApplyPassword(TCorvaneUser& User, const std::string& Password) {
  if (!Password.empty()) return User.SetPassword(Password);
  // Salt and hash are cleared together, so nothing of the former password remains. As with
  // SetPassword, the caller still has to save the account.
  User.AssignSalt({});
  User.AssignPasswordHash({});
  return true;
}

// Pairs an option name with the member function that stores its value, so that a single loop in
// ApplyAccountOptions serves all the yes/no options.
struct TFlagOption {
  const char* Option;
  void (TCorvaneUser::*Set)(bool);
};

// A row added here takes effect for both adduser and edituser.
constexpr TFlagOption AccountFlags[] = {
    {"iswinpwd", &TCorvaneUser::SetWinPasswd},     {"reqallauth", &TCorvaneUser::SetAuthAll},
    {"allowssh", &TCorvaneUser::SetAllowSSH},      {"allowsftp", &TCorvaneUser::SetAllowSFTP},
    {"allowfwd", &TCorvaneUser::SetAllowForward},  {"allowdav", &TCorvaneUser::SetAllowWebDAV},
    {"isadmin", &TCorvaneUser::SetIsAdmin},
};

// An option that stands for one bit of the account's AuthTypes, instead of having a setter of its
// own.
struct TMethodOption {
  const char* Option;
  int32_t Bit;
};

constexpr TMethodOption MethodFlags[] = {
    {"allowpwd", core::AuthTypePassword},
    {"allowkbd", core::AuthTypeKeyboard},
    {"allowpki", core::AuthTypePublicKey},
};

// The account options that adduser and edituser share. Editing changes only what is given,
// except the three method flags: an absent one clears its bit.
void ApplyAccountOptions(const TMyCommandLineReader& Reader, TCorvaneUser& User, bool Editing) {
  // For a new account every option counts as given, so an absent one is stored as whatever the
  // reader returns for it. When editing, an absent option is skipped: with -description alone, the
  // masks and the AccountFlags values stay as loaded.
  const auto Given = [&](const char* Option) { return !Editing || Reader.IsArg(Option); };
  if (Given("description")) User.SetDescription(Reader.GetArg("description"));
  if (Given("fileaccmask")) TextToFilePermissions(Reader.GetArg("fileaccmask"), User.Permissions());
  if (Given("diraccmask")) TextToDirPermissions(Reader.GetArg("diraccmask"), User.Permissions());
  for (const TFlagOption& Flag : AccountFlags) {
    if (Given(Flag.Option)) (User.*Flag.Set)(Reader.GetBoolArg(Flag.Option));
  }
  // Editing starts from the stored value so that bits outside MethodFlags survive; a new account
  // starts from none. The three listed bits are then each set or cleared. If an account has
  // password and public key, and only allowkbd reads as true, the loop clears password, sets
  // keyboard and clears public key, which leaves keyboard alone.
  int32_t AuthTypes = Editing ? User.AuthTypes() : 0;
  for (const TMethodOption& Method : MethodFlags) {
    AuthTypes = Reader.GetBoolArg(Method.Option) ? AuthTypes | Method.Bit : AuthTypes & ~Method.Bit;
  }
  User.SetAuthTypes(AuthTypes);
}

// The folder options that addvdir and editvdir set, absent ones included.
void ApplyFolderOptions(const TMyCommandLineReader& Reader, core::TSSHFolderCollectionItem& Folder) {
  // The virtual name is not touched here: addvdir sets it separately, and editvdir uses it to find
  // the folder, so an edit cannot rename one. Callers have already made sure through
  // FolderOptionsGiven that -actualdir is not empty.
  Folder.SetActualDir(FolderPath(Reader.GetArg("actualdir")));
  Folder.SetVisible(Reader.GetBoolArg("makevisible"));
  TextToFilePermissions(Reader.GetArg("fileaccmask"), Folder.Permissions());
  TextToDirPermissions(Reader.GetArg("diraccmask"), Folder.Permissions());
}

// Index of the first (or, searching backwards, the last) item whose name matches, or -1.
template <class TCollection, class TName>
int32_t FindByName(const TCollection& Items, const std::string& Name, TName ItemName, bool Backwards) {
  for (int32_t N = 0; N < Items.Count(); ++N) {
    const int32_t I = Backwards ? Items.Count() - 1 - N : N;
    if (platform::SameTextASCII(ItemName(Items.Item(I)), Name)) return I;
  }
  return -1;
}

// The direction matters when several folders share a name, which addvdir does not check for:
// editvdir takes the one with the lowest index, deletevdir the one with the highest.
int32_t FindFolder(const TCorvaneUser& User, const std::string& Name, bool Backwards) {
  return FindByName(
      User.VirtualFolders(), Name, [](const core::TSSHFolderCollectionItem& F) { return F.VirtualDir(); }, Backwards);
}

// The options every folder command requires after -username; false when one is missing
// (its message is written).
bool FolderOptionsGiven(TCLIRun& Run, bool NeedsName, bool NeedsActualDir) {
  // The name is checked first, so when both options are missing only the message about -virtualdir
  // is written.
  if (NeedsName && Run.Reader.GetArg("virtualdir").empty()) {
    Run.ShowError(msg::VirtualDirRequired);
    return false;
  }
  // An empty folder would map the virtual folder onto the file-system root.
  if (NeedsActualDir && Run.Reader.GetArg("actualdir").empty()) {
    Run.ShowError(msg::ActualDirRequired);
    return false;
  }
  return true;
}

// -username, which every account command requires first; empty after writing 006.
std::string RequiredUsername(TCLIRun& Run) {
  // The message is written here, so a caller that gets an empty name just returns; writing another
  // would give the command two result lines.
  std::string Username = Run.Reader.GetArg("username");
  if (Username.empty()) Run.ShowError(msg::UsernameRequired);
  return Username;
}

}  // namespace

// Does not go through LoginAndLoad, because there is no stored account to load: the options are
// applied to a newly constructed TCorvaneUser.
void AddUser(TCLIRun& Run) {
  const TMyCommandLineReader& Reader = Run.Reader;
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;
  const std::string HomeDir = Reader.GetArg("homedir");
  if (!ExistingFolder(HomeDir)) return Run.ShowError(msg::HomeDirRequired);
  // No password and an empty one mean the same for a new account: ApplyPassword then leaves it
  // with neither salt nor hash.
  const std::string Password = Run.PasswordArg("userpwd", UserPasswordEnv).value_or("");

  TAccountWork Work;
  std::string AdminID;
  if (Run.Login(Work.Database.get(), AdminID) != 1) return Run.ShowError(msg::WrongAdmin);
  TCorvaneUser& User = Work.User;
  User.AssignUsername(Username);
  User.SetHomeDir(FolderPath(HomeDir));
  ApplyAccountOptions(Reader, User, false);
  // The order matters: when the password cannot be set, the || stops before SaveChanges and no
  // account is stored.
  if (!ApplyPassword(User, Password) || !User.SaveChanges()) return Run.ShowError(msg::CannotAddUser, Username);
  Run.ShowSuccess(msg::UserAdded);
}

void EditUser(TCLIRun& Run) {
  const TMyCommandLineReader& Reader = Run.Reader;
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;
  // Kept as an optional because three cases differ: absent leaves the stored password alone, empty
  // removes it, and any other text replaces it.
  const std::optional<std::string> Password = Run.PasswordArg("userpwd", UserPasswordEnv);

  TAccountWork Work;
  TCorvaneUser& User = Work.User;
  std::string AdminID;
  // The answer is kept, not just compared with 1: 0 is refused at once, while 2 can be judged only
  // after loading, since the test compares the loaded account's UserID with AdminID.
  const int32_t Login = Run.Login(Work.Database.get(), AdminID);
  if (Login == 0) return Run.ShowError(msg::WrongAdmin);
  const bool Loaded = Work.Database->LoadUserFromDB(Username, User);
  // An administrator without a password yet may do one thing only: give itself one.
  if (Login == 2 && (!Loaded || User.UserID() != AdminID || !Password || Password->empty())) {
    // With login answer 2 an unknown account also ends here, so the message does not reveal
    // whether the name exists.
    return Run.ShowError(msg::WrongAdmin);
  }
  if (!Loaded) return Run.ShowError(msg::CannotEditUser, Username);

  // A home folder that is absent or does not exist keeps the stored one and is not reported,
  // whereas adduser refuses it.
  if (const std::string HomeDir = Reader.GetArg("homedir"); ExistingFolder(HomeDir)) {
    User.SetHomeDir(FolderPath(HomeDir));
  }
  ApplyAccountOptions(Reader, User, true);
  // ApplyPassword runs only if a password was given, and its failure prevents the save, so none of
  // the other edits are stored either.
  if ((Password && !ApplyPassword(User, *Password)) || !User.SaveChanges()) {
    return Run.ShowError(msg::CannotEditUser, Username);
  }
  Run.ShowSuccess(msg::UserModified);
}

// Works on the database directly, without a TAccountWork, since nothing of the account has to be
// loaded to delete it.
void DeleteUser(TCLIRun& Run) {
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;

  const std::unique_ptr<core::TCVDBObj> Database = core::OpenExistingConfigDatabase();
  std::string AdminID;
  if (Run.Login(Database.get(), AdminID) != 1) return Run.ShowError(msg::WrongAdmin);
  // The global account holds the server-wide event handlers; it is no user to delete.
  if (Username == core::GlobalID || !Database->UserExists(Username) || !Database->DeleteUser(Username)) {
    return Run.ShowError(msg::CannotDeleteUser, Username);
  }
  Run.ShowSuccess(msg::UserDeleted);
}

void AddVDir(TCLIRun& Run) {
  const std::string Username = RequiredUsername(Run);
  if (Username.empty() || !FolderOptionsGiven(Run, false, true)) return;

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  const std::string VirtualDir = Run.Reader.GetArg("virtualdir");
  // Folder refers to the item inside the account's own collection, so what is set on it is part of
  // what SaveChanges stores.
  core::TSSHFolderCollectionItem& Folder = Work.User.VirtualFolders().Add();
  Folder.SetVirtualDir(VirtualDir);
  ApplyFolderOptions(Run.Reader, Folder);
  if (!Work.User.SaveChanges()) return Run.ShowError(msg::CannotAddFolder, VirtualDir);
  Run.ShowSuccess(msg::FolderCreated);
}

void EditVDir(TCLIRun& Run) {
  const std::string Username = RequiredUsername(Run);
  if (Username.empty() || !FolderOptionsGiven(Run, true, true)) return;

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  const std::string VirtualDir = Run.Reader.GetArg("virtualdir");
  // The search comes before any change, so an unknown name ends the command with nothing saved.
  const int32_t Found = FindFolder(Work.User, VirtualDir, false);
  if (Found < 0) return Run.ShowError(msg::CannotEditFolder, VirtualDir);
  ApplyFolderOptions(Run.Reader, Work.User.VirtualFolders().Item(Found));
  if (!Work.User.SaveChanges()) return Run.ShowError(msg::CannotEditFolder, VirtualDir);
  Run.ShowSuccess(msg::FolderModified);
}

// Only the name is required: -actualdir plays no part in choosing the folder, so it is not asked
// for.
void DeleteVDir(TCLIRun& Run) {
  const std::string Username = RequiredUsername(Run);
  if (Username.empty() || !FolderOptionsGiven(Run, true, false)) return;

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  const std::string VirtualDir = Run.Reader.GetArg("virtualdir");
  // Searches from the end, so among folders of the same name the last one goes and the earlier
  // ones stay.
  const int32_t Found = FindFolder(Work.User, VirtualDir, true);
  if (Found < 0) return Run.ShowError(msg::CannotDeleteFolder, VirtualDir);
  Work.User.VirtualFolders().Delete(Found);
  if (!Work.User.SaveChanges()) return Run.ShowError(msg::CannotDeleteFolder, VirtualDir);
  Run.ShowSuccess(msg::FolderDeleted);
}

void AddPK(TCLIRun& Run) {
  const TMyCommandLineReader& Reader = Run.Reader;
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;
  const std::string KeyName = Reader.GetArg("pkname");
  if (KeyName.empty()) return Run.ShowError(msg::KeyNameRequired);
  const std::string FileName = Reader.GetArg("pksaveto");
  if (FileName.empty()) return Run.ShowError(msg::KeyFileNameRequired);
  // Without -pkbits this gives 1024, which passes the check below; 3072 is a number but not an
  // offered length, so it ends with BadKeyBits.
  const int32_t Bits = TextToInteger(Reader.GetArg("pkbits")).value_or(DefaultKeyBits);
  if (!IsKeyBitLength(Bits)) {
    return Run.ShowError(msg::BadKeyBits);
  }
  // An empty password makes GenerateKeyPair write the private key unencrypted.
  const std::string Password = Run.PasswordArg("pkpass", KeyPasswordEnv).value_or("");

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  core::TSSHPubKeyCollectionItem& Key = Work.User.PubKeys().Add();
  Key.SetKeyName(KeyName);
  // Writes the private key file as well as returning the public half. It therefore comes after the
  // login and the load, so that a refused administrator or an unknown account creates no file and
  // replaces none.
  Key.SetPubKey(GenerateKeyPair(Bits, FileName, Password));
  if (Key.PubKey().empty() || !Work.User.SaveChanges()) return Run.ShowError(msg::CannotAddKey, KeyName);
  Run.ShowSuccess(msg::KeyPairCreated);
}

void ImportPK(TCLIRun& Run) {
  const TMyCommandLineReader& Reader = Run.Reader;
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;
  const std::string KeyName = Reader.GetArg("pkname");
  if (KeyName.empty()) return Run.ShowError(msg::KeyNameRequired);
  const std::string KeyFile = Reader.GetArg("pkkeyfile");
  if (KeyFile.empty()) return Run.ShowError(msg::KeyFileRequired);

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  core::TSSHPubKeyCollectionItem& Key = Work.User.PubKeys().Add();
  Key.SetKeyName(KeyName);
  // A file that cannot be read or is too large becomes empty text here, so the check below reports
  // it in the same way as an empty file.
  Key.SetPubKey(ReadKeyFile(KeyFile).value_or(""));
  if (Key.PubKey().empty() || !Work.User.SaveChanges()) return Run.ShowError(msg::CannotAddKey, KeyName);
  Run.ShowSuccess(msg::PublicKeyImported);
}

void DeletePK(TCLIRun& Run) {
  const std::string Username = RequiredUsername(Run);
  if (Username.empty()) return;
  const std::string KeyName = Run.Reader.GetArg("pkname");
  if (KeyName.empty()) return Run.ShowError(msg::KeyNameRequired);

  TAccountWork Work;
  if (!LoginAndLoad(Run, Username, Work)) return;
  // Searches backwards like deletevdir: if two keys share the name, one run removes the later one
  // and a second run the other.
  const int32_t Found = FindByName(
      Work.User.PubKeys(), KeyName, [](const core::TSSHPubKeyCollectionItem& K) { return K.KeyName(); }, true);
  if (Found < 0) return Run.ShowError(msg::CannotDeleteKey, KeyName);
  Work.User.PubKeys().Delete(Found);
  if (!Work.User.SaveChanges()) return Run.ShowError(msg::CannotDeleteKey, KeyName);
  Run.ShowSuccess(msg::PublicKeyDeleted);
}

}  // namespace corvane::cli
