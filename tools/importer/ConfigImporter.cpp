/*
 * Moves an old installation's settings, users and event handlers from their files in the data
 * folder into the SQLite configuration database. RunImporter starts it only when the settings file
 * exists and the marker file does not. Import then works in two steps, settings with the global
 * handlers first and users second, and each step deletes its old files only after its inserts have
 * returned. Windows paths and taken user names go to the report callback and the import continues;
 * an exception ends it, and RunImporter turns that into a message and the result 1.
 */
#include "tools/importer/ConfigImporter.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "core/EventTable.h"
#include "core/Helpers.h"
#include "platform/Text.h"
#include "tools/importer/Config3.h"
#include "tools/importer/UserList3.h"

namespace corvane::importer {

namespace {

using core::TEventHandlerType;

// The event of each old script list, by THandlerList.
constexpr std::array<TEventHandlerType, HandlerListCount> OldListEvents = {
    core::htOnClientConnection, core::htBeforeSendSoftwareID, core::htOnAuthPKI,
    core::htOnAuthPassword,     core::htOnAuthInteractive,    core::htBeforeOpenSFTP,
    core::htBeforeMakeDir,      core::htBeforeListDir,        core::htBeforeDelDir,
    core::htBeforeRenDir,       core::htBeforeDelFile,        core::htBeforeRenFile,
    core::htBeforeModFile,      core::htBeforeGetFile,        core::htBeforePutFile,
    core::htAfterFileUploaded,  core::htAfterFileDownloaded,  core::htOnSFTPClosed,
    core::htBeforeOpenShell,    core::htBeforeOpenCmd,        core::htBeforeOpenClientFwd,
    core::htBeforeOpenServerFwd,
};

// Precedences run 10, 20, 30, which leaves nine free values between neighbours.
constexpr int32_t PrecedenceStep = 10;

// Nothing but spaces and control characters.
bool IsBlank(std::string_view Text) { return platform::TrimControls(Text).empty(); }

std::string NewID() {
  std::string ID = core::NewGUIDStr();
  // Raises rather than returning an empty ID, so no row is stored without one.
  if (ID.empty()) throw platform::EBaseError("The system cannot make a new identifier");
  return ID;
}

// A drive letter or a backslash: a path of the old Windows installation.
bool IsWindowsPath(std::string_view Path) {
  // The length test guards Path[1]. "C:/Data" matches by its drive letter, "\\host\share" by its
  // backslash, "/srv/data" by neither. A backslash anywhere is enough, though Linux allows one in
  // a file name.
  const bool DriveLetter = Path.size() >= 2 && Path[1] == ':' &&
                           ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'));
  return DriveLetter || Path.find('\\') != std::string_view::npos;
}

core::TPermissions ToRights(TPermissions& Old) {
  core::TPermissions Rights;
  Rights.SetcanGetFile(Old.canGetFile());
  Rights.SetcanPutFile(Old.canPutFile());
  Rights.SetcanDelFile(Old.canDelFile());
  Rights.SetcanModFile(Old.canModFile());
  Rights.SetcanRenFile(Old.canRenFile());
  Rights.SetcanListDir(Old.canListDir());
  Rights.SetcanMakeDir(Old.canMakeDir());
  Rights.SetcanDelDir(Old.canDelDir());
  Rights.SetcanRenDir(Old.canRenDir());
  return Rights;
}

// Config.ServerKey must be filled before this call, since the settings document does not hold it.
// ServerKeyFile, AdminPassHash and ConfigFileGeneration are not carried over. An unlimited MaxConn
// arrives as 2147483647.
core::TImportConf ToImportConf(TSSHDConfig& Config) {
  core::TImportConf Conf;
  Conf.CBINDIP = Config.BindIP();
  Conf.IPORT = Config.Port();
  Conf.ITIMEOUT = Config.Timeout();
  Conf.BOVERRIDETIMEOUT = Config.OverrideTimeout();
  Conf.VCBANNER = Config.Banner();
  Conf.VCLOGPATH = Config.LogPath();
  Conf.ILOGDETAIL = Config.LogDetail();
  Conf.CSERVERKEY = Config.ServerKey;
  Conf.IMAXCONN = Config.MaxConn();
  Conf.IMAXSUBCONN = Config.MaxSubConn();
  Conf.TXALLOWEDIPS = Config.AllowedIPs();
  Conf.FCONNDELAY = Config.ConnDelay();
  Conf.IMAXTRIES = Config.MaxTries();
  Conf.ITARPITDELAY = Config.TarpitDelay();
  Conf.TXALLOWEDFWD = Config.AllowedFwd();
  Conf.CADMINIP = Config.AdminIP();
  Conf.IADMINPORT = Config.AdminPort();
  Conf.BSFTPZLIB = Config.ZCompress();
  Conf.TXSFTPVERLIST = Config.SFTPVerList();
  Conf.TXAUTHLIST = Config.AuthList();
  Conf.TXMACLIST = Config.MacList();
  Conf.TXCRYPTOLIST = Config.CryptoList();
  Conf.BFORCEUTF8 = Config.ForceUTF8();
  Conf.VCSMTPHOST = Config.SMTPHost();
  Conf.ISMTPPORT = Config.SMTPPort();
  Conf.VCSMTPSENDER = Config.SMTPSender();
  Conf.VCSMTPUSER = Config.SMTPUser();
  Conf.VCSMTPPASS = Config.SMTPPass();
  return Conf;
}

// Global lists: every line counts for the precedence, blank ones too.
void InsertGlobalHandlers(core::TCVDBObj& Database, const TSSHEventHandlers& Handlers) {
  for (size_t List = 0; List < HandlerListCount; ++List) {
    const platform::TStringList& Lines = Handlers.List(static_cast<THandlerList>(List));
    for (int32_t I = 0; I < Lines.Count(); ++I) {
      if (IsBlank(Lines.Strings(I))) continue;
      // List indexes both THandlerList and OldListEvents, so their orders must agree. The lines
      // "a", blank, "b" give precedences 10 and 30.
      Database.InsertEventHandler(NewID(), std::string(core::GlobalID), Lines.Strings(I), OldListEvents[List],
                                  (I + 1) * PrecedenceStep);
    }
  }
}

// Nameless users go, and of the others the folders without both names and the keys without a
// name; the keys that stay lose their blank lines.
void CleanUserList(TSSHUserCollection& Users) {
  // Backwards, because Delete moves the later items down and a forward loop would skip the one
  // after each deletion. The loops below do the same.
  for (int32_t U = Users.Count() - 1; U >= 0; --U) {
    if (IsBlank(Users.Items(U).Username())) Users.Delete(U);
  }
  for (int32_t U = Users.Count() - 1; U >= 0; --U) {
    TSSHUserCollectionItem& User = Users.Items(U);
    TSSHFolderCollection& Folders = User.VirtualFolders();
    for (int32_t F = Folders.Count() - 1; F >= 0; --F) {
      if (IsBlank(Folders.Items(F).VirtualDir()) || IsBlank(Folders.Items(F).ActualDir())) Folders.Delete(F);
    }
    TSSHPubKeyCollection& Keys = User.PubKeys();
    for (int32_t K = Keys.Count() - 1; K >= 0; --K) {
      if (IsBlank(Keys.Items(K).KeyName())) {
        Keys.Delete(K);
      } else {
        RemoveBlankLines(Keys.Items(K).PubKey());
      }
    }
  }
}

// Copies one old user after another into the database. It keeps references, so the database and
// the report callback must outlive it.
class TUserImport {
public:
  TUserImport(core::TCVDBObj& Database, const TConfigImporter::TReport& Report)
      : FDatabase(Database), FReport(Report) {}

  // The user with its folders, keys and handlers (all of them at Precedence); a user whose name
  // an account has already is reported and left out.
  void Insert(TSSHUserCollectionItem& Old, int32_t Precedence) {
    core::TCorvaneUser User;
    User.AssignUserID(NewID());
    User.AssignUsername(Old.Username());
    User.SetDescription(Old.Description());
    // The old Password() is stored as the hash just as it stands, with its salt beside it; nothing
    // is hashed anew.
    User.AssignSalt(Old.Salt());
    User.AssignPasswordHash(Old.Password());
    User.SetHomeDir(Old.HomeDir());
    User.SetPermissions(ToRights(Old.Permissions()));
    User.SetAuthTypes(Old.AuthTypes());
    User.SetAuthAll(Old.AuthAll());
    User.SetAllowSSH(Old.AllowSSH());
    User.SetAllowSFTP(Old.AllowSFTP());
    User.SetAllowForward(Old.AllowForward());
    // Not read from the old record: imported accounts start without WebDAV, and below without
    // administrator rights.
    User.SetAllowWebDAV(false);
    // The two enums are separate types, so the value is mapped by name; whatever is not disabled
    // becomes enabled.
    User.SetAccountStatus(Old.AccountStatus() == asDisabled ? core::asDisabled : core::asEnabled);
    User.SetAutoDisable(Old.AutoDisable());
    User.SetAutoDisWhen(Old.AutoDisWhen());
    User.SetAllowedIPs(Old.AllowedIPs());
    User.SetAllowedFwd(Old.AllowedFwd());
    User.SetWinPasswd(Old.WinPasswd());
    User.SetIsAdmin(false);
    try {
      FDatabase.InsertUser(User);
    } catch (const core::ESQLiteError& E) {
      // Only a broken UNIQUE constraint means a duplicate, which ends here before any folder, key
      // or handler is stored. Other database errors, a full disk for instance, go on to the caller
      // and end the import.
      if (E.ErrorCode() != SQLITE_CONSTRAINT_UNIQUE) throw;
      FReport("User \"" + Old.Username() + "\" not imported: an account of that name exists already");
      return;
    }
    const std::string& UserID = User.UserID();
    if (IsWindowsPath(Old.HomeDir())) {
      FReport("User \"" + Old.Username() + "\": the home folder \"" + Old.HomeDir() +
              "\" is a Windows path; it was imported as it is and needs attention");
    }

    TSSHFolderCollection& Folders = Old.VirtualFolders();
    for (int32_t F = 0; F < Folders.Count(); ++F) {
      TSSHFolderCollectionItem& Folder = Folders.Items(F);
      FDatabase.InsertVDir(NewID(), UserID, Folder.VirtualDir(), Folder.ActualDir(), Folder.Visible(),
                           ToRights(Folder.Permissions()));
      if (IsWindowsPath(Folder.ActualDir())) {
        FReport("User \"" + Old.Username() + "\": the virtual folder \"" + Folder.VirtualDir() +
                "\" maps to the Windows path \"" + Folder.ActualDir() +
                "\"; it was imported as it is and needs attention");
      }
    }
    TSSHPubKeyCollection& Keys = Old.PubKeys();
    for (int32_t K = 0; K < Keys.Count(); ++K) {
      FDatabase.InsertPKey(NewID(), UserID, Keys.Items(K).KeyName(), Keys.Items(K).PubKeyText());
    }
    for (size_t List = 0; List < HandlerListCount; ++List) {
      const platform::TStringList& Lines = Old.EventHandlers().List(static_cast<THandlerList>(List));
      for (int32_t I = 0; I < Lines.Count(); ++I) {
        if (!IsBlank(Lines.Strings(I))) {
          // Unlike in the global lists, the line's position does not count: the second user's
          // handlers all get 20.
          FDatabase.InsertEventHandler(NewID(), UserID, Lines.Strings(I), OldListEvents[List], Precedence);
        }
      }
    }
  }

private:
  core::TCVDBObj& FDatabase;
  const TConfigImporter::TReport& FReport;
};

}  // namespace

void RemoveBlankLines(platform::TStrings& Lines) {
  for (int32_t I = Lines.Count() - 1; I >= 0; --I) {
    if (IsBlank(Lines.Strings(I))) Lines.Delete(I);
  }
}

TConfigImporter::TConfigImporter(std::string DataFolder, TReport Report)
    : FDataFolder(std::move(DataFolder)), FReport(std::move(Report)) {}

std::string TConfigImporter::OldFile(std::string_view Name) const {
  const std::filesystem::path Exact = std::filesystem::path(FDataFolder) / Name;
  std::error_code Error;
  // The exact name wins. Otherwise a file whose name differs only in ASCII case is taken, as
  // Windows ignores case and this file system may not. With no match the exact path comes back, so
  // loading it finds no file and deleting it meets ENOENT.
  if (std::filesystem::exists(Exact, Error)) return Exact.string();
  for (const auto& Entry : std::filesystem::directory_iterator(FDataFolder, Error)) {
    if (platform::SameTextASCII(Entry.path().filename().string(), Name)) return Entry.path().string();
  }
  return Exact.string();
}

bool TConfigImporter::Exists(std::string_view Name) const {
  std::error_code Error;
  return std::filesystem::exists(OldFile(Name), Error);
}

void TConfigImporter::DeleteOldFile(std::string_view Name) const {
  const std::string File = OldFile(Name);
  // A file already gone counts as deleted. Other failures are only reported, so that the import
  // goes on.
  if (::unlink(File.c_str()) != 0 && errno != ENOENT) {
    FReport("Could not delete \"" + File + "\": " + std::strerror(errno));
  }
}

void TConfigImporter::WriteMarker() const {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  char Stamp[32];
  // Length is 0 when the local time cannot be had, and the marker is then empty; that is enough,
  // since ImportNeeded tests only whether it exists.
  const size_t Length = ::localtime_r(&Now, &Local) != nullptr
                            ? std::strftime(Stamp, sizeof(Stamp), "%Y-%m-%d %H.%M.%S", &Local)
                            : 0;
  SaveStringToFile(std::string_view(Stamp, Length), (std::filesystem::path(FDataFolder) / MarkerFileName).string());
}

bool TConfigImporter::ImportNeeded() const { return Exists(ConfigFileName) && !Exists(MarkerFileName); }

void TConfigImporter::CleanUserListFile() {
  const std::string File = OldFile(UsersFileName);
  // Without this test a missing list would load as empty text and be saved as a new empty file.
  if (!Exists(UsersFileName)) return;
  platform::TStringList Lines;
  Lines.SetText(DecodeTextFile(LoadStringFromFile(File)));
  RemoveBlankLines(Lines);
  std::string Cleaned;
  // The lines go back in the ANSI code page without a byte-order mark, whatever encoding they came
  // in, and each ends in CR LF, the last one too.
  for (int32_t I = 0; I < Lines.Count(); ++I) (Cleaned += DocumentToAnsi(Lines.Strings(I))) += "\r\n";
  SaveStringToFile(Cleaned, File);
}

void TConfigImporter::Import() {
  CleanUserListFile();
  core::TCVDBObj Database((std::filesystem::path(FDataFolder) / core::ConfigDatabaseName).string());
  Database.CheckConf();

  if (TSSHDConfig Config; Config.LoadFromFile(OldFile(ConfigFileName))) {
    try {
      Config.ServerKey = LoadStringFromFile(OldFile(ServerKeyFileName));
    } catch (const std::exception&) {
      // An unreadable host-key file leaves the host key empty, as a missing one does.
    }
    Database.ImportConf(ToImportConf(Config));
    if (IsWindowsPath(Config.LogPath())) {
      FReport("The log folder \"" + Config.LogPath() +
              "\" is a Windows path; it was imported as it is and needs attention");
    }
    InsertGlobalHandlers(Database, Config.EventHandlers());
    // Deleted only now, after settings and handlers are stored. The marker still matters if the
    // deletion fails, since the remaining file would otherwise start the import again.
    DeleteOldFile(ConfigFileName);
    WriteMarker();
  }

  if (TSSHUserCfg UserCfg; UserCfg.LoadFromFile(OldFile(UsersFileName))) {
    TSSHUserCollection& Users = UserCfg.Users();
    CleanUserList(Users);
    TUserImport UserImport(Database, FReport);
    // Positions count after CleanUserList, and a rejected user still uses up its step: of three
    // users with the second refused, the others get 10 and 30.
    for (int32_t U = 0; U < Users.Count(); ++U) UserImport.Insert(Users.Items(U), (U + 1) * PrecedenceStep);
    // An exception from an insert leaves Import before this loop, so these files then stay.
    for (const std::string_view Name : {UsersFileName, RecentFileName, ServerKeyFileName, TarpitFileName}) {
      DeleteOldFile(Name);
    }
  }
}

int RunImporter(const std::string& DataFolder, std::ostream& Out, std::ostream& Err) {
  TConfigImporter Importer(DataFolder, [&Out](const std::string& Line) { Out << Line << std::endl; });
  // Nothing to import counts as success.
  if (!Importer.ImportNeeded()) return 0;
  Out << "Converting old configuration files to the new SQLite format..." << std::endl;
  try {
    Importer.Import();
    return 0;
  } catch (const std::exception& E) {
    Err << "The import failed: " << E.what() << std::endl;
    return 1;
  }
}

}  // namespace corvane::importer
