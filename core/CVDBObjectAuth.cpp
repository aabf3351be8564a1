// The configuration database object's authentication: which account a client's user name stands
// for, password and key checks, the services and forwarding entries of an authenticated
// account, and administrator logins.
//
// Account rows are read whole and their statements freed before the OS is asked about groups
// or passwords: a directory lookup or a PAM stack may take seconds, and no database lock or
// connection guard is held meanwhile.
#include <optional>

#include "core/CVDBColumns.h"
#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/OSAccounts.h"
#include "core/PasswordHash.h"
#include "core/SSHSession.h"
#include "core/WinGroups.h"
#include "platform/Clock.h"

namespace corvane::core {

namespace {

constexpr char SelectUserByID[] = "SELECT * FROM [USERS] WHERE CUSERID=?";
constexpr char SelectNamed[] = "SELECT * FROM [USERS] WHERE VCUSERNAME=? ORDER BY rowid";
constexpr char SelectEnabledNamed[] = "SELECT * FROM [USERS] WHERE VCUSERNAME=? AND IACCOUNTSTATUS=? ORDER BY rowid";
constexpr char SelectGroupAccounts[] = "SELECT * FROM [USERS] WHERE VCUSERNAME LIKE ? ORDER BY rowid";
constexpr char SelectEnabledGroupAccounts[] =
    "SELECT * FROM [USERS] WHERE VCUSERNAME LIKE ? AND IACCOUNTSTATUS=? ORDER BY rowid";
constexpr char GroupAccountPattern[] = "*[%";
constexpr char AnyUserName[] = "*";

// What authentication reads of an account row.
struct TAuthAccount {
  std::string UserID;
  std::string Username;
  std::string Salt;
  std::string Password;
  int32_t AuthTypes = 0;
  bool Expired = false;
  bool WinPasswd = false;
};

template <class... TValues>
std::vector<TAuthAccount> SelectAccounts(TSQLiteDatabase& DB, const char* SQL, const TValues&... Values) {
  std::vector<TAuthAccount> Accounts;
  const platform::TDateTime Now = platform::Now();
  for (auto Row = DB.Prepare(SQL).Bind(Values...); Row.Step();) {
    Accounts.push_back({Row.ColumnText(UsersPos::CUSERID), Row.ColumnText(UsersPos::VCUSERNAME),
                        Row.ColumnText(UsersPos::CSALT), Row.ColumnText(UsersPos::CPASSWORD),
                        Row.ColumnInt(UsersPos::IAUTHTYPES), Expired(Row, Now), Row.ColumnBool(UsersPos::BWINPASSWD)});
  }
  return Accounts;
}

template <class... TValues>
std::optional<TAuthAccount> FirstAccount(TSQLiteDatabase& DB, const char* SQL, const TValues&... Values) {
  std::vector<TAuthAccount> Accounts = SelectAccounts(DB, SQL, Values...);
  if (Accounts.empty()) return std::nullopt;
  return std::move(Accounts.front());
}

// An account allows a method when it has all of the method's bits.
bool Allows(const TAuthAccount& Account, int32_t authtype) { return (Account.AuthTypes & authtype) == authtype; }

// Offers Check the accounts that uname stands for, whatever their status: the account of that
// name, the group accounts of its OS groups (in stored order), the any-user account. A check
// that answers true ends the walk.
template <class TCheck>
void ForEachCandidate(TSQLiteDatabase& DB, TOSAccounts& Accounts, const std::string& uname, TCheck Check) {
  if (const auto Exact = FirstAccount(DB, SelectNamed, uname); Exact && Check(*Exact)) return;
  TUserGroups Groups(uname, Accounts);
  for (const TAuthAccount& Group : SelectAccounts(DB, SelectGroupAccounts, GroupAccountPattern)) {
    if (Groups.Contains(Group.Username) && Check(Group)) return;
  }
  if (const auto Any = FirstAccount(DB, SelectNamed, AnyUserName)) Check(*Any);
}

}  // namespace

TOSAccounts& TCVDBObj::OSAccounts() const { return FOSAccounts != nullptr ? *FOSAccounts : SystemAccounts(); }

// ---- Account choice and session set-up ----

bool TCVDBObj::CanAuth(const std::string& uname, int32_t authtype, std::string& lUserID) {
  try {
    bool Result = false;
    std::vector<std::string> ExpiredIDs;
    // The exact and the any-user account: the first enabled one of that name answers unless
    // it has expired.
    const auto AskNamed = [&](const std::string& Name) {
      const auto Account = FirstAccount(DBObj, SelectEnabledNamed, Name, static_cast<int32_t>(asEnabled));
      if (!Account) return;
      if (Account->Expired) {
        ExpiredIDs.push_back(Account->UserID);
        return;
      }
      Result = Allows(*Account, authtype);
      lUserID = Account->UserID;
    };

    AskNamed(uname);
    if (!Result) {
      TUserGroups Groups(uname, OSAccounts());
      for (const TAuthAccount& Group : SelectAccounts(DBObj, SelectEnabledGroupAccounts, GroupAccountPattern,
                                                      static_cast<int32_t>(asEnabled))) {
        if (Group.Expired) {
          ExpiredIDs.push_back(Group.UserID);
        } else if (Allows(Group, authtype) && Groups.Contains(Group.Username)) {
          Result = true;
          lUserID = Group.UserID;
          break;
        }
      }
    }
    if (!Result) AskNamed(AnyUserName);

    DisableAccounts(ExpiredIDs);
    return Result;
  } catch (const std::exception& E) {
    LogFailure("CanAuth", E);
    return false;
  }
}

void TCVDBObj::DisableAccounts(const std::vector<std::string>& UserIDs) {
  if (UserIDs.empty()) return;
  try {
    TSQLiteTransaction Transaction(DBObj);
    for (const std::string& ID : UserIDs) {
      DBObj.Prepare("UPDATE [USERS] SET IACCOUNTSTATUS=? WHERE CUSERID=?")
          .Bind(static_cast<int32_t>(asDisabled), ID)
          .Execute();
    }
    Transaction.Commit();
  } catch (const std::exception& E) {
    // The answer stands: expired accounts were skipped whether or not they are marked.
    LogFailure("CanAuth (disabling expired accounts)", E);
  }
}

bool TCVDBObj::CacheUserAuthTypes(const std::string& lUserID, int32_t& authtypes, bool& authall) {
  try {
    auto Row = DBObj.Prepare(SelectUserByID).Bind(lUserID);
    if (!Row.Step()) return false;
    authtypes = Row.ColumnInt(UsersPos::IAUTHTYPES);
    authall = Row.ColumnBool(UsersPos::BAUTHALL);
    return true;
  } catch (const std::exception& E) {
    LogFailure("CacheUserAuthTypes", E);
    return false;
  }
}

std::string TCVDBObj::UserAuthPwd(const std::string& uname, const std::string& paswd, bool& auth) {
  std::string OSLogin;
  return UserAuthPwd(uname, paswd, auth, OSLogin);
}

std::string TCVDBObj::UserAuthPwd(const std::string& uname, const std::string& paswd, bool& auth,
                                  std::string& OSLogin) {
  auth = false;
  OSLogin.clear();
  std::string Result, Upgrade;
  try {
    // The OS is asked at most once: every account that defers to it asks the same question.
    std::optional<bool> OSLogon;
    ForEachCandidate(DBObj, OSAccounts(), uname, [&](const TAuthAccount& Account) {
      Result = Account.UserID;
      if (!Account.WinPasswd) {
        auth = VerifyPassword(Account.Salt, Account.Password, paswd);
        if (auth && IsLegacyPasswordHash(Account.Password)) Upgrade = Account.UserID;
      } else {
        if (!OSLogon) {
          std::string User, Domain;
          SplitDomainUser(uname, User, Domain);
          OSLogon = WindowsPasswordValid(User, Domain, paswd, OSAccounts());
        }
        auth = *OSLogon;
        if (auth) OSLogin = OSAccountName(uname);
      }
      return auth;
    });
  } catch (const std::exception& E) {
    LogFailure("UserAuthPwd", E);
  }
  if (!Upgrade.empty()) UpgradePasswordHash(Upgrade, paswd);
  return Result;
}

std::string TCVDBObj::UserAuthPKI(const std::string& uname, ssh::TSSHKey& Key, std::string& kn, bool& auth) {
  auth = false;
  std::string Result;
  try {
    ForEachCandidate(DBObj, OSAccounts(), uname, [&](const TAuthAccount& Account) {
      Result = Account.UserID;
      for (auto Row = DBObj.Prepare("SELECT * FROM [PUBKEYS] WHERE CUSERID=? ORDER BY rowid").Bind(Account.UserID);
           Row.Step();) {
        if (KeyMatchesPubKey(Key, Row.ColumnText(3))) {
          kn = Row.ColumnText(2);
          auth = true;
          return true;
        }
      }
      return false;
    });
  } catch (const std::exception& E) {
    LogFailure("UserAuthPKI", E);
  }
  return Result;
}

bool TCVDBObj::InitUserSession(TSSHSession& Sess) {
  try {
    auto Row = DBObj.Prepare(SelectUserByID).Bind(Sess.UserID());
    if (!Row.Step()) return false;
    TPermissions Rights;
    ReadRights(Row, UsersPos::BGETFILE, Rights);
    std::string HomeDir = Row.ColumnText(UsersPos::VCHOMEDIR);
    Sess.SetUserAuthenticated(true);
    Sess.SetHomeDir(std::move(HomeDir));
    Sess.SetHomeDirPermissions(Rights);
    Sess.SetPermissions(Rights);
    return true;
  } catch (const std::exception& E) {
    LogFailure("InitUserSession", E);
    return false;
  }
}

// ---- Rights of an authenticated account ----

bool TCVDBObj::ReadUserFlag(const std::string& uid, int Column, const char* Method) {
  try {
    auto Row = DBObj.Prepare(SelectUserByID).Bind(uid);
    return Row.Step() && Row.ColumnBool(Column);
  } catch (const std::exception& E) {
    LogFailure(Method, E);
    return false;
  }
}

bool TCVDBObj::GetAllowShell(const std::string& uid) { return ReadUserFlag(uid, UsersPos::BALLOWSSH, "GetAllowShell"); }
bool TCVDBObj::GetAllowSFTP(const std::string& uid) { return ReadUserFlag(uid, UsersPos::BALLOWSFTP, "GetAllowSFTP"); }
bool TCVDBObj::GetAllowFwd(const std::string& uid) { return ReadUserFlag(uid, UsersPos::BALLOWFWD, "GetAllowFwd"); }
bool TCVDBObj::GetAllowWDAV(const std::string& uid) { return ReadUserFlag(uid, UsersPos::BALLOWDAV, "GetAllowWDAV"); }

bool TCVDBObj::GetAllowedFwd(const std::string& AUserID, std::vector<std::string>& sl) {
  sl.clear();
  try {
    const auto Append = [&sl](const std::string& List) {
      for (std::string& Entry : SplitEntryList(List)) sl.push_back(std::move(Entry));
    };
    if (auto Row = DBObj.Prepare(SelectUserByID).Bind(AUserID); Row.Step()) {
      Append(Row.ColumnText(UsersPos::TXALLOWEDFWD));
    }
    if (auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID); Row.Step()) {
      Append(Row.ColumnText(MainCfgPos::TXALLOWEDFWD));
    }
    return true;
  } catch (const std::exception& E) {
    sl.clear();
    LogFailure("GetAllowedFwd", E);
    return false;
  }
}

// ---- Administrators ----

int32_t TCVDBObj::AdminLogin(const std::string& uname, const std::string& paswd, std::string& uid) {
  try {
    auto Row = DBObj.Prepare("SELECT * FROM [USERS] WHERE VCUSERNAME=? AND BISADMIN=1").Bind(uname);
    if (!Row.Step()) return AdminLoginRefused;
    // A disabled or expired administrator keeps no right to administer.
    if (Row.ColumnInt(UsersPos::IACCOUNTSTATUS) != asEnabled || Expired(Row, platform::Now())) {
      return AdminLoginRefused;
    }
    const std::string Stored = Row.ColumnText(UsersPos::CPASSWORD);
    int32_t Result;
    if (Stored.empty()) {
      Result = paswd.empty() ? AdminLoginNoPassword : AdminLoginRefused;
    } else {
      Result = VerifyPassword(Row.ColumnText(UsersPos::CSALT), Stored, paswd) ? AdminLoginValid : AdminLoginRefused;
    }
    if (Result != AdminLoginRefused) uid = Row.ColumnText(UsersPos::CUSERID);
    if (Result == AdminLoginValid && IsLegacyPasswordHash(Stored)) UpgradePasswordHash(uid, paswd);
    return Result;
  } catch (const std::exception& E) {
    LogFailure("AdminLogin", E);
    return AdminLoginRefused;
  }
}

void TCVDBObj::UpgradePasswordHash(const std::string& UserID, const std::string& Password) {
  try {
    // The salt lives inside the new hash's text.
    DBObj.Prepare("UPDATE [USERS] SET CSALT='', CPASSWORD=? WHERE CUSERID=?").Bind(HashPassword(Password), UserID).Execute();
  } catch (const std::exception& E) {
    // The old hash stays and still verifies; the next login tries again.
    LogFailure("UpgradePasswordHash", E);
  }
}

bool TCVDBObj::AdminSetPwd(const std::string& uid, const std::string& pwd) {
  try {
    TCorvaneUser Account;
    if (!Account.SetPassword(pwd)) throw platform::EBaseError("No new salt could be made for the password");
    DBObj.Prepare("UPDATE [USERS] SET CSALT=?, CPASSWORD=? WHERE CUSERID=?")
        .Bind(Account.Salt(), Account.Password(), uid)
        .Execute();
    return true;
  } catch (const std::exception& E) {
    LogFailure("AdminSetPwd", E);
    return false;
  }
}

}  // namespace corvane::core
