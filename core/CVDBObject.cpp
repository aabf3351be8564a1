/*
 * Connects to the configuration database and moves the MAINCFG row keyed by GlobalID in and out of
 * the program's structures. The constructors open the file directly or register it for opening on
 * demand, and either way PrepareConnection sets up the connection. CheckConf then completes the
 * schema and the first rows; until a settings row exists, the readers find nothing to return.
 * Reads select the whole row and pick columns by position while writes name their columns, so the
 * two must agree on the table's column order.
 */
#include "core/CVDBObject.h"

#include <filesystem>
#include <variant>

#include "core/CVDBColumns.h"
#include "core/CVDBSchema.h"
#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "core/Scrambler.h"
#include "platform/Clock.h"

namespace corvane::core {

namespace {

constexpr uint32_t DatabaseFailureCode = 999;
constexpr int32_t FirstHostKeyBits = 2048;

// The settings of TMainConf with their columns: ReadConf reads them by position, WriteConf
// writes them by name.
using TConfField = std::variant<std::string TMainConf::*, int32_t TMainConf::*, double TMainConf::*, bool TMainConf::*>;

// Name and Position must denote the same MAINCFG column: if they differ, WriteConf stores a
// setting in one column and ReadConf fetches it from another.
struct TConfColumn {
  const char* Name;
  int Position;
  TConfField Field;
};

// The order of the entries is free, because WriteConf walks the table in the same order for its
// SQL and its values. The host key (13) and the mail password (41) are left out, which keeps them
// out of the generic copying; ReadConf and WriteConf treat them separately.
const TConfColumn ConfColumns[] = {
    {"CBINDIP", 1, &TMainConf::CBINDIP},
    {"CWEBDAVIP", 25, &TMainConf::CWEBDAVIP},
    {"IPORT", 3, &TMainConf::IPORT},
    {"IWEBDAVPORT", 27, &TMainConf::IWEBDAVPORT},
    {"ITIMEOUT", 7, &TMainConf::ITIMEOUT},
    {"IWEBDAVSTATUS", 45, &TMainConf::IWEBDAVSTATUS},
    {"ILOGTO", 11, &TMainConf::ILOGTO},
    {"ILOGDETAIL", 12, &TMainConf::ILOGDETAIL},
    {"VCLOGPATH", 10, &TMainConf::VCLOGPATH},
    {"CSYSLOGIP", 44, &TMainConf::CSYSLOGIP},
    {"IMAXCONN", 14, &TMainConf::VseMaxConn},
    {"IMAXSUBCONN", 15, &TMainConf::VseMaxSubConn},
    {"IMAXERR", 18, &TMainConf::VseErrors},
    {"DTMAXERRSPAN", 43, &TMainConf::VseTimeframe},
    {"ITARPITDELAY", 19, &TMainConf::VseTarpitDelay},
    {"FCONNDELAY", 17, &TMainConf::VseDelay},
    {"TXALLOWEDIPS", 16, &TMainConf::VlbSSHWL},
    {"VCBANNER", 9, &TMainConf::VedBanner},
    {"BOVERRIDETIMEOUT", 8, &TMainConf::VcbOverTout},
    {"BSFTPZLIB", 31, &TMainConf::VcbZLib},
    {"TXALLOWEDFWD", 20, &TMainConf::VlbTunnels},
    {"TXSFTPVERLIST", 32, &TMainConf::VclbSFTP},
    {"TXAUTHLIST", 33, &TMainConf::VclbAuth},
    {"TXMACLIST", 34, &TMainConf::VclbMAC},
    {"TXCRYPTOLIST", 35, &TMainConf::VclbCrypto},
    {"BFORCEUTF8", 36, &TMainConf::VcbUTF8},
    {"VCSMTPHOST", 37, &TMainConf::VedSMTPSrv},
    {"VCSMTPSENDER", 39, &TMainConf::VedSender},
    {"VCSMTPUSER", 40, &TMainConf::VedSMTPUser},
    {"ISMTPPORT", 38, &TMainConf::VseSMTPPort},
    {"ISMTPTLS", 46, &TMainConf::VcbSMTPTLS},
};

constexpr int HostKeyColumn = 13;

// The type of the TMainConf member, not that of the column, selects the conversion. BSFTPZLIB, for
// example, arrives as a number here because VcbZLib is an int32_t, whereas GetSrvGlobals reads the
// same column 31 as a Boolean.
void ReadColumn(const TSQLiteStatement& Row, const TConfColumn& Column, TMainConf& Conf) {
  std::visit(
      [&](auto Member) {
        auto& Field = Conf.*Member;
        using TField = std::remove_reference_t<decltype(Field)>;
        // The choice has to be made at compile time: the lambda is instantiated for each member
        // type, and a plain if would also have to compile the assignment of text to a number.
        if constexpr (std::is_same_v<TField, std::string>) {
          Field = Row.ColumnText(Column.Position);
        } else if constexpr (std::is_same_v<TField, double>) {
          Field = Row.ColumnDouble(Column.Position);
        } else if constexpr (std::is_same_v<TField, bool>) {
          Field = Row.ColumnBool(Column.Position);
        } else {
          Field = Row.ColumnInt(Column.Position);
        }
      },
      Column.Field);
}

// Turns "/var/log" into "/var/log/", leaves "/var/log/" alone and makes "/" of an empty string.
// The empty test comes first because back() on an empty string is undefined.
std::string WithSeparator(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

}  // namespace

// The folder has to exist before Open, since SQLite creates a missing file but not a missing
// directory.
TCVDBObj::TCVDBObj() {
  ForceDataFolder();
  Open(GetDataFolder() + std::string(ConfigDatabaseName));
}

TCVDBObj::TCVDBObj(const std::string& FileName) { Open(FileName); }

// A non-null result proves only that the file was there: the constructor logs a failed open
// instead of raising it, and the object then stays unopened.
std::unique_ptr<TCVDBObj> OpenExistingConfigDatabase() {
  const std::string File = GetDataFolder() + std::string(ConfigDatabaseName);
  std::error_code Error;
  // With the error_code argument an unreadable path counts as no file instead of raising an
  // exception.
  if (!std::filesystem::is_regular_file(File, Error)) return nullptr;
  return std::make_unique<TCVDBObj>(File);
}

// PrepareConnection is handed over rather than called, as there is no connection yet; foreign key
// enforcement belongs to a connection and not to the file, so every reopening needs it again.
TCVDBObj::TCVDBObj(TOnDemand) {
  ForceDataFolder();
  DBObj.OpenOnDemand(GetDataFolder() + std::string(ConfigDatabaseName), PrepareConnection);
}

// Must run outside a transaction: within one, SQLite ignores the foreign_keys setting and refuses
// the change to write-ahead logging.
void TCVDBObj::PrepareConnection(TSQLiteDatabase& Database) {
  Database.Execute("PRAGMA foreign_keys = ON");
  // Write-ahead logging (kept in the file once set): a commit syncs one file once instead of a
  // rollback journal's several, and readers, such as every connection's settings lookup, never
  // wait for a writer. Commits still wait for the disk (synchronous stays FULL).
  Database.Execute("PRAGMA journal_mode=WAL");
}

void TCVDBObj::Open(const std::string& FileName) {
  try {
    DBObj.Open(FileName);
    PrepareConnection(DBObj);
  } catch (const ESQLiteNoDescriptors& E) {
    // Out of descriptors says nothing about the file: name the real cause.
    DBObj.Close();
    CoreLog(0, DatabaseFailureCode, std::string("The configuration database could not be opened: ") + E.what());
  } catch (const std::exception& E) {
    // SQLite does not examine a file's content on opening it, so a damaged file may fail only in
    // PrepareConnection, when the connection is already open and has to be closed again.
    DBObj.Close();
    CoreLog(0, DatabaseFailureCode,
            "Catastropic error: configuration database is missing or corrupt, please perform a new and clean "
            "installation of Corvane");
    CoreLog(0, DatabaseFailureCode, E.what());
  }
}

// An empty identifier must not reach a row as its key. CheckConf catches this exception like any
// other failure of the first start.
std::string TCVDBObj::NewID() {
  std::string GUID = NewGUIDStr();
  if (GUID.empty()) throw platform::EBaseError("The system gave no random bytes for a new identifier");
  return GUID;
}

void TCVDBObj::LogFailure(const char* Method, const std::exception& Error) const {
  CoreLog(0, DatabaseFailureCode, std::string("Configuration database: ") + Method + " failed: " + Error.what());
}

// ---- Settings row ----

void TCVDBObj::ReadConf(TMainConf& Conf) {
  auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
  if (!Row.Step()) return;
  for (const TConfColumn& Column : ConfColumns) ReadColumn(Row, Column, Conf);
  // Only a description of the host key goes into Conf, so the private key text does not travel
  // with the settings.
  Conf.VedKeyFile = PrivateKeyInfo(Row.ColumnText(HostKeyColumn));
}

// Builds the statement and then binds in exactly the same order: the 31 table columns take 1 to
// 31, a new mail password 32, and GlobalID comes last, at 33 with a password or 32 without.
// Without a settings row the UPDATE matches nothing and raises no error.
void TCVDBObj::WriteConf(const TMainConf& Conf, const std::string& VedSMTPPass) {
  std::string SQL = "UPDATE [MAINCFG] SET ";
  for (const TConfColumn& Column : ConfColumns) SQL += std::string(Column.Name) + "=?, ";
  if (!VedSMTPPass.empty()) SQL += "VCSMTPPASS=?, ";
  // Drops the ", " that follows the last assignment, which would be a syntax error before WHERE.
  SQL.resize(SQL.size() - 2);
  SQL += " WHERE CCONFID=?";

  auto Update = DBObj.Prepare(SQL);
  int Index = 0;
  for (const TConfColumn& Column : ConfColumns) {
    std::visit([&](auto Member) { Update.BindAt(++Index, Conf.*Member); }, Column.Field);
  }
  // This condition must stay the same as the one that added VCSMTPPASS to the SQL, or GlobalID
  // would be bound to the wrong placeholder.
  if (!VedSMTPPass.empty()) Update.BindText(++Index, ScrambleString(VedSMTPPass, MailPasswordKey()));
  Update.BindText(++Index, GlobalID);
  Update.Execute();
}

void TCVDBObj::ReadBindingConf(std::string& CBINDIP, std::string& CWEBDAVIP, int32_t& IPORT, int32_t& IWEBDAVPORT) {
  auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
  if (!Row.Step()) return;
  CBINDIP = Row.ColumnText(1);
  CWEBDAVIP = Row.ColumnText(25);
  IPORT = Row.ColumnInt(3);
  IWEBDAVPORT = Row.ColumnInt(27);
}

// Column list, placeholders and bound values must keep one order, 29 of each. Unlike WriteConf,
// this stores the host key too and writes the mail password even when it is empty. Columns that
// are not named, such as CWEBDAVIP and ISMTPTLS, get their defaults.
void TCVDBObj::ImportConf(const TImportConf& C) {
  DBObj
      .Prepare(
          "INSERT INTO [MAINCFG] (CCONFID, CBINDIP, IPORT, ITIMEOUT, BOVERRIDETIMEOUT, VCBANNER, VCLOGPATH, ILOGDETAIL, "
          "CSERVERKEY, IMAXCONN, IMAXSUBCONN, TXALLOWEDIPS, FCONNDELAY, IMAXERR, ITARPITDELAY, TXALLOWEDFWD, CADMINIP, "
          "IADMINPORT, BSFTPZLIB, TXSFTPVERLIST, TXAUTHLIST, TXMACLIST, TXCRYPTOLIST, BFORCEUTF8, VCSMTPHOST, "
          "ISMTPPORT, VCSMTPSENDER, VCSMTPUSER, VCSMTPPASS) "
          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);")
      .Bind(GlobalID, C.CBINDIP, C.IPORT, C.ITIMEOUT, C.BOVERRIDETIMEOUT, C.VCBANNER, C.VCLOGPATH, C.ILOGDETAIL,
            C.CSERVERKEY, C.IMAXCONN, C.IMAXSUBCONN, C.TXALLOWEDIPS, C.FCONNDELAY, C.IMAXTRIES, C.ITARPITDELAY,
            C.TXALLOWEDFWD, C.CADMINIP, C.IADMINPORT, C.BSFTPZLIB, C.TXSFTPVERLIST, C.TXAUTHLIST, C.TXMACLIST,
            C.TXCRYPTOLIST, C.BFORCEUTF8, C.VCSMTPHOST, C.ISMTPPORT, C.VCSMTPSENDER, C.VCSMTPUSER,
            ScrambleString(C.VCSMTPPASS, MailPasswordKey()))
      .Execute();
}

// An empty result can mean either no settings row or a row without a key.
std::string TCVDBObj::GetHostKey() {
  auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
  return Row.Step() ? Row.ColumnText(HostKeyColumn) : std::string();
}

void TCVDBObj::GetSrvGlobals(TSrvGlobals& G) {
  auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
  if (!Row.Step()) return;
  const std::string Methods = Row.ColumnText(33);
  G.ABanner = Row.ColumnText(9);
  G.AZLib = Row.ColumnBool(31);
  // Each method is a digit looked for anywhere in the text: "0,2" allows password and keyboard but
  // not public key. This works only for one-digit numbers, as "10" would count as both 1 and 0.
  G.AAuthPwd = Methods.find('0') != std::string::npos;
  G.AAuthPKI = Methods.find('1') != std::string::npos;
  G.AAuthKbd = Methods.find('2') != std::string::npos;
  G.AForceUTF8 = Row.ColumnBool(36);
  G.AOverrideTout = Row.ColumnBool(8);
  G.AMacs = Row.ColumnText(34);
  G.ACrypts = Row.ColumnText(35);
  G.ADelay = Row.ColumnDouble(17);
  G.ATarpitSpan = Row.ColumnInt(43);
  G.ATarpitDelay = Row.ColumnInt(19);
  G.AErrThreshold = Row.ColumnInt(18);
  G.AToutSecs = Row.ColumnInt(7);
}

void TCVDBObj::SetServerKey(const std::string& AKey) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    DBObj.Prepare("UPDATE [MAINCFG] SET CSERVERKEY=? WHERE CCONFID=?").Bind(AKey, GlobalID).Execute();
    // SQLite counts the rows an UPDATE matched even if the value stays the same, so 0 means that
    // there is no settings row, not that the key was unchanged.
    if (DBObj.Changes() == 0) {
      DBObj.Prepare("INSERT INTO [MAINCFG] (CCONFID, CSERVERKEY) VALUES (?,?)").Bind(GlobalID, AKey).Execute();
    }
    Transaction.Commit();
  } catch (const std::exception& E) {
    LogFailure("SetServerKey", E);
  }
}

// An empty list in an existing row still gives true; Res keeps its old value when the result is
// false.
bool TCVDBObj::GetSFTPVerList(std::string& Res) {
  try {
    auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
    if (!Row.Step()) return false;
    Res = Row.ColumnText(32);
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetSFTPVerList", E);
    return false;
  }
}

bool TCVDBObj::GetSMTPConf(std::string& host, std::string& authu, std::string& authp, std::string& sender,
                           int32_t& port, int32_t& ssltls) {
  try {
    auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
    if (!Row.Step()) return false;
    host = Row.ColumnText(37);
    authu = Row.ColumnText(40);
    // Reverses the scrambling of WriteConf and ImportConf, so all three must use the same
    // MailPasswordKey.
    authp = UnscrambleString(Row.ColumnText(41), MailPasswordKey());
    sender = Row.ColumnText(39);
    port = Row.ColumnInt(38);
    ssltls = Row.ColumnInt(46);
    // User and password may be empty, for servers that need no logon. With host and sender set,
    // port 25 gives true and port 0 gives false.
    return !host.empty() && !sender.empty() && port > 0;
  } catch (const std::exception& E) {
    LogFailure("GetSMTPConf", E);
    return false;
  }
}

// ---- Start-up check ----

void TCVDBObj::CheckConf() {
  // Begun outside the try block, so a failure to begin reaches the caller while later ones are
  // logged below.
  TSQLiteTransaction Transaction(DBObj);
  try {
    CreateSchema(DBObj);

    bool HasSMTPTLS = false;
    for (auto Info = DBObj.Prepare("PRAGMA table_info(MAINCFG)"); Info.Step();) {
      // Column 1 of a table_info row is the column's name.
      HasSMTPTLS = HasSMTPTLS || Info.ColumnText(1) == "ISMTPTLS";
    }
    // SQLite appends an added column at the end, so the positions of the existing ones, on which
    // the reads rely, do not shift.
    if (!HasSMTPTLS) DBObj.Execute("ALTER TABLE MAINCFG ADD COLUMN ISMTPTLS INTEGER DEFAULT 0");

    bool FirstStart;
    {
      // The inner block finishes this SELECT before the inserts and the commit.
      auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
      FirstStart = !Row.Step();
      if (!FirstStart) {
        if (TCoreLogTarget* Logging = CoreLogTarget()) {
          Logging->SetParams(Row.ColumnInt(11), Row.ColumnInt(12), WithSeparator(Row.ColumnText(10)),
                             Row.ColumnText(44));
        }
      }
    }

    if (FirstStart) {
      // The logs go beside the database file: "/data/x.sqlite" gives "/data/Logs/".
      const std::string LogFolder =
          WithSeparator((std::filesystem::path(DBObj.FileName()).parent_path() / "Logs").string());
      const std::string HostKey = GenerateHostKey(FirstHostKeyBits);
      // Giving up here also discards the new schema and leaves no settings row, so the next start
      // counts as a first start again and retries the key.
      if (HostKey.empty()) throw platform::EBaseError("The first host key could not be generated");
      DBObj.Prepare("INSERT INTO [MAINCFG] (CCONFID, VCLOGPATH, CSERVERKEY) VALUES (?,?,?);")
          .Bind(GlobalID, LogFolder, HostKey)
          .Execute();
      DBObj.Prepare("INSERT INTO [USERS] (CUSERID) VALUES (?);").Bind(GlobalID).Execute();
      DBObj.Prepare("INSERT INTO [USERS] (CUSERID, VCUSERNAME, IACCOUNTSTATUS, BISADMIN) VALUES (?,?,?,?);")
          .Bind(NewID(), "admin", 0, 1)
          .Execute();
      DBObj.Prepare("INSERT INTO [STATS] (CID, DTFIRSTSTART) VALUES (?,?);").Bind(GlobalID, platform::Now()).Execute();
    }
    Transaction.Commit();
  } catch (const std::exception& E) {
    LogFailure("CheckConf", E);
  }
}

}  // namespace corvane::core
