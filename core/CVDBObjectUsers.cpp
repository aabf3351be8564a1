// The configuration database object's accounts, virtual folders, public keys and event
// handlers.
#include <algorithm>

#include "core/CVDBObject.h"
#include "core/CVDBColumns.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace corvane::core {

namespace {

// Accounts are spread over a USERS row and the VFOLDERS, PUBKEYS and EVTHANDLERS rows that carry
// its CUSERID. LoadUserFromDB gathers the row, folders and keys into one object, and
// UpdateUserInDB writes such an object back by deleting the row and inserting everything anew;
// handlers are read and replaced separately. The insert helpers neither catch errors nor open
// transactions, so the calling method decides what is committed together. Many reads take columns
// of SELECT * by position, so the column order of the tables must not change.
constexpr char SelectUser[] = "SELECT * FROM [USERS] WHERE CUSERID=? OR VCUSERNAME=?";
// Folders and keys come back in the order they were saved.
constexpr char SelectFolders[] = "SELECT * FROM [VFOLDERS] WHERE CUSERID=? ORDER BY rowid";
constexpr char SelectKeys[] = "SELECT * FROM [PUBKEYS] WHERE CUSERID=? ORDER BY rowid";

// VFOLDERS positions.
constexpr int FolderVirtualDir = 2;
constexpr int FolderActualDir = 3;
constexpr int FolderVisible = 4;
// ReadRights receives only this starting position, so the rights columns must stay together and in
// order.
constexpr int FolderRights = 5;

// Shared by LoadUserFromDB and RefreshVF, so accounts and sessions see folders alike. The folder's
// ID is not kept, which is why UpdateUserInDB makes new ones.
void ReadFolder(const TSQLiteStatement& Row, TSSHFolderCollectionItem& Item) {
  Item.SetVirtualDir(Row.ColumnText(FolderVirtualDir));
  Item.SetActualDir(Row.ColumnText(FolderActualDir));
  Item.SetVisible(Row.ColumnBool(FolderVisible));
  ReadRights(Row, FolderRights, Item.Permissions());
}

}  // namespace

// ---- Inserts ----

void TCVDBObj::InsertUser(const TCorvaneUser& usr) {
  // Values are bound by position: the 28 columns, the placeholders and the Bind arguments must
  // change together. Salt and password go in exactly as the object holds them, so hashing must
  // already be done.
  auto Insert = DBObj.Prepare(
      "INSERT INTO [USERS] (CUSERID, VCUSERNAME, TXDESCRIPTION, CSALT, CPASSWORD, VCHOMEDIR, BGETFILE, BPUTFILE, "
      "BDELFILE, BMODFILE, BRENFILE, BLISTDIR, BMAKEDIR, BDELDIR, BRENDIR, IAUTHTYPES, BAUTHALL, BALLOWSSH, "
      "BALLOWSFTP, BALLOWFWD, BALLOWDAV, IACCOUNTSTATUS, BAUTODISABLE, DTAUTODISABLE, TXALLOWEDIPS, TXALLOWEDFWD, "
      "BWINPASSWD, BISADMIN) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
  const TPermissions& P = usr.Permissions();
  Insert.Bind(usr.UserID(), usr.Username(), usr.Description(), usr.Salt(), usr.Password(), usr.HomeDir(),
              P.canGetFile(), P.canPutFile(), P.canDelFile(), P.canModFile(), P.canRenFile(), P.canListDir(),
              P.canMakeDir(), P.canDelDir(), P.canRenDir(), usr.AuthTypes(), usr.AuthAll(), usr.AllowSSH(),
              usr.AllowSFTP(), usr.AllowForward(), usr.AllowWebDAV(), static_cast<int32_t>(usr.AccountStatus()),
              usr.AutoDisable(), usr.AutoDisWhen(), usr.AllowedIPs(), usr.AllowedFwd(), usr.WinPasswd(),
              usr.IsAdmin());
  Insert.Execute();
}

void TCVDBObj::InsertVDir(const std::string& CFOLDERID, const std::string& CUSERID, const std::string& VCVIRTUALDIR,
                          const std::string& VCACTUALDIR, bool BVISIBLE, const TPermissions& Rights) {
  const TPermissions& R = Rights;
  DBObj
      .Prepare(
          "INSERT INTO [VFOLDERS] (CFOLDERID, CUSERID, VCVIRTUALDIR, VCACTUALDIR, BVISIBLE, BGETFILE, BPUTFILE, "
          "BDELFILE, BMODFILE, BRENFILE, BLISTDIR, BMAKEDIR, BDELDIR, BRENDIR) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);")
      .Bind(CFOLDERID, CUSERID, VCVIRTUALDIR, VCACTUALDIR, BVISIBLE, R.canGetFile(), R.canPutFile(), R.canDelFile(),
            R.canModFile(), R.canRenFile(), R.canListDir(), R.canMakeDir(), R.canDelDir(), R.canRenDir())
      .Execute();
}

void TCVDBObj::InsertPKey(const std::string& CKEYID, const std::string& CUSERID, const std::string& VCKEYNAME,
                          const std::string& TXPUBKEY) {
  // The name and key land in positions 2 and 3, where LoadUserFromDB and UserAuthPKI read them.
  DBObj.Prepare("INSERT INTO [PUBKEYS] (CKEYID, CUSERID, VCKEYNAME, TXPUBKEY) VALUES (?,?,?,?);")
      .Bind(CKEYID, CUSERID, VCKEYNAME, TXPUBKEY)
      .Execute();
}

void TCVDBObj::InsertEventHandler(const std::string& CHANDLERID, const std::string& CUSERID,
                                  const std::string& VCSCRIPT, int32_t IEVENT, int32_t IPRECEDENCE) {
  // IEVENT holds the event type's own number, not its position in a list; SetAllScripts converts
  // before calling.
  DBObj
      .Prepare("INSERT INTO [EVTHANDLERS] (CHANDLERID, CUSERID, VCSCRIPT, IEVENT, IPRECEDENCE) VALUES (?,?,?,?,?);")
      .Bind(CHANDLERID, CUSERID, VCSCRIPT, IEVENT, IPRECEDENCE)
      .Execute();
}

// ---- Whole accounts ----

bool TCVDBObj::LoadUserFromDB(const std::string& uid, TCorvaneUser& usr) {
  try {
    // One transaction spans the three reads, so the folders and keys belong to the same state of
    // the account as its row.
    TSQLiteTransaction Transaction(DBObj);
    bool Disable;
    {
      // The argument may be an ID or a user name. Later statements use the ID found in the row,
      // since folders and keys are stored under that alone.
      auto Row = DBObj.Prepare(SelectUser).Bind(uid, uid);
      if (!Row.Step()) {
        Transaction.Commit();
        return false;
      }
      usr.AssignUserID(Row.ColumnText(0));
      usr.AssignUsername(Row.ColumnText(1));
      usr.SetDescription(Row.ColumnText(2));
      usr.AssignSalt(Row.ColumnText(3));
      usr.AssignPasswordHash(Row.ColumnText(4));
      usr.SetHomeDir(Row.ColumnText(5));
      // The nine rights fill positions 6 to 14, between the home directory at 5 and the
      // authentication types at 15.
      ReadRights(Row, UsersPos::BGETFILE, usr.Permissions());
      usr.SetAuthTypes(Row.ColumnInt(15));
      usr.SetAuthAll(Row.ColumnBool(16));
      usr.SetAllowSSH(Row.ColumnBool(17));
      usr.SetAllowSFTP(Row.ColumnBool(18));
      usr.SetAllowForward(Row.ColumnBool(19));
      usr.SetAllowWebDAV(Row.ColumnBool(20));
      usr.SetAutoDisable(Row.ColumnBool(UsersPos::BAUTODISABLE));
      usr.SetAutoDisWhen(Row.ColumnDouble(UsersPos::DTAUTODISABLE));
      Disable = Expired(Row, platform::Now());
      // The || binds before the ?:, so either condition disables. An expired account is reported
      // disabled even while its row still says enabled, and an unknown status also counts as
      // disabled.
      usr.SetAccountStatus(Disable || Row.ColumnInt(UsersPos::IACCOUNTSTATUS) != asEnabled ? asDisabled : asEnabled);
      usr.SetAllowedIPs(Row.ColumnText(24));
      usr.SetAllowedFwd(Row.ColumnText(25));
      usr.SetWinPasswd(Row.ColumnBool(26));
      usr.SetIsAdmin(Row.ColumnBool(UsersPos::BISADMIN));
    }
    // Written only after the block above has released the SELECT on the same table. The ID comes
    // from the object because uid may be a name.
    if (Disable) DBObj.Prepare("UPDATE USERS SET IACCOUNTSTATUS=1 WHERE CUSERID=?").Bind(usr.UserID()).Execute();

    // Emptied only once the account is found, so an unknown uid leaves the object untouched, while
    // a reused object does not keep another account's folders.
    usr.VirtualFolders().Clear();
    for (auto Row = DBObj.Prepare(SelectFolders).Bind(usr.UserID()); Row.Step();) {
      ReadFolder(Row, usr.VirtualFolders().Add());
    }
    usr.PubKeys().Clear();
    for (auto Row = DBObj.Prepare(SelectKeys).Bind(usr.UserID()); Row.Step();) {
      TSSHPubKeyCollectionItem& Key = usr.PubKeys().Add();
      Key.SetKeyName(Row.ColumnText(2));
      Key.SetPubKey(Row.ColumnText(3));
    }

    try {
      Transaction.Commit();
    } catch (const std::exception& E) {
      // Only the disabling is lost; the account itself is loaded.
      LogFailure("LoadUserFromDB", E);
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("LoadUserFromDB", E);
    return false;
  }
}

bool TCVDBObj::UpdateUserInDB(const TCorvaneUser& usr) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    // For a new account this matches nothing, so the method serves both adding and changing. The
    // reinserted row gets a new rowid, normally the highest, which moves the account to the end of
    // lists ordered by rowid, including the group accounts CanAuth tries in turn.
    DBObj.Prepare("DELETE FROM [USERS] WHERE CUSERID=?").Bind(usr.UserID()).Execute();
    InsertUser(usr);
    // Insertion order matters: SelectFolders sorts by rowid, so this loop fixes the order in which
    // folders load again. The same holds for the keys below.
    for (int32_t I = 0; I < usr.VirtualFolders().Count(); ++I) {
      const TSSHFolderCollectionItem& Folder = usr.VirtualFolders().Item(I);
      InsertVDir(NewID(), usr.UserID(), Folder.VirtualDir(), Folder.ActualDir(), Folder.Visible(),
                 Folder.Permissions());
    }
    for (int32_t I = 0; I < usr.PubKeys().Count(); ++I) {
      const TSSHPubKeyCollectionItem& Key = usr.PubKeys().Item(I);
      InsertPKey(NewID(), usr.UserID(), Key.KeyName(), Key.PubKey());
    }
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    LogFailure("UpdateUserInDB", E);
    return false;
  }
}

bool TCVDBObj::DeleteUser(const std::string& uname) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    // Must run before the account is deleted, because the subquery finds the handlers' owner
    // through the USERS row, also when uname is a name and not an ID.
    DBObj
        .Prepare(
            "DELETE FROM [EVTHANDLERS] WHERE CUSERID IN (SELECT CUSERID FROM [USERS] WHERE CUSERID=? OR VCUSERNAME=?)")
        .Bind(uname, uname)
        .Execute();
    DBObj.Prepare("DELETE FROM [USERS] WHERE CUSERID=? OR VCUSERNAME=?").Bind(uname, uname).Execute();
    Transaction.Commit();
    // True means that the statements ran, even if no account matched.
    return true;
  } catch (const std::exception& E) {
    LogFailure("DeleteUser", E);
    return false;
  }
}

bool TCVDBObj::UserExists(const std::string& uname) {
  try {
    // Matches an ID as well as a name. A database error also answers false, so false does not
    // prove that the name is free.
    return DBObj.Prepare(SelectUser).Bind(uname, uname).Step();
  } catch (const std::exception& E) {
    LogFailure("UserExists", E);
    return false;
  }
}

// ---- Folders and rights ----

bool TCVDBObj::FindVDir(const std::string& uid, const std::string& vdir, std::string& adir, TPermissions& Perm) {
  try {
    // The whole path is compared and no parent is tried: a folder /a does not answer for /a/b. If
    // a path was saved twice, the earlier row wins.
    auto Row = DBObj.Prepare("SELECT * FROM [VFOLDERS] WHERE VCVIRTUALDIR=? AND CUSERID=? ORDER BY rowid")
                   .Bind(vdir, uid);
    if (!Row.Step()) return false;
    adir = Row.ColumnText(FolderActualDir);
    ReadRights(Row, FolderRights, Perm);
    return true;
  } catch (const std::exception& E) {
    LogFailure("FindVDir", E);
    return false;
  }
}

bool TCVDBObj::RootPermissions(const std::string& uid, TPermissions& Perm) {
  try {
    auto Row = DBObj.Prepare("SELECT * FROM [USERS] WHERE CUSERID=?").Bind(uid);
    if (!Row.Step()) return false;
    // These are the rights in the account's own row, the same ones InitUserSession gives a session
    // for its home directory.
    ReadRights(Row, UsersPos::BGETFILE, Perm);
    return true;
  } catch (const std::exception& E) {
    LogFailure("RootPermissions", E);
    return false;
  }
}

bool TCVDBObj::RefreshVF(TSSHSession& Sess) {
  // Cleared before the query, so a failure cannot leave the session with its old folders, though
  // it may leave those read before the error.
  Sess.VirtualFolders().Clear();
  try {
    for (auto Row = DBObj.Prepare(SelectFolders).Bind(Sess.UserID()); Row.Step();) {
      ReadFolder(Row, Sess.VirtualFolders().Add());
    }
  } catch (const std::exception& E) {
    LogFailure("RefreshVF", E);
  }
  // False means an empty list, whether the account has no folders or the read failed at once.
  return Sess.VirtualFolders().Count() > 0;
}

// ---- Event handlers ----

bool TCVDBObj::GetScripts(const std::string& AUserID, TEventHandlerType AEvent, std::vector<std::string>& sl) {
  sl.clear();
  try {
    // Lower precedence numbers come first and ties keep their saved order: A with 2, B with 1 and
    // C with 1, saved in that order, give B, C, A.
    for (auto Row = DBObj
                        .Prepare("SELECT * FROM [EVTHANDLERS] WHERE CUSERID=? AND IEVENT=? "
                                 "ORDER BY IPRECEDENCE, rowid")
                        .Bind(AUserID, static_cast<int32_t>(AEvent));
         Row.Step();) {
      sl.push_back(Row.ColumnText(2));
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetScripts", E);
    return false;
  }
}

bool TCVDBObj::GetAllScripts(const std::string& AUserID, std::vector<THandlerListRow>& tbl) {
  tbl.clear();
  try {
    for (auto Row = DBObj.Prepare("SELECT * FROM [EVTHANDLERS] WHERE CUSERID=? ORDER BY rowid").Bind(AUserID);
         Row.Step();) {
      const int32_t Ordinal = Row.ColumnInt(3);
      // Checked before the cast to the enumeration. One bad row fails the whole call, so that a
      // caller does not take a shortened list for the complete one and save it through
      // SetAllScripts.
      if (Ordinal < 0 || Ordinal >= EventTypeCount) {
        throw platform::EBaseError(platform::FormatText("A handler names the unknown event %d", Ordinal));
      }
      // The list shows events by position, so the stored number is translated here and translated
      // back in SetAllScripts.
      tbl.push_back({Row.ColumnText(2), EventPosition(static_cast<TEventHandlerType>(Ordinal)), Row.ColumnInt(4)});
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetAllScripts", E);
    return false;
  }
}

bool TCVDBObj::SetAllScripts(const std::string& AUserID, const std::vector<THandlerListRow>& tbl) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    // The given list replaces the account's handlers completely; an empty one removes them. Saving
    // in list order also settles the order of handlers with equal precedence.
    DBObj.Prepare("DELETE FROM [EVTHANDLERS] WHERE CUSERID=?").Bind(AUserID).Execute();
    for (const THandlerListRow& Handler : tbl) {
      InsertEventHandler(NewID(), AUserID, Handler.ScriptFile, EventFromPosition(Handler.Event), Handler.Priority);
    }
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    LogFailure("SetAllScripts", E);
    return false;
  }
}

bool TCVDBObj::GetScriptsForBak(std::vector<std::string>& sl) {
  try {
    for (auto Row = DBObj.Prepare("SELECT * FROM [EVTHANDLERS]"); Row.Step();) {
      std::string Script = Row.ColumnText(2);
      // Scripts of every account are gathered, each name once. sl is not cleared first, so names
      // the caller already put there stay and are not repeated.
      if (std::find(sl.begin(), sl.end(), Script) == sl.end()) sl.push_back(std::move(Script));
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetScriptsForBak", E);
    return false;
  }
}

// ---- User list ----

bool TCVDBObj::GetAllUsers(std::vector<TUserListRow>& tbl) {
  tbl.clear();
  try {
    const platform::TDateTime Now = platform::Now();
    // The row stored under GlobalID is left out of the list.
    for (auto Row = DBObj.Prepare("SELECT * FROM [USERS] WHERE CUSERID<>? ORDER BY rowid").Bind(GlobalID);
         Row.Step();) {
      // The reference is good only until the next emplace_back, which may move the rows.
      TUserListRow& User = tbl.emplace_back();
      User.UserID = Row.ColumnText(0);
      User.Username = Row.ColumnText(1);
      User.Description = Row.ColumnText(2);
      User.AllowSSH = Row.ColumnBool(17);
      User.AllowSFTP = Row.ColumnBool(18);
      User.AllowFwd = Row.ColumnBool(19);
      User.AllowWDAV = Row.ColumnBool(20);
      // Status is tested before the administrator flag, so a disabled or expired administrator
      // gets 0, not 2; an active ordinary account gets 1. Expiry affects only what is listed:
      // nothing is written back here, unlike in LoadUserFromDB.
      if (Row.ColumnInt(UsersPos::IACCOUNTSTATUS) != asEnabled || Expired(Row, Now)) {
        User.UserImg = 0;
      } else {
        User.UserImg = Row.ColumnBool(UsersPos::BISADMIN) ? 2 : 1;
      }
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetAllUsers", E);
    return false;
  }
}

}  // namespace corvane::core
