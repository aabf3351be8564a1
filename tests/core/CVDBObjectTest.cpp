/*
 * Checks how the configuration database is created, checked at start-up, read, written and
 * imported. CheckConf builds the tables, the default rows and a host key on a first start, and
 * later only adds a missing column and passes on the log settings. ReadConf and WriteConf carry
 * the single settings row to and from TMainConf, while narrower getters read parts of the same
 * row, so the tests write through one call and compare through others. Several TCVDBObj objects
 * open the same file, one after another or at once, which shows what really reached the disk.
 */
#include "core/CVDBObject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>

#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/Scrambler.h"
#include "platform/Clock.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

// Every row of every table as text, to see what a call changed.
std::string Dump(TSQLiteDatabase& Database) {
  std::string Text;
  for (const char* Table : {"MAINCFG", "USERS", "VFOLDERS", "PUBKEYS", "EVTHANDLERS", "STATS", "PRETARPIT", "TARPIT"}) {
    Text += std::string(Table) + ":\n";
    // Ordering by rowid makes two dumps of unchanged tables compare equal.
    for (auto Row = Database.Prepare(std::string("SELECT * FROM ") + Table + " ORDER BY rowid"); Row.Step();) {
      // NULL is spelled out so that a change between NULL and an empty text shows up.
      for (int I = 0; I < Row.ColumnCount(); ++I) Text += (Row.ColumnIsNull(I) ? "NULL" : Row.ColumnText(I)) + "|";
      Text += "\n";
    }
  }
  return Text;
}

int ColumnCount(TSQLiteDatabase& Database, const std::string& Table) {
  int Count = 0;
  for (auto Info = Database.Prepare("PRAGMA table_info(" + Table + ")"); Info.Step();) ++Count;
  return Count;
}

std::string ColumnName(TSQLiteDatabase& Database, const std::string& Table, int Position) {
  for (auto Info = Database.Prepare("PRAGMA table_info(" + Table + ")"); Info.Step();) {
    if (Info.ColumnInt(0) == Position) return Info.ColumnText(1);
  }
  return {};
}

// Builds the form ssh-keygen prints, with hex pairs joined by colons and none after the last:
// bytes 0a 1b would give MD5:0a:1b.
std::string MD5Fingerprint(ssh::TSSHKey& Key) {
  const std::string Hex = platform::BytesToHex(crypto::DigestBytes(Key.FingerprintMD5()));
  std::string Text = "MD5:";
  for (size_t I = 0; I < Hex.size(); I += 2) Text += Hex.substr(I, 2) + (I + 2 < Hex.size() ? ":" : "");
  return Text;
}

class CVDBObjectTest : public TDataFolderTest {};
// A suite name of its own lets a test filter pick or leave out the tests that need ssh-keygen.
class CVDBObjectInterop : public CVDBObjectTest {};

TEST_F(CVDBObjectTest, FirstStartMakesTheSchemaTheRowsAndAHostKey) {
  TCapturedLog Log;
  {
    // The block closes this object before the checks, and the second one below reads the result
    // back from the file.
    TCVDBObj Database;
    ASSERT_TRUE(Database.DBObj.Active());
    Database.CheckConf();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(Log.Lines.empty()) << Log.Lines.front();
    EXPECT_TRUE(Log.Settings.empty());  // the first start keeps the logging module's defaults
  }
  struct stat Info {};
  ASSERT_EQ(::stat(DataFolder().c_str(), &Info), 0);
  // The mask drops the file type bits. The database holds the private host key, so folder and file
  // are open to their owner alone.
  EXPECT_EQ(Info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(DatabaseFile().c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);

  TCVDBObj Database;
  TSQLiteDatabase& DB = Database.DBObj;
  const struct {
    const char* Table;
    int Columns;
  } Tables[] = {{"MAINCFG", 47}, {"USERS", 28},  {"VFOLDERS", 14},  {"PUBKEYS", 4},
                {"EVTHANDLERS", 5}, {"STATS", 5}, {"PRETARPIT", 4}, {"TARPIT", 3}};
  for (const auto& T : Tables) EXPECT_EQ(ColumnCount(DB, T.Table), T.Columns) << T.Table;
  // Positions matter as well as names, because code that reads SELECT * by index, like the import
  // test below, breaks when a column moves.
  EXPECT_EQ(ColumnName(DB, "MAINCFG", 46), "ISMTPTLS");
  EXPECT_EQ(ColumnName(DB, "MAINCFG", 43), "DTMAXERRSPAN");
  EXPECT_EQ(ColumnName(DB, "USERS", 27), "BISADMIN");

  // The factory settings.
  TMainConf Conf;
  Database.ReadConf(Conf);
  EXPECT_EQ(Conf.CBINDIP, "0.0.0.0");
  EXPECT_EQ(Conf.IPORT, 22);
  EXPECT_EQ(Conf.ITIMEOUT, 120);
  EXPECT_EQ(Conf.VseMaxConn, 1000);
  EXPECT_EQ(Conf.VseMaxSubConn, 10);
  EXPECT_DOUBLE_EQ(Conf.VseDelay, 0.2);
  EXPECT_EQ(Conf.VseErrors, 5);
  EXPECT_EQ(Conf.VseTimeframe, 10);
  EXPECT_EQ(Conf.VseTarpitDelay, 10);
  EXPECT_EQ(Conf.VclbSFTP, "0,1,2,3,4,5,6");
  EXPECT_EQ(Conf.VclbAuth, "0,1,2");
  EXPECT_EQ(Conf.VclbMAC, "14,15,0,11,13");
  EXPECT_EQ(Conf.VclbCrypto, "16,17,18,7,6,5");
  EXPECT_TRUE(Conf.VcbUTF8);
  EXPECT_EQ(Conf.VcbZLib, 0);
  EXPECT_EQ(Conf.VedBanner, "Corvane");
  // The default log folder is derived from the data folder, so it differs with the place the
  // server runs from.
  EXPECT_EQ(Conf.VCLOGPATH, DataFolder() + "Logs/");
  EXPECT_EQ(Conf.VcbSMTPTLS, 0);

  // A host key that ssh-keygen accepts once exported.
  const std::string HostKey = Database.GetHostKey();
  ssh::TSSHKey Key;
  // The stored text is the private key itself and loads with an empty passphrase.
  ASSERT_EQ(ssh::test::LoadPrivate(Key, HostKey, ""), ssh::SSH_KEY_OK);
  EXPECT_EQ(Key.Algorithm(), ssh::SSH_KEY_ALG_RSA);
  EXPECT_EQ(Key.Bits(), 2048);
  // Despite its name this field holds a description computed from the stored key, not a path.
  EXPECT_EQ(Conf.VedKeyFile, PrivateKeyInfo(HostKey));

  // The global account (no name), the administrator without a password, the statistics row.
  auto Users = DB.Prepare("SELECT CUSERID, VCUSERNAME, CPASSWORD, BISADMIN, IACCOUNTSTATUS FROM USERS ORDER BY rowid");
  ASSERT_TRUE(Users.Step());
  EXPECT_EQ(Users.ColumnText(0), "{0}");
  EXPECT_TRUE(Users.ColumnIsNull(1));
  ASSERT_TRUE(Users.Step());
  // The administrator's id is generated on each first start, so only its form can be checked,
  // unlike the fixed {0} of the global account.
  EXPECT_TRUE(IsGUIDText(Users.ColumnText(0)));
  EXPECT_EQ(Users.ColumnText(1), "admin");
  EXPECT_EQ(Users.ColumnText(2), "");
  EXPECT_EQ(Users.ColumnInt(3), 1);
  EXPECT_EQ(Users.ColumnInt(4), 0);
  EXPECT_FALSE(Users.Step());
  auto Stats = DB.Prepare("SELECT * FROM STATS");
  ASSERT_TRUE(Stats.Step());
  EXPECT_EQ(Stats.ColumnText(0), "{0}");
  // The first start is stamped with the current time; one minute of tolerance covers a slow key
  // generation.
  EXPECT_LT(std::fabs(Stats.ColumnDouble(1) - platform::Now()), 1.0 / 1440);
  EXPECT_EQ(Stats.ColumnDouble(2), 0.0);
  EXPECT_EQ(Stats.ColumnInt64(4), 0);
}

TEST_F(CVDBObjectInterop, FirstStartHostKeyIsListedBySSHKeygen) {
  // The tool comes from the machine, so its absence skips the test instead of failing it.
  if (!ssh::test::ToolAvailable("ssh-keygen")) GTEST_SKIP() << "ssh-keygen is not installed";
  TCVDBObj Database;
  Database.CheckConf();
  ssh::TSSHKey Key;
  ASSERT_EQ(ssh::test::LoadPrivate(Key, Database.GetHostKey(), ""), ssh::SSH_KEY_OK);
  int32_t Result = 0;
  const std::string Public = Temp.Write("host.pub", platform::StringOf(ssh::test::SavePublic(Key, Result)));
  ASSERT_EQ(Result, ssh::SSH_KEY_OK);
  const auto Listed = ssh::test::RunTool("ssh-keygen -l -E md5 -f " + Public);
  ASSERT_TRUE(Listed.has_value());
  // Searching backwards from position 0 can match only at the start, so this tests that the line
  // begins with the bit count and the fingerprint.
  EXPECT_EQ(Listed->rfind("2048 " + MD5Fingerprint(Key), 0), 0u) << *Listed;
  EXPECT_NE(Listed->find("(RSA)"), std::string::npos) << *Listed;
}

TEST_F(CVDBObjectTest, SecondStartOnlyHandsOverTheLogSettings) {
  TCVDBObj Database;
  Database.CheckConf();
  TMainConf Conf;
  Database.ReadConf(Conf);
  Conf.ILOGTO = 2;
  Conf.ILOGDETAIL = 1;
  Conf.VCLOGPATH = "/var/log/corvane";
  Conf.CSYSLOGIP = "10.0.0.9";
  Database.WriteConf(Conf, "");
  // Taken after the settings were changed, so a start-up that puts defaults back would also be
  // noticed.
  const std::string Before = Dump(Database.DBObj);

  // Capturing starts here, so what the first start and WriteConf logged does not count.
  TCapturedLog Log;
  TCVDBObj Again;
  Again.CheckConf();
  EXPECT_EQ(Dump(Again.DBObj), Before);
  ASSERT_EQ(Log.Settings.size(), 1u);
  EXPECT_EQ(Log.Settings[0].dest, 2);
  EXPECT_EQ(Log.Settings[0].dpth, 1);
  // The path was written without its closing slash and arrives with one.
  EXPECT_EQ(Log.Settings[0].folder, "/var/log/corvane/");
  EXPECT_EQ(Log.Settings[0].SysLogHost, "10.0.0.9");
  EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(CVDBObjectTest, StartUpCheckAddsTheMailTLSColumnOnlyWhenMissing) {
  TCVDBObj Database;
  MakeTables(Database);
  // Gives the settings table a row with a recognisable key; the last check shows that neither
  // start-up replaced it with a generated one.
  Database.SetServerKey("key");
  // Recreates a table without the column. It was the last one, so adding it again puts it back at
  // position 46.
  Database.DBObj.Execute("ALTER TABLE MAINCFG DROP COLUMN ISMTPTLS");
  ASSERT_EQ(ColumnCount(Database.DBObj, "MAINCFG"), 46);
  Database.CheckConf();
  EXPECT_EQ(ColumnName(Database.DBObj, "MAINCFG", 46), "ISMTPTLS");
  // The second run must notice the column is there, since adding it twice is an error in SQLite.
  Database.CheckConf();
  EXPECT_EQ(ColumnCount(Database.DBObj, "MAINCFG"), 47);
  EXPECT_EQ(Database.GetHostKey(), "key");
}

TEST_F(CVDBObjectTest, FailedStartUpCheckLeavesNothingBehind) {
  {
    TCVDBObj Database;
    // A USERS table of another shape makes the first start's inserts fail.
    Database.DBObj.Execute("CREATE TABLE USERS (CUSERID TEXT PRIMARY KEY)");
    TCapturedLog Log;
    Database.CheckConf();
    EXPECT_TRUE(Log.Holds("{999} Configuration database: CheckConf failed")) << Log.Lines.size();
    // SQLite can roll back table creation too. Only the USERS table made by the test may be left,
    // so the tables CheckConf created before its insert failed are gone.
    auto Tables = Database.DBObj.Prepare("SELECT name FROM sqlite_master WHERE type='table'");
    ASSERT_TRUE(Tables.Step());
    EXPECT_EQ(Tables.ColumnText(0), "USERS");
    EXPECT_FALSE(Tables.Step());
  }
  // An object whose database did not open logs that, and the check raises.
  TCapturedLog Log;
  // SQLite creates a missing file but not missing folders, so this open fails.
  TCVDBObj Broken(Temp.File("missing/folder/x.sqlite"));
  EXPECT_FALSE(Broken.DBObj.Active());
  EXPECT_TRUE(Log.Holds("{999} Catastropic error: configuration database is missing or corrupt"));
  // Calls differ on a closed database: CheckConf and GetHostKey raise, while UserExists turns the
  // error into false.
  EXPECT_THROW(Broken.CheckConf(), ESQLiteError);
  EXPECT_THROW(Broken.GetHostKey(), ESQLiteError);
  EXPECT_FALSE(Broken.UserExists("admin"));
}

TEST_F(CVDBObjectTest, SettingsRoundTrip) {
  TCVDBObj Database;
  MakeTables(Database);
  // A real key is needed here, because ReadConf can describe only a key that loads; 1024 bits keep
  // its generation short.
  const std::string HostKey = GenerateHostKey(1024);
  Database.SetServerKey(HostKey);

  // Values such as port 2222 differ from the factory settings, so a column that WriteConf or
  // ReadConf forgets would come back as its default.
  TMainConf Written;
  Written.CBINDIP = "192.168.1.2";
  Written.CWEBDAVIP = "192.168.1.3";
  Written.IPORT = 2222;
  Written.IWEBDAVPORT = 8443;
  Written.ITIMEOUT = 300;
  Written.IWEBDAVSTATUS = 1;
  Written.ILOGTO = 1;
  Written.ILOGDETAIL = 2;
  Written.VCLOGPATH = "/srv/logs \xC3\xBC/";
  Written.CSYSLOGIP = "10.1.1.1";
  Written.VseMaxConn = 7;
  Written.VseMaxSubConn = 3;
  Written.VseErrors = 4;
  Written.VseTimeframe = 15;
  Written.VseTarpitDelay = 20;
  Written.VseDelay = 1.5;
  Written.VlbSSHWL = "10.0.0.0/255.0.0.0\n192.168.1.1";
  Written.VedBanner = "Banner \xE2\x82\xAC";
  Written.VcbOverTout = true;
  Written.VcbZLib = 1;
  Written.VlbTunnels = "127.0.0.1";
  Written.VclbSFTP = "3,4";
  Written.VclbAuth = "1";
  Written.VclbMAC = "14";
  Written.VclbCrypto = "16";
  Written.VcbUTF8 = false;
  Written.VedSMTPSrv = "mail.example.org";
  Written.VedSender = "corvane@example.org";
  Written.VedSMTPUser = "mailer";
  Written.VseSMTPPort = 587;
  Written.VcbSMTPTLS = 2;
  // WriteConf ignores this field, and ReadConf fills it from the stored key, as Expected takes
  // into account below.
  Written.VedKeyFile = "ignored";
  Database.WriteConf(Written, "p\xC3\xA4ss");

  TMainConf Read;
  Database.ReadConf(Read);
  TMainConf Expected = Written;
  Expected.VedKeyFile = PrivateKeyInfo(HostKey);
  ASSERT_FALSE(Expected.VedKeyFile.empty());
  // Lists the fields to compare. A field added to TMainConf is checked here only once it is added
  // to this tuple.
  const auto Fields = [](const TMainConf& C) {
    return std::tuple(C.CBINDIP, C.CWEBDAVIP, C.IPORT, C.IWEBDAVPORT, C.ITIMEOUT, C.IWEBDAVSTATUS, C.ILOGTO,
                      C.ILOGDETAIL, C.VCLOGPATH, C.CSYSLOGIP, C.VseMaxConn, C.VseMaxSubConn, C.VseErrors,
                      C.VseTimeframe, C.VseTarpitDelay, C.VseDelay, C.VlbSSHWL, C.VedBanner, C.VedKeyFile,
                      C.VcbOverTout, C.VcbZLib, C.VlbTunnels, C.VclbSFTP, C.VclbAuth, C.VclbMAC, C.VclbCrypto,
                      C.VcbUTF8, C.VedSMTPSrv, C.VedSender, C.VedSMTPUser, C.VseSMTPPort, C.VcbSMTPTLS);
  };
  EXPECT_EQ(Fields(Read), Fields(Expected));
  EXPECT_EQ(Database.GetHostKey(), HostKey);  // WriteConf never touches the key

  // The mail password is stored scrambled; an empty one keeps it.
  const auto StoredPassword = [&] {
    auto Row = Database.DBObj.Prepare("SELECT VCSMTPPASS FROM MAINCFG");
    Row.Step();
    return Row.ColumnText(0);
  };
  // Read straight from the column, because GetSMTPConf returns the password already unscrambled
  // and would not show how it is stored.
  EXPECT_EQ(StoredPassword(), ScrambleString("p\xC3\xA4ss", MailPasswordKey()));
  // An empty password means no change, so a settings form can be saved without knowing the old
  // one; it cannot be used to clear the password.
  Database.WriteConf(Written, "");
  EXPECT_EQ(StoredPassword(), ScrambleString("p\xC3\xA4ss", MailPasswordKey()));
  std::string Host, User, Password, Sender;
  int32_t Port = 0, TLS = 0;
  EXPECT_TRUE(Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS));
  EXPECT_EQ(std::tuple(Host, User, Password, Sender, Port, TLS),
            std::tuple(std::string("mail.example.org"), std::string("mailer"), std::string("p\xC3\xA4ss"),
                       std::string("corvane@example.org"), 587, 2));

  std::string BindIP, WebDAVIP;
  int32_t BindPort = 0, WebDAVPort = 0;
  Database.ReadBindingConf(BindIP, WebDAVIP, BindPort, WebDAVPort);
  // Addresses and ports all differ, so outputs filled in the wrong order would be caught.
  EXPECT_EQ(std::tuple(BindIP, WebDAVIP, BindPort, WebDAVPort),
            std::tuple(std::string("192.168.1.2"), std::string("192.168.1.3"), 2222, 8443));
  std::string Versions;
  EXPECT_TRUE(Database.GetSFTPVerList(Versions));
  EXPECT_EQ(Versions, "3,4");

  TSrvGlobals Globals;
  Database.GetSrvGlobals(Globals);
  EXPECT_EQ(Globals.ABanner, Written.VedBanner);
  EXPECT_TRUE(Globals.AZLib);
  // The authentication list was written as 1 alone, which leaves key authentication on and the
  // other two off.
  EXPECT_FALSE(Globals.AAuthPwd);
  EXPECT_TRUE(Globals.AAuthPKI);
  EXPECT_FALSE(Globals.AAuthKbd);
  EXPECT_FALSE(Globals.AForceUTF8);
  EXPECT_TRUE(Globals.AOverrideTout);
  EXPECT_EQ(Globals.AMacs, "14");
  EXPECT_EQ(Globals.ACrypts, "16");
  EXPECT_DOUBLE_EQ(Globals.ADelay, 1.5);
  // The four numbers are distinct on purpose: 15 comes from VseTimeframe, 20 from VseTarpitDelay,
  // 4 from VseErrors and 300 from ITIMEOUT.
  EXPECT_EQ(std::tuple(Globals.ATarpitSpan, Globals.ATarpitDelay, Globals.AErrThreshold, Globals.AToutSecs),
            std::tuple(15, 20, 4, 300));

  // A new host key keeps every setting; a key that does not load shows no description.
  Database.SetServerKey("not a key");
  TMainConf After;
  Database.ReadConf(After);
  // The key that does not load empties the description without making ReadConf fail.
  Expected.VedKeyFile.clear();
  EXPECT_EQ(Fields(After), Fields(Expected));
}

TEST_F(CVDBObjectTest, MissingSettingsRow) {
  TCVDBObj Database;
  MakeTables(Database);
  TMainConf Conf;
  // Port 77 and the banner mark the structure, to show that ReadConf leaves it alone when there is
  // no row.
  Conf.IPORT = 77;
  Conf.VedBanner = "kept";
  Database.ReadConf(Conf);
  EXPECT_EQ(Conf.IPORT, 77);
  EXPECT_EQ(Conf.VedBanner, "kept");
  // Writing without a row neither raises nor creates one; the getters below still find nothing.
  Database.WriteConf(Conf, "secret");
  EXPECT_EQ(Database.GetHostKey(), "");
  std::string Text = "kept", Host, User, Password, Sender;
  int32_t Port = 5, TLS = 0;
  EXPECT_FALSE(Database.GetSFTPVerList(Text));
  EXPECT_EQ(Text, "kept");
  EXPECT_FALSE(Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS));
  EXPECT_EQ(Port, 5);
  TSrvGlobals Globals;
  Globals.AToutSecs = 9;
  Database.GetSrvGlobals(Globals);
  EXPECT_EQ(Globals.AToutSecs, 9);

  // The host key alone makes a row; the other columns take their defaults.
  Database.SetServerKey("key text");
  EXPECT_EQ(Database.GetHostKey(), "key text");
  // The same structure is read again, so port 77 and the old banner must now give way to the
  // defaults.
  Database.ReadConf(Conf);
  EXPECT_EQ(Conf.IPORT, 22);
  EXPECT_EQ(Conf.VedBanner, "Corvane");
}

TEST_F(CVDBObjectTest, MailSettingsThatCannotSendStillFillTheOutputs) {
  TCVDBObj Database;
  MakeTables(Database);
  // Even an empty key creates the settings row, which WriteConf needs before it can store
  // anything.
  Database.SetServerKey("");
  TMainConf Conf;
  Database.ReadConf(Conf);
  // Usable needs a host, a sender and a port other than 0; the last three cases each lack one of
  // them.
  const struct {
    const char* Host;
    const char* Sender;
    int32_t Port;
    bool Usable;
  } Cases[] = {{"mail", "me@x", 25, true}, {"mail", "me@x", 0, false}, {"mail", "", 25, false}, {"", "me@x", 25, false}};
  for (const auto& C : Cases) {
    Conf.VedSMTPSrv = C.Host;
    Conf.VedSender = C.Sender;
    Conf.VseSMTPPort = C.Port;
    Database.WriteConf(Conf, "pw");
    std::string Host, User, Password, Sender;
    int32_t Port = -1, TLS = -1;
    EXPECT_EQ(Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS), C.Usable) << C.Host << C.Sender << C.Port;
    // The outputs are compared in the refused cases too, so a caller may show the incomplete
    // settings although the result was false.
    EXPECT_EQ(std::tuple(Host, Sender, Port, Password), std::tuple(std::string(C.Host), std::string(C.Sender), C.Port,
                                                                   std::string("pw")));
  }
}

TEST_F(CVDBObjectTest, ImportReplacesTheDefaultSettingsRow) {
  TCVDBObj Database;
  MakeTables(Database);
  // This row is the one the import has to replace; its old key must not survive.
  Database.SetServerKey("old key");
  TImportConf Import;
  Import.CBINDIP = "10.0.0.1";
  Import.IPORT = 2022;
  Import.ITIMEOUT = 60;
  Import.BOVERRIDETIMEOUT = true;
  Import.VCBANNER = "Imported";
  Import.VCLOGPATH = "/logs/";
  Import.ILOGDETAIL = 1;
  Import.CSERVERKEY = "new key";
  Import.IMAXCONN = 50;
  Import.IMAXSUBCONN = 5;
  Import.TXALLOWEDIPS = "10.0.0.0/255.0.0.0";
  Import.FCONNDELAY = 0.5;
  // Ends up in column IMAXERR, checked by position below.
  Import.IMAXTRIES = 3;
  Import.ITARPITDELAY = 30;
  Import.TXALLOWEDFWD = "127.0.0.1";
  Import.CADMINIP = "127.0.0.1";
  Import.IADMINPORT = 8080;
  Import.BSFTPZLIB = true;
  Import.TXSFTPVERLIST = "3";
  Import.TXAUTHLIST = "0";
  Import.TXMACLIST = "0";
  Import.TXCRYPTOLIST = "7";
  Import.BFORCEUTF8 = true;
  Import.VCSMTPHOST = "smtp";
  Import.ISMTPPORT = 2525;
  Import.VCSMTPSENDER = "a@b";
  Import.VCSMTPUSER = "u";
  // Handed over as plain text; GetSMTPConf unscrambles what it reads, so the import has to store
  // it scrambled for the same text to come back.
  Import.VCSMTPPASS = "imported secret";
  Database.ImportConf(Import);

  // SELECT * is read by position here, counted from 0, which ties these checks to the column order
  // of MAINCFG.
  auto Rows = Database.DBObj.Prepare("SELECT * FROM MAINCFG");
  ASSERT_TRUE(Rows.Step());
  EXPECT_EQ(Rows.ColumnText(4), "127.0.0.1");  // CADMINIP
  EXPECT_EQ(Rows.ColumnInt(6), 8080);          // IADMINPORT
  EXPECT_EQ(Rows.ColumnInt(18), 3);            // IMAXERR
  EXPECT_EQ(Rows.ColumnInt(11), 0);            // not imported: the default
  // This is DTMAXERRSPAN, which the import does not set, so it shows the default of 10.
  EXPECT_EQ(Rows.ColumnInt(43), 10);
  // A second row would mean the import added its settings beside the old ones.
  EXPECT_FALSE(Rows.Step());
  EXPECT_EQ(Database.GetHostKey(), "new key");
  TMainConf Conf;
  Database.ReadConf(Conf);
  EXPECT_EQ(std::tuple(Conf.CBINDIP, Conf.IPORT, Conf.ITIMEOUT, Conf.VcbOverTout, Conf.VedBanner, Conf.VCLOGPATH),
            std::tuple(std::string("10.0.0.1"), 2022, 60, true, std::string("Imported"), std::string("/logs/")));
  EXPECT_EQ(std::tuple(Conf.VseMaxConn, Conf.VseMaxSubConn, Conf.VlbSSHWL, Conf.VseDelay, Conf.VseTarpitDelay),
            std::tuple(50, 5, std::string("10.0.0.0/255.0.0.0"), 0.5, 30));
  EXPECT_EQ(std::tuple(Conf.VcbZLib, Conf.VclbSFTP, Conf.VclbAuth, Conf.VclbMAC, Conf.VclbCrypto, Conf.VcbUTF8),
            std::tuple(1, std::string("3"), std::string("0"), std::string("0"), std::string("7"), true));
  std::string Host, User, Password, Sender;
  int32_t Port = 0, TLS = 0;
  EXPECT_TRUE(Database.GetSMTPConf(Host, User, Password, Sender, Port, TLS));
  EXPECT_EQ(Password, "imported secret");
  EXPECT_EQ(Port, 2525);
}

// A session and an administrator tool write at once through their own objects: both succeed.
TEST_F(CVDBObjectTest, TwoObjectsWriteAtOnce) {
  {
    // The tables and the settings row exist and this object is closed before the threads start, so
    // they compete only over writes and not over set-up.
    TCVDBObj Database;
    MakeTables(Database);
    Database.SetServerKey("");
  }
  constexpr int Rounds = 30;
  // Both threads count here, hence the atomic.
  std::atomic<int> Failures{0};
  std::thread Session([&] {
    // Each thread opens its own object and so its own connection; the contention is between two
    // connections on one file, not inside a shared one.
    TCVDBObj Database;
    TCorvaneUser User;
    User.AssignUsername("session");
    User.VirtualFolders().Add().SetVirtualDir("data");
    for (int I = 0; I < Rounds; ++I) {
      User.SetDescription(std::to_string(I));
      if (!Database.UpdateUserInDB(User)) ++Failures;
    }
  });
  std::thread Tool([&] {
    TCVDBObj Database;
    TMainConf Conf;
    for (int I = 0; I < Rounds; ++I) {
      // ReadConf and WriteConf report errors by raising, and an exception leaving a thread's
      // function would end the whole process, so it is counted instead.
      try {
        Database.ReadConf(Conf);
        Conf.IPORT = 1000 + I;
        Database.WriteConf(Conf, "pw");
        if (!Database.SetAllScripts("{0}", {{"/s/" + std::to_string(I) + ".pas", 10, 10}})) ++Failures;
      } catch (const std::exception&) {
        ++Failures;
      }
    }
  });
  // Both threads must be done before the count and the final rows are read.
  Session.join();
  Tool.join();
  EXPECT_EQ(Failures, 0);
  TCVDBObj Database;
  TMainConf Conf;
  Database.ReadConf(Conf);
  // The last round has I = 29, so the port must be 1029; an older value would mean a write was
  // lost although no call reported it.
  EXPECT_EQ(Conf.IPORT, 1000 + Rounds - 1);
  TCorvaneUser User;
  ASSERT_TRUE(Database.LoadUserFromDB("session", User));
  // The other thread's last write, the text 29, must have survived the interleaving as well.
  EXPECT_EQ(User.Description(), std::to_string(Rounds - 1));
}

}  // namespace
}  // namespace corvane::core
