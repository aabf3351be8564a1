// The import of the old fixture files into a fresh configuration database: settings, host key,
// handlers and accounts land as the old files had them, imported users log in with their old
// passwords, the old files go and the marker stays; clashing names and Windows paths are
// reported; failures leave the one-time rule intact.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "core/CorvaneUser.h"
#include "core/Scrambler.h"
#include "platform/Charset.h"
#include "platform/Exceptions.h"
#include "ssh/SSHKeys.h"
#include "tests/tools/importer/ImporterTestSupport.h"
#include "tools/importer/ConfigImporter.h"

namespace corvane::importer {
namespace {

using Lines = std::vector<std::string>;

// Each test fills a temporary data folder with old files, runs the importer on it and then reads
// the result back: settings and accounts through the database object, handler and key rows through
// plain SQL, and what is left of the files through the folder's list of names. The fixture class
// holds the folder and gathers the lines that importers report, so a test can check both what was
// stored and what the administrator was told. The database is opened only after an import has run
// or failed. Most of the expected values mirror the fixture files, so a change to a fixture needs
// a matching change here.
struct THandlerRow {
  std::string Script;
  int32_t Event;
  // Goes in steps of 10: a global script gets its line number in the old list times 10, so a
  // script on the third line has 30. A user's scripts get the user's place in the user list times
  // 10.
  int32_t Precedence;
  bool operator==(const THandlerRow&) const = default;
  // GoogleTest finds this function by argument-dependent lookup and uses it in failure messages,
  // which would otherwise show the row as raw bytes.
  friend void PrintTo(const THandlerRow& Row, std::ostream* Out) {
    *Out << "{" << Row.Script << ", " << Row.Event << ", " << Row.Precedence << "}";
  }
};

class ConfigImport : public ::testing::Test {
protected:
  // The old installation: settings, host key, user list and the other old files.
  void AddOldFiles() {
    // The first argument names the fixture, the second the name the copy gets in the data folder.
    Data.Add("sshdconf.xml", "sshdconf.xml");
    Data.Add("sshdusers.xml", "sshdusers.xml");
    Data.Add("ServerKey.rsa", "ServerKey.rsa");
    // No test looks at what these two files hold. They are here so that the check of the remaining
    // names shows that the import removes them as well.
    Data.Write("recent.lst", "C:\\Scripts\\a.pas\r\n");
    Data.Write("tarpit.xml", "<Tarpit/>");
  }

  // Gives a new importer on each call, so asking Importer().ImportNeeded() after an import puts
  // the question to an object that did not run it. The callback keeps a pointer to the fixture,
  // and the lines of all importers of one test add up in Reports.
  TConfigImporter Importer() {
    return TConfigImporter(Data.Folder(), [this](const std::string& Line) { Reports.push_back(Line); });
  }

  // Matches a part of a line, so tests can leave out the end of a message.
  bool Reported(std::string_view Text) const {
    return std::any_of(Reports.begin(), Reports.end(),
                       [&](const std::string& Line) { return Line.find(Text) != std::string::npos; });
  }

  core::TCVDBObj Database() const { return core::TCVDBObj(Data.File(std::string(core::ConfigDatabaseName))); }

  std::vector<THandlerRow> Handlers(core::TCVDBObj& Database, const std::string& UserID) const {
    std::vector<THandlerRow> Rows;
    // SQLite's rowid follows the order of insertion here, so comparing the vectors also checks the
    // order in which the importer wrote the handlers.
    auto Query = Database.DBObj.Prepare(
        "SELECT VCSCRIPT, IEVENT, IPRECEDENCE FROM EVTHANDLERS WHERE CUSERID=? ORDER BY rowid");
    // The owner is an account's UserID, or "{0}" for the global scripts.
    Query.Bind(UserID);
    while (Query.Step()) Rows.push_back({Query.ColumnText(0), Query.ColumnInt(1), Query.ColumnInt(2)});
    return Rows;
  }

  test::TDataFolder Data;
  Lines Reports;
};

TEST_F(ConfigImport, SettingsAndHostKeyReplaceTheFirstStartRow) {
  AddOldFiles();
  TConfigImporter Import = Importer();
  ASSERT_TRUE(Import.ImportNeeded());
  Import.Import();

  core::TCVDBObj Db = Database();
  core::TMainConf Conf;
  Db.ReadConf(Conf);
  EXPECT_EQ(Conf.CBINDIP, "192.168.10.5");
  EXPECT_EQ(Conf.IPORT, 2222);
  EXPECT_EQ(Conf.ITIMEOUT, 300);
  EXPECT_TRUE(Conf.VcbOverTout);
  // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
  // and the "a" of "ance" is one. The "&" and "<" cannot stand bare in XML text, so the banner
  // also shows that escapes are resolved.
  EXPECT_EQ(Conf.VedBanner, "S\xC3\xA9""ance & Co <SFTP>");
  EXPECT_EQ(Conf.VCLOGPATH, "D:\\Logs\\SFTP\\");
  EXPECT_EQ(Conf.ILOGDETAIL, 1);
  EXPECT_EQ(Conf.VseMaxConn, 40);
  EXPECT_EQ(Conf.VseMaxSubConn, 4);
  EXPECT_EQ(Conf.VlbSSHWL, "10.0.0.0/255.0.0.0\r\n192.168.1.7");
  EXPECT_DOUBLE_EQ(Conf.VseDelay, 1.5);
  EXPECT_EQ(Conf.VseErrors, 7);
  EXPECT_EQ(Conf.VseTarpitDelay, 30);
  EXPECT_EQ(Conf.VlbTunnels, "127.0.0.1");
  EXPECT_EQ(Conf.VcbZLib, 1);
  EXPECT_EQ(Conf.VclbSFTP, "3,4,5,6");
  EXPECT_EQ(Conf.VclbAuth, "0,1");
  EXPECT_EQ(Conf.VclbMAC, "0,1,2");
  EXPECT_EQ(Conf.VclbCrypto, "16,17,18");
  EXPECT_FALSE(Conf.VcbUTF8);
  EXPECT_EQ(Conf.VedSMTPSrv, "mail.example.org");
  EXPECT_EQ(Conf.VseSMTPPort, 587);
  EXPECT_EQ(Conf.VedSender, "sftp@example.org");
  EXPECT_EQ(Conf.VedSMTPUser, "sftp-mailer");
  EXPECT_FALSE(Conf.VedKeyFile.empty());
  // The key must arrive as the exact text of the old file.
  EXPECT_EQ(Db.GetHostKey(), test::FixtureText("ServerKey.rsa"));

  std::string Host, User, Password, Sender;
  int32_t Port = 0, TLS = -1;
  EXPECT_TRUE(Db.GetSMTPConf(Host, User, Password, Sender, Port, TLS));
  EXPECT_EQ(Password, "mail-secret");
  // The count of 1 shows that the import replaced the row of the first start and added no second
  // one. MAX lets the other columns stand beside COUNT in one result row; with a single row it is
  // simply that row's value.
  auto Row = Db.DBObj.Prepare("SELECT COUNT(*), MAX(VCSMTPPASS), MAX(CADMINIP), MAX(IADMINPORT) FROM MAINCFG");
  ASSERT_TRUE(Row.Step());
  EXPECT_EQ(Row.ColumnInt(0), 1);
  // The table holds the mail password scrambled, while GetSMTPConf above gave back the plain text.
  // Both sides must use the same key.
  EXPECT_EQ(Row.ColumnText(1), core::ScrambleString("mail-secret", core::MailPasswordKey()));
  EXPECT_EQ(Row.ColumnText(2), "127.0.0.1");
  EXPECT_EQ(Row.ColumnInt(3), 44381);

  // Global scripts, in the order of the old lists; every line counts for the precedence, blank
  // ones too, and the text stays as it was.
  EXPECT_EQ(Handlers(Db, "{0}"),
            (std::vector<THandlerRow>{
                {"C:\\Scripts\\connect.pas", core::htOnClientConnection, 10},
                {"C:\\Scripts\\pki.pas", core::htOnAuthPKI, 10},
                {"C:\\Scripts\\pwd-a.pas", core::htOnAuthPassword, 10},
                {"C:\\Scripts\\pwd-b.js", core::htOnAuthPassword, 30},
                {"C:\\Scripts\\Ablage f\xC3\xBCr Gr\xC3\xB6\xC3\x9F""en.pas", core::htAfterFileUploaded, 10},
                {"C:\\Scripts\\" + [] {
                   // The path comes to 11 + 50 * 5 + 10 = 271 characters, so a limit of 260
                   // anywhere on the way would show up as a cut or missing script.
                   std::string Deep;
                   for (int I = 0; I < 50; ++I) Deep += "deep\\";
                   return Deep;
                 }() + "closed.pas",
                 core::htOnSFTPClosed, 10},
                {"\xC3\xA4\xC3\xB6\xC3\xBC", core::htBeforeOpenShell, 10},
                {"  C:\\Scripts\\fwd.pas  ", core::htBeforeOpenServerFwd, 10},
            }));
  EXPECT_TRUE(Reported("The log folder \"D:\\Logs\\SFTP\\\" is a Windows path"));
}

TEST_F(ConfigImport, UsersLandWithTheirKeysFoldersAndScriptsAndLogInWithOldPasswords) {
  AddOldFiles();
  Importer().Import();

  core::TCVDBObj Db = Database();
  std::vector<core::TUserListRow> List;
  ASSERT_TRUE(Db.GetAllUsers(List));
  Lines Names;
  for (const core::TUserListRow& Row : List) Names.push_back(Row.Username);
  // Sorted so that the check does not depend on the order in which GetAllUsers lists the accounts.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (Lines{"admin", "alice", "bob", "carol"}));

  core::TCorvaneUser Alice;
  ASSERT_TRUE(Db.LoadUserFromDB("alice", Alice));
  EXPECT_TRUE(Alice.PasswordValid("alice-secret"));
  // Differs from the right password only in the case of one letter, so the check above cannot pass
  // by accepting anything.
  EXPECT_FALSE(Alice.PasswordValid("alice-Secret"));
  EXPECT_EQ(Alice.Description(), "Accounts department");
  // A salted hash can be checked only with the salt it was made with, so the old salt has to come
  // over unchanged.
  EXPECT_EQ(Alice.Salt(), "1A2B3C4D");
  EXPECT_EQ(Alice.HomeDir(), "/srv/sftp/alice");
  EXPECT_TRUE(Alice.Permissions().canGetFile());
  EXPECT_TRUE(Alice.Permissions().canPutFile());
  EXPECT_TRUE(Alice.Permissions().canListDir());
  EXPECT_FALSE(Alice.Permissions().canRenDir());
  EXPECT_EQ(Alice.AuthTypes(), 6);
  EXPECT_TRUE(Alice.AllowSSH());
  EXPECT_TRUE(Alice.AllowSFTP());
  EXPECT_FALSE(Alice.AllowForward());
  EXPECT_FALSE(Alice.AllowWebDAV());
  EXPECT_FALSE(Alice.IsAdmin());
  EXPECT_EQ(Alice.AccountStatus(), core::asEnabled);
  EXPECT_TRUE(Alice.AutoDisable());
  // The half must survive; a value stored as a whole number would fail here.
  EXPECT_DOUBLE_EQ(Alice.AutoDisWhen(), 73051.5);
  EXPECT_EQ(Alice.AllowedIPs(), "10.1.2.0/255.255.255.0");
  // Stops the test when the folder is missing, before Item(0) is used.
  ASSERT_EQ(Alice.VirtualFolders().Count(), 1);
  EXPECT_EQ(Alice.VirtualFolders().Item(0).VirtualDir(), "docs");
  EXPECT_EQ(Alice.VirtualFolders().Item(0).ActualDir(), "/srv/shared/docs");
  EXPECT_TRUE(Alice.VirtualFolders().Item(0).Visible());
  EXPECT_TRUE(Alice.VirtualFolders().Item(0).Permissions().canListDir());
  EXPECT_FALSE(Alice.VirtualFolders().Item(0).Permissions().canPutFile());
  // Both keys load (the blank lines of the second are gone), so a key login can match them.
  ASSERT_EQ(Alice.PubKeys().Count(), 2);
  EXPECT_EQ(Alice.PubKeys().Item(0).KeyName(), "alice-rsa");
  const std::string DSAText = Alice.PubKeys().Item(1).PubKey();
  // Together the three checks fix the form of the key text: no empty line anywhere, a CRLF after
  // the last line, and the Comment header directly below the begin line.
  EXPECT_EQ(DSAText.find("\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(DSAText.ends_with("---- END SSH2 PUBLIC KEY ----\r\n"));
  EXPECT_TRUE(DSAText.starts_with("---- BEGIN SSH2 PUBLIC KEY ----\r\nComment:"));
  // Three scripts on one event share the user's one precedence (the first user: 10).
  EXPECT_EQ(Handlers(Db, Alice.UserID()), (std::vector<THandlerRow>{
                                              {"C:\\Scripts\\alice-pwd.pas", core::htOnAuthPassword, 10},
                                              {"C:\\Scripts\\a.pas", core::htBeforePutFile, 10},
                                              {"C:\\Scripts\\b.pas", core::htBeforePutFile, 10},
                                              {"C:\\Scripts\\c.pas", core::htBeforePutFile, 10},
                                          }));

  // The nameless user is dropped and does not count: bob is the second (20), carol the fourth.
  core::TCorvaneUser Bob;
  ASSERT_TRUE(Db.LoadUserFromDB("bob", Bob));
  EXPECT_TRUE(Bob.PasswordValid("Gr\xC3\xBC\xC3\x9F""e!"));
  EXPECT_EQ(Bob.AccountStatus(), core::asDisabled);
  EXPECT_TRUE(Bob.AuthAll());
  EXPECT_TRUE(Bob.AllowForward());
  EXPECT_EQ(Bob.AllowedFwd(), "10.9.8.7:22");
  EXPECT_EQ(Bob.HomeDir(), "C:\\SFTP\\bob");
  ASSERT_EQ(Bob.VirtualFolders().Count(), 1);
  EXPECT_EQ(Bob.VirtualFolders().Item(0).ActualDir(), "D:\\Share");
  EXPECT_FALSE(Bob.VirtualFolders().Item(0).Visible());
  // This key has a name but an empty text. The query reads the stored row itself, and the second
  // Step shows that bob has no other.
  auto Keys = Db.DBObj.Prepare("SELECT VCKEYNAME, TXPUBKEY FROM PUBKEYS WHERE CUSERID=?");
  Keys.Bind(Bob.UserID());
  ASSERT_TRUE(Keys.Step());
  EXPECT_EQ(Keys.ColumnText(0), "bob-empty");
  EXPECT_EQ(Keys.ColumnText(1), "");
  EXPECT_FALSE(Keys.Step());
  EXPECT_EQ(Handlers(Db, Bob.UserID()),
            (std::vector<THandlerRow>{{"C:\\Scripts\\bob-sftp.pas", core::htBeforeOpenSFTP, 20}}));

  // Carol's 40 means that the third place went to the old "admin", who is counted although he is
  // not imported.
  core::TCorvaneUser Carol;
  ASSERT_TRUE(Db.LoadUserFromDB("carol", Carol));
  EXPECT_TRUE(Carol.WinPasswd());
  EXPECT_EQ(Handlers(Db, Carol.UserID()), (std::vector<THandlerRow>{
                                              {"C:\\Scripts\\carol.pas", core::htOnClientConnection, 40},
                                              {"C:\\Scripts\\dl.pas", core::htAfterFileDownloaded, 40},
                                          }));

  // The first start's administrator stays; the old "admin" is reported and left out.
  core::TCorvaneUser Admin;
  ASSERT_TRUE(Db.LoadUserFromDB("admin", Admin));
  EXPECT_TRUE(Admin.IsAdmin());
  // The old entry must not change the existing account: its password stays unknown there, and none
  // of its scripts may be attached to the account of the same name.
  EXPECT_FALSE(Admin.PasswordValid("old-admin"));
  EXPECT_TRUE(Handlers(Db, Admin.UserID()).empty());
  EXPECT_TRUE(Reported("User \"admin\" not imported: an account of that name exists already"));
  EXPECT_TRUE(Reported("User \"bob\": the home folder \"C:\\SFTP\\bob\" is a Windows path"));
  EXPECT_TRUE(Reported("User \"bob\": the virtual folder \"share\" maps to the Windows path \"D:\\Share\""));
  // The four are the log folder, the refused "admin", bob's home folder and bob's virtual folder.
  // The nameless user is therefore dropped without a report.
  EXPECT_EQ(Reports.size(), 4u);

  // Counts over all owners, so neither a global script nor a user's may carry this event.
  auto Event22 = Db.DBObj.Prepare("SELECT COUNT(*) FROM EVTHANDLERS WHERE IEVENT=22");
  ASSERT_TRUE(Event22.Step());
  EXPECT_EQ(Event22.ColumnInt(0), 0);
}

TEST_F(ConfigImport, ImportedAccountsPassTheServersPasswordAndKeyChecks) {
  // The list as another program saved it, UTF-16, with a name outside the ANSI code page.
  const std::string Name = "\xD0\x90\xD0\xBB\xD0\xB8\xD1\x81\xD0\xB0";  // Cyrillic "Alisa"
  // Converted to UTF-8 first, because the Cyrillic name has no place in the ANSI text of the
  // fixture.
  std::string Users = platform::AnsiToUTF8(test::FixtureText("sshdusers.xml"));
  // The 16 characters are the tag (10), "alice" (5) and the "<" that closes the name. Should the
  // fixture lose this text, find returns npos and replace throws, so the test cannot go on with an
  // unchanged list.
  Users.replace(Users.find("<Username>alice<"), 16, "<Username>" + Name + "<");
  // The byte-order mark of little-endian UTF-16; the loop below writes the low byte of each unit
  // first to match. The first letter of the name, U+0410, becomes 10 04.
  std::string Wide = "\xFF\xFE";
  for (const char16_t Unit : platform::UTF8ToUTF16(Users)) {
    Wide += static_cast<char>(Unit & 0xFF);
    Wide += static_cast<char>(Unit >> 8);
  }
  Data.Add("sshdconf.xml", "sshdconf.xml");
  Data.Write("sshdusers.xml", Wide);
  Importer().Import();

  core::TCVDBObj Db = Database();
  bool Passed = false;
  EXPECT_FALSE(Db.UserAuthPwd(Name, "alice-secret", Passed).empty());
  EXPECT_TRUE(Passed);
  // Passed is still true from the call before, so the false expected next shows that a refusal
  // sets it.
  Db.UserAuthPwd(Name, "alice-Secret", Passed);
  EXPECT_FALSE(Passed);
  Db.UserAuthPwd("bob", "Gr\xC3\xBC\xC3\x9F""e!", Passed);
  EXPECT_TRUE(Passed);

  ssh::TSSHKey Key;
  // The host key fixture doubles as the user's private key: the list holds its public half under
  // the name "alice-rsa".
  const std::string KeyText = test::FixtureText("ServerKey.rsa");
  ASSERT_EQ(Key.LoadPrivateKey(KeyText.data(), static_cast<int32_t>(KeyText.size()), ""), ssh::SSH_KEY_OK);
  std::string KeyName;
  Db.UserAuthPKI(Name, Key, KeyName, Passed);
  EXPECT_TRUE(Passed);
  EXPECT_EQ(KeyName, "alice-rsa");
  std::string UserID;
  // The account's AuthTypes value is 6, which is 4 + 2, so the method asked for here is among
  // those allowed.
  EXPECT_TRUE(Db.CanAuth(Name, 4, UserID));  // password
}

TEST_F(ConfigImport, OldFilesGoAndTheMarkerMakesItOnce) {
  AddOldFiles();
  Importer().Import();
  EXPECT_EQ(Data.Names(), (Lines{"Corvane.Config.sqlite", "imported.on"}));
  // "yyyy-mm-dd hh.nn.ss" ('#' a digit), without a line end.
  const std::string Marker = test::FileText(Data.File("imported.on"));
  const std::string_view Form = "####-##-## ##.##.##";
  // The loop indexes Marker by the length of Form, so a marker of another length must end the test
  // here.
  ASSERT_EQ(Marker.size(), Form.size());
  for (size_t I = 0; I < Form.size(); ++I) {
    EXPECT_TRUE(Form[I] == '#' ? std::isdigit(static_cast<unsigned char>(Marker[I])) != 0 : Marker[I] == Form[I])
        << Marker;
  }
  EXPECT_FALSE(Importer().ImportNeeded());

  // Put back, the old files are left alone while the marker is there.
  AddOldFiles();
  std::ostringstream Out, Err;
  // Having nothing to import counts as success: exit code 0 and no output.
  EXPECT_EQ(RunImporter(Data.Folder(), Out, Err), 0);
  EXPECT_EQ(Out.str(), "");
  EXPECT_TRUE(Data.Has("sshdconf.xml"));
}

TEST_F(ConfigImport, NothingHappensWithoutTheOldSettingsFile) {
  Data.Add("sshdusers.xml", "sshdusers.xml");
  EXPECT_FALSE(Importer().ImportNeeded());
  std::ostringstream Out, Err;
  EXPECT_EQ(RunImporter(Data.Folder(), Out, Err), 0);
  EXPECT_EQ(Out.str() + Err.str(), "");
  // Neither a database nor a marker may appear, or a later import could be taken for done.
  EXPECT_EQ(Data.Names(), Lines{"sshdusers.xml"});
}

TEST_F(ConfigImport, OldFileNamesMatchWithoutRegardToCase) {
  // The names in the folder differ from the fixtures' only in case, which makes them different
  // files on Linux. The final list of names shows that the import also removes them under the
  // spelling they really have.
  Data.Add("sshdconf.xml", "SSHDConf.XML");
  Data.Add("ServerKey.rsa", "serverkey.RSA");
  Data.Add("sshdusers.xml", "SshdUsers.xml");
  ASSERT_TRUE(Importer().ImportNeeded());
  Importer().Import();
  EXPECT_EQ(Database().GetHostKey(), test::FixtureText("ServerKey.rsa"));
  EXPECT_TRUE(Database().UserExists("carol"));
  EXPECT_EQ(Data.Names(), (Lines{"Corvane.Config.sqlite", "imported.on"}));
}

TEST_F(ConfigImport, AMissingHostKeyFileLeavesTheKeyEmpty) {
  Data.Add("sshdconf.xml", "sshdconf.xml");
  Importer().Import();
  EXPECT_EQ(Database().GetHostKey(), "");
  // The marker is written even though both the host key file and the user list were missing.
  EXPECT_EQ(Data.Names(), (Lines{"Corvane.Config.sqlite", "imported.on"}));
}

TEST_F(ConfigImport, AFailedUserStepIsNotRunAgain) {
  Data.Add("sshdconf.xml", "sshdconf.xml");
  std::string Users = test::FixtureText("sshdusers.xml");
  // Replaces the 24 characters of the first such element with a word that cannot be read as a
  // number, so the failure comes in the user step, after the settings are done.
  Users.replace(Users.find("<AuthTypes>4</AuthTypes>"), 24, "<AuthTypes>four</AuthTypes>");
  Data.Write("sshdusers.xml", Users);

  std::ostringstream Out, Err;
  EXPECT_EQ(RunImporter(Data.Folder(), Out, Err), 1);
  EXPECT_EQ(Out.str(),
            "Converting old configuration files to the new SQLite format...\n"
            "The log folder \"D:\\Logs\\SFTP\\\" is a Windows path; it was imported as it is and needs attention\n");
  EXPECT_EQ(Err.str(), "The import failed: 'four' is not a valid integer value\n");

  // The settings are in, the list stays unimported and whole.
  EXPECT_FALSE(Database().UserExists("alice"));
  // Empty because this test puts no host key file into the folder, not because of the failure.
  EXPECT_EQ(Database().GetHostKey(), "");
  core::TMainConf Conf;
  Database().ReadConf(Conf);
  EXPECT_EQ(Conf.IPORT, 2222);
  // The settings file is gone and the marker is there, which is why the import counts as done
  // although the user list remains.
  EXPECT_EQ(Data.Names(), (Lines{"Corvane.Config.sqlite", "imported.on", "sshdusers.xml"}));
  EXPECT_EQ(test::FileText(Data.File("sshdusers.xml")), Users);
  EXPECT_FALSE(Importer().ImportNeeded());
}

TEST_F(ConfigImport, AFailureBeforeTheSettingsAreDoneRunsAgainNextTime) {
  // The Port element is never closed, so the XML reader fails before any setting is read.
  Data.Write("sshdconf.xml", "<SSHDConfig><Port>2222</SSHDConfig>");
  Data.Add("sshdusers.xml", "sshdusers.xml");
  EXPECT_THROW(Importer().Import(), platform::EReadError);
  EXPECT_TRUE(Importer().ImportNeeded());
  EXPECT_FALSE(Database().UserExists("alice"));

  std::filesystem::remove(Data.File("sshdconf.xml"));
  Data.Add("sshdconf.xml", "sshdconf.xml");
  Importer().Import();
  EXPECT_TRUE(Database().UserExists("alice"));
  EXPECT_FALSE(Importer().ImportNeeded());
}

TEST_F(ConfigImport, UserListIsCleanedOfBlankLinesInPlace) {
  Data.Add("sshdusers-utf16.xml", "sshdusers.xml");
  Importer().CleanUserListFile();
  // The UTF-16 list must come out byte for byte as the ANSI fixture, so cleaning changes the
  // encoding as well as the lines.
  EXPECT_EQ(test::FileText(Data.File("sshdusers.xml")), test::FixtureText("sshdusers.xml"));
  EXPECT_EQ(Data.Names(), Lines{"sshdusers.xml"});

  // UTF-8 with a byte-order mark, and lone CR and LF line ends.
  std::string Text = test::FixtureText("sshdusers.xml");
  Text = "\xEF\xBB\xBF" + platform::AnsiToUTF8(Text);
  // Each CRLF becomes a line end, an empty line and a line holding only a space or a tab, with
  // lone CRs at odd positions and lone LFs at even ones. Both replacements are 4 characters long,
  // so the search goes on at At + 4, just behind the inserted text.
  for (size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", At + 4)) {
    Text.replace(At, 2, At % 2 ? "\r\r \r" : "\n\n\t\n");
  }
  Data.Write("sshdusers.xml", Text);
  Importer().CleanUserListFile();
  EXPECT_EQ(test::FileText(Data.File("sshdusers.xml")), test::FixtureText("sshdusers.xml"));
}

TEST_F(ConfigImport, ProgramRunsOnTheDataFolder) {
  AddOldFiles();
  // The variable is set for this one command only, and the quotes keep a folder name with spaces
  // whole. Error output joins standard output, so a failing run shows its message in the
  // assertion. After 60 seconds timeout ends the program and itself exits with a nonzero code.
  const std::string Command = "CORVANE_DATA_DIR='" + Data.Folder() + "' timeout 60 " CVIMPORTER_PROGRAM " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(Pipe);
  std::string Output;
  char Buffer[4096];
  while (const size_t Count = std::fread(Buffer, 1, sizeof(Buffer), Pipe.get())) Output.append(Buffer, Count);
  // release() takes the pipe from the smart pointer, whose deleter would otherwise close it a
  // second time; closing it by hand is what yields the exit status.
  const int Status = ::pclose(Pipe.release());
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
  EXPECT_TRUE(Output.starts_with("Converting old configuration files to the new SQLite format...\n")) << Output;
  EXPECT_NE(Output.find("User \"admin\" not imported"), std::string::npos);
  EXPECT_TRUE(Database().UserExists("alice"));
  EXPECT_TRUE(Data.Has("imported.on"));
}

}  // namespace
}  // namespace corvane::importer
