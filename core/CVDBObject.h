// The configuration database object: one open connection to Corvane.Config.sqlite and one
// method per use of its data. Every program that reads or writes settings, accounts, keys,
// virtual folders, event handlers, statistics or the tarpit does so through it.
//
// Each method prepares its statements, binds by position, steps and frees them before it
// returns; a method that changes several rows does so in one transaction that it commits or
// rolls back itself. Methods documented as raising pass ESQLiteError on; the others report a
// failure by their result and log it. The object may be shared by threads (a session and its
// SFTP channel): the connection's guard keeps their transactions apart.
//
// The implementation is split by concern: CVDBObject.cpp (connection, settings row, start-up
// check), CVDBObjectUsers.cpp (accounts, keys, folders, event handlers), CVDBObjectAuth.cpp
// (authentication, rights, administrators) and CVDBObjectTarpit.cpp (tarpit, statistics,
// per-connection settings).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EventTable.h"
#include "core/SQLite.h"
#include "platform/Clock.h"

namespace corvane::ssh {
class TSSHKey;
}

namespace corvane::core {

class TCorvaneUser;
class TOSAccounts;
class TPermissions;
class TSSHSession;

// The settings that ReadConf reads and WriteConf writes; the comments give the MAINCFG
// positions.
struct TMainConf {
  std::string CBINDIP;         // 1
  std::string CWEBDAVIP;       // 25
  int32_t IPORT = 0;           // 3
  int32_t IWEBDAVPORT = 0;     // 27
  int32_t ITIMEOUT = 0;        // 7
  int32_t IWEBDAVSTATUS = 0;   // 45
  int32_t ILOGTO = 0;          // 11
  int32_t ILOGDETAIL = 0;      // 12
  std::string VCLOGPATH;       // 10
  std::string CSYSLOGIP;       // 44
  int32_t VseMaxConn = 0;      // 14
  int32_t VseMaxSubConn = 0;   // 15
  int32_t VseErrors = 0;       // 18
  int32_t VseTimeframe = 0;    // 43
  int32_t VseTarpitDelay = 0;  // 19
  double VseDelay = 0;         // 17
  std::string VlbSSHWL;        // 16
  std::string VedBanner;       // 9
  // Read only: not the key but PrivateKeyInfo of column 13 (empty when it is no valid key).
  std::string VedKeyFile;
  bool VcbOverTout = false;    // 8
  int32_t VcbZLib = 0;         // 31
  std::string VlbTunnels;      // 20
  std::string VclbSFTP;        // 32
  std::string VclbAuth;        // 33
  std::string VclbMAC;         // 34
  std::string VclbCrypto;      // 35
  bool VcbUTF8 = false;        // 36
  std::string VedSMTPSrv;      // 37
  std::string VedSender;       // 39
  std::string VedSMTPUser;     // 40
  int32_t VseSMTPPort = 0;     // 38
  int32_t VcbSMTPTLS = 0;      // 46
};

// A whole settings row as the importer brings it, in the order of the settings table.
struct TImportConf {
  std::string CBINDIP;
  int32_t IPORT = 0;
  int32_t ITIMEOUT = 0;
  bool BOVERRIDETIMEOUT = false;
  std::string VCBANNER;
  std::string VCLOGPATH;
  int32_t ILOGDETAIL = 0;
  std::string CSERVERKEY;
  int32_t IMAXCONN = 0;
  int32_t IMAXSUBCONN = 0;
  std::string TXALLOWEDIPS;
  double FCONNDELAY = 0;
  int32_t IMAXTRIES = 0;  // to IMAXERR
  int32_t ITARPITDELAY = 0;
  std::string TXALLOWEDFWD;
  std::string CADMINIP;
  int32_t IADMINPORT = 0;
  bool BSFTPZLIB = false;
  std::string TXSFTPVERLIST;
  std::string TXAUTHLIST;
  std::string TXMACLIST;
  std::string TXCRYPTOLIST;
  bool BFORCEUTF8 = false;
  std::string VCSMTPHOST;
  int32_t ISMTPPORT = 0;
  std::string VCSMTPSENDER;
  std::string VCSMTPUSER;
  std::string VCSMTPPASS;  // in the clear; stored scrambled
};

// What a new session applies from the settings row.
struct TSrvGlobals {
  std::string ABanner;         // 9
  bool AZLib = false;          // 31 non-zero
  bool AAuthPwd = false;       // 33 holds "0"
  bool AAuthPKI = false;       // 33 holds "1"
  bool AAuthKbd = false;       // 33 holds "2"
  bool AForceUTF8 = false;     // 36
  bool AOverrideTout = false;  // 8
  std::string AMacs;           // 34
  std::string ACrypts;         // 35
  double ADelay = 0;           // 17
  int32_t ATarpitSpan = 0;     // 43
  int32_t ATarpitDelay = 0;    // 19
  int32_t AErrThreshold = 0;   // 18
  int32_t AToutSecs = 0;       // 7
};

// One row of the console's user list.
struct TUserListRow {
  std::string UserID;
  int32_t UserImg = 0;  // 0 disabled or expired, 2 administrator, 1 other
  std::string Username;
  std::string Description;
  bool AllowSSH = false;
  bool AllowSFTP = false;
  bool AllowFwd = false;
  bool AllowWDAV = false;
};

// One row of a handler list; Event is the event's display number, not its ordinal.
struct THandlerListRow {
  std::string ScriptFile;
  int32_t Event = 0;
  int32_t Priority = 0;
};

// One tarpit entry as the console lists it.
struct TTarpitRow {
  std::string CIPADDR;
  platform::TDateTime DTSTAMP = 0;
  int32_t ITYPE = 0;  // TarpitTemporary or TarpitPermanent
};

// Tarpit entry types: temporary ones expire after the tarpit delay, permanent ones stay until
// the console removes them.
inline constexpr int32_t TarpitTemporary = 0;
inline constexpr int32_t TarpitPermanent = 1;

// Results of AdminLogin.
inline constexpr int32_t AdminLoginRefused = 0;
inline constexpr int32_t AdminLoginValid = 1;
// The administrator has no password yet (and none was given): the caller must have one set.
inline constexpr int32_t AdminLoginNoPassword = 2;

class TCVDBObj {
public:
  // Opens the data folder's configuration database (creating the folder when missing). Never
  // raises: a failure is logged and the object stays unopened, so later calls fail.
  TCVDBObj();
  // The same on another database file.
  explicit TCVDBObj(const std::string& FileName);
  // The data folder's configuration database, connected only while in use: the connection
  // opens at the first call that needs it and closes again with ReleaseConnection. Methods
  // that cannot open it fail as they do on any database failure.
  struct TOnDemand {};
  explicit TCVDBObj(TOnDemand);
  TCVDBObj(const TCVDBObj&) = delete;
  TCVDBObj& operator=(const TCVDBObj&) = delete;

  TSQLiteDatabase DBObj;

  // Closes the connection of an on-demand object until its next use; no statement or
  // transaction of it may be alive.
  void ReleaseConnection() noexcept { DBObj.Release(); }

  // ---- Settings row (raise on failure; a missing row leaves the outputs untouched) ----

  void ReadConf(TMainConf& Conf);
  // Writes every setting of Conf but VedKeyFile; VedSMTPPass replaces the stored mail
  // password only when it is not empty. The host key is never written here.
  void WriteConf(const TMainConf& Conf, const std::string& VedSMTPPass);
  void ReadBindingConf(std::string& CBINDIP, std::string& CWEBDAVIP, int32_t& IPORT, int32_t& IWEBDAVPORT);
  // Replaces the settings row with Conf; columns it does not name take their defaults.
  void ImportConf(const TImportConf& Conf);
  // The private host-key text; empty without a settings row.
  std::string GetHostKey();
  void GetSrvGlobals(TSrvGlobals& Globals);

  // ---- Settings row (failures logged, reported by the result) ----

  // Stores the host key, making a settings row of only the key when there is none.
  void SetServerKey(const std::string& AKey);
  bool GetSFTPVerList(std::string& Res);
  // True when the row exists, host and sender are set and port is above 0; the outputs are
  // filled from an existing row either way.
  bool GetSMTPConf(std::string& host, std::string& authu, std::string& authp, std::string& sender, int32_t& port,
                   int32_t& ssltls);

  // Completes the schema, adds the mail TLS column to older databases, and on a first start
  // makes the settings row (with a new host key), the global account, the administrator
  // "admin" and the statistics row; otherwise hands the log settings to the logging module.
  // All in one transaction: a failure is logged and leaves nothing behind. Raises only when
  // the transaction cannot begin.
  void CheckConf();

  // ---- Accounts, folders and keys ----

  // One row each; failures raise.
  void InsertUser(const TCorvaneUser& usr);
  void InsertVDir(const std::string& CFOLDERID, const std::string& CUSERID, const std::string& VCVIRTUALDIR,
                  const std::string& VCACTUALDIR, bool BVISIBLE, const TPermissions& Rights);
  void InsertPKey(const std::string& CKEYID, const std::string& CUSERID, const std::string& VCKEYNAME,
                  const std::string& TXPUBKEY);
  void InsertEventHandler(const std::string& CHANDLERID, const std::string& CUSERID, const std::string& VCSCRIPT,
                          int32_t IEVENT, int32_t IPRECEDENCE);

  // Fills usr from the account whose identifier or name is uid; an expired account with
  // automatic disabling is disabled on the way. False when there is none or on failure.
  bool LoadUserFromDB(const std::string& uid, TCorvaneUser& usr);
  // Replaces the stored account (a new one is created), its folders and its keys; its event
  // handlers stay. False on failure, with the stored account as before.
  bool UpdateUserInDB(const TCorvaneUser& usr);
  // Deletes the accounts whose identifier or name is uname, with their folders, keys and event
  // handlers; true also when none matched.
  bool DeleteUser(const std::string& uname);
  bool UserExists(const std::string& uname);

  // The first folder of account uid named vdir: its real folder and rights.
  bool FindVDir(const std::string& uid, const std::string& vdir, std::string& adir, TPermissions& Perm);
  // The rights of account uid in its home folder.
  bool RootPermissions(const std::string& uid, TPermissions& Perm);
  // Refills the session's virtual folders from its account; true when it added one.
  bool RefreshVF(TSSHSession& Sess);

  // ---- Event handlers ----

  // The scripts of one account and event, by ascending precedence.
  bool GetScripts(const std::string& AUserID, TEventHandlerType AEvent, std::vector<std::string>& sl);
  bool GetAllScripts(const std::string& AUserID, std::vector<THandlerListRow>& tbl);
  // Replaces the handlers of the account with tbl, in one transaction.
  bool SetAllScripts(const std::string& AUserID, const std::vector<THandlerListRow>& tbl);
  // Adds every handler's script path that sl does not hold yet; paths keep their case, since
  // the file system tells them apart by it.
  bool GetScriptsForBak(std::vector<std::string>& sl);

  // Every account but the global one.
  bool GetAllUsers(std::vector<TUserListRow>& tbl);

  // ---- Authentication (failures logged, reported by the result) ----
  //
  // A client's user name stands for, in this order: the account of that name, the group
  // accounts ("*[" group "]") of the OS groups its OS account belongs to, the any-user
  // account "*". Method bits: AuthTypePublicKey, AuthTypePassword, AuthTypeKeyboard.

  // The system's accounts (PAM, NSS) answer group and OS password questions unless another
  // source is set here; the object only uses it.
  void SetOSAccounts(TOSAccounts& Accounts) noexcept { FOSAccounts = &Accounts; }

  // Whether uname may try method authtype now, and which account answers for it (lUserID: set
  // by an enabled, unexpired exact or any-user account even when it refuses the method). Expired
  // accounts met on the way are disabled.
  bool CanAuth(const std::string& uname, int32_t authtype, std::string& lUserID);
  // The allowed methods and the all-methods flag of account lUserID; false (outputs untouched)
  // when there is none.
  bool CacheUserAuthTypes(const std::string& lUserID, int32_t& authtypes, bool& authall);
  // Checks the password against the accounts uname stands for, whatever their status; returns
  // the identifier of the account checked last (empty when none) and sets auth when one passed.
  std::string UserAuthPwd(const std::string& uname, const std::string& paswd, bool& auth);
  // The same; OSLogin becomes the OS account whose password the system checked when that logon
  // is what passed, else empty.
  std::string UserAuthPwd(const std::string& uname, const std::string& paswd, bool& auth, std::string& OSLogin);
  // Checks Key against the stored keys of the accounts uname stands for; returns the identifier
  // of the account looked at last, and on a match sets auth and the key's name kn.
  std::string UserAuthPKI(const std::string& uname, ssh::TSSHKey& Key, std::string& kn, bool& auth);
  // Marks Sess authenticated and loads the home folder and rights of account Sess.UserID();
  // false (nothing changed) when there is none.
  bool InitUserSession(TSSHSession& Sess);

  // The services account uid may use; false when there is none.
  bool GetAllowShell(const std::string& uid);
  bool GetAllowSFTP(const std::string& uid);
  bool GetAllowFwd(const std::string& uid);
  bool GetAllowWDAV(const std::string& uid);
  // The forwarding allow-list entries of account AUserID, then the server-wide ones. On failure
  // sl is empty.
  bool GetAllowedFwd(const std::string& AUserID, std::vector<std::string>& sl);

  // AdminLoginValid when uname is an enabled, unexpired administrator whose password is paswd;
  // AdminLoginNoPassword when it has none and paswd is empty too (a password must be set
  // first); AdminLoginRefused otherwise and on failure. uid becomes the account's identifier
  // unless the result is AdminLoginRefused.
  int32_t AdminLogin(const std::string& uname, const std::string& paswd, std::string& uid);
  // Stores a new salt and hash of pwd for account uid; true also when there is no such account.
  bool AdminSetPwd(const std::string& uid, const std::string& pwd);

  // ---- Tarpit, statistics, per-connection settings (failures logged, reported by the result) ----

  // Removes failures older than PTOlderThan minutes and temporary tarpit entries older than
  // TarOlderThan minutes.
  bool PreTarpitGC(int32_t PTOlderThan, int32_t TarOlderThan);
  // Records one failure of IP (type Reason) and adds a temporary tarpit entry when IP's
  // recorded failures reach ErrThreshold.
  bool PreTarpitAdd(const std::string& IP, int32_t Reason, int32_t ErrThreshold);
  // Whether IP has a tarpit entry. Fails closed: true when the tarpit cannot be read.
  bool IsTarpitted(const std::string& IP);
  // IP's recorded failures (as PreTarpitAdd counts them) and whether it has a tarpit entry;
  // false (outputs untouched) when they cannot be read.
  bool TarpitStanding(const std::string& IP, int64_t& Failures, bool& Tarpitted);
  // Every tarpit entry, oldest first.
  bool GetAllTarpit(std::vector<TTarpitRow>& tbl);
  // Replaces the tarpit with tbl, in one transaction.
  bool SetAllTarpit(const std::vector<TTarpitRow>& tbl);
  // Adds the bytes moved (as megabytes of 1048576 bytes) to the lifetime statistics.
  bool UpdateUDStats(int64_t lUp, int64_t lDown);
  // The lifetime statistics; the outputs stay as they are when there is no statistics row.
  bool GetStats(platform::TDateTime& lDate, double& lMBUp, double& lMBDown, int64_t& lSess);
  // Count more connection requests in the lifetime statistics (nothing without their row).
  bool CountSession(int64_t Count = 1);
  // What each incoming connection is judged by: the distinct-address (IMAXCONN) and per-address
  // (IMAXSUBCONN) connection limits and the server's address allow-list; false (outputs
  // untouched) without a settings row or on failure.
  bool GetConnLimits(int32_t& MaxConn, int32_t& MaxSubConn, std::string& AllowIPs);

private:
  void Open(const std::string& FileName);
  // What every connection to the configuration database runs first.
  static void PrepareConnection(TSQLiteDatabase& Database);
  TOSAccounts& OSAccounts() const;
  // Disables the accounts (expired ones met by CanAuth) in one transaction of their own.
  void DisableAccounts(const std::vector<std::string>& UserIDs);
  // Reads one Boolean column of account uid; false when there is none.
  bool ReadUserFlag(const std::string& uid, int Column, const char* Method);
  // A new GUID for a row; raises when the system has no random bytes for one.
  static std::string NewID();
  // Logs a failure that a method reports by its result.
  void LogFailure(const char* Method, const std::exception& Error) const;
  // Replaces an account's hash of an earlier kind, once Password has matched it, by a new one.
  void UpgradePasswordHash(const std::string& UserID, const std::string& Password);

  TOSAccounts* FOSAccounts = nullptr;
};

// The data folder's configuration database; null when the file does not exist. The tools never
// create it: a server's first start does.
std::unique_ptr<TCVDBObj> OpenExistingConfigDatabase();

}  // namespace corvane::core
