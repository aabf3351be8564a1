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
// check), CVDBObjectUsers.cpp (accounts, keys, folders, event handlers) and CVDBObjectAuth.cpp
// (administrator login).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/EventTable.h"
#include "core/SQLite.h"

namespace corvane::core {

class TCorvaneUser;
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

class TCVDBObj {
public:
  // Opens the data folder's configuration database (creating the folder when missing). Never
  // raises: a failure is logged and the object stays unopened, so later calls fail.
  TCVDBObj();
  // The same on another database file.
  explicit TCVDBObj(const std::string& FileName);
  TCVDBObj(const TCVDBObj&) = delete;
  TCVDBObj& operator=(const TCVDBObj&) = delete;

  TSQLiteDatabase DBObj;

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
  // Adds every handler's script path, lower-cased, that sl does not hold yet.
  bool GetScriptsForBak(std::vector<std::string>& sl);

  // Every account but the global one.
  bool GetAllUsers(std::vector<TUserListRow>& tbl);

  // ---- Administrators ----

  // 1 when uname is an enabled, unexpired administrator account whose password is paswd; 2
  // when its stored password is empty and paswd is empty too (a password must be set first);
  // 0 otherwise and on failure. uid becomes the identifier of the account when the result is
  // 1 or 2.
  int32_t AdminLogin(const std::string& uname, const std::string& paswd, std::string& uid);

private:
  void Open(const std::string& FileName);
  // A new GUID for a row; raises when the system has no random bytes for one.
  static std::string NewID();
  // Logs a failure that a method reports by its result.
  void LogFailure(const char* Method, const std::exception& Error) const;
};

}  // namespace corvane::core
