// The fixture files of the old version load with every value in place and save back byte for
// byte; the whole-file helpers replace files without ever leaving them half written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Charset.h"
#include "platform/Exceptions.h"
#include "tests/tools/importer/ImporterTestSupport.h"
#include "tools/importer/Config3.h"
#include "tools/importer/UserList3.h"

namespace corvane::importer {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

// Many of the fixture's values differ from the constructed defaults, such as port 2222 against 22
// and ForceUTF8 false against true, so an element that was not read shows up as a mismatch.
TEST(OldFiles, SettingsFixtureLoadsEveryValue) {
  TSSHDConfig Config;
  ASSERT_TRUE(Config.LoadFromFile(test::FixturePath("sshdconf.xml")));
  EXPECT_EQ(Config.BindIP(), "192.168.10.5");
  EXPECT_EQ(Config.Port(), 2222);
  EXPECT_EQ(Config.Timeout(), 300);
  EXPECT_TRUE(Config.OverrideTimeout());
  // Strings are UTF-8 in memory, whatever encoding the file has. The literal is split after \xA9
  // because the "a" that follows is a hex digit and would be taken into the escape.
  EXPECT_EQ(Config.Banner(), "S\xC3\xA9""ance & Co <SFTP>");
  EXPECT_EQ(Config.LogPath(), "D:\\Logs\\SFTP\\");
  EXPECT_EQ(Config.ServerKeyFile(), "C:\\Old\\ServerKey.rsa");
  EXPECT_EQ(Config.LogDetail(), ldVerbose);
  EXPECT_EQ(Config.MaxConn(), 40);
  EXPECT_EQ(Config.MaxSubConn(), 4);
  EXPECT_EQ(Config.AllowedIPs(), "10.0.0.0/255.0.0.0\r\n192.168.1.7");
  EXPECT_FLOAT_EQ(Config.ConnDelay(), 1.5f);
  EXPECT_EQ(Config.MaxTries(), 7);
  EXPECT_EQ(Config.TarpitDelay(), 30);
  EXPECT_EQ(Config.AllowedFwd(), "127.0.0.1");
  EXPECT_EQ(Config.ConfigFileGeneration(), 12);
  EXPECT_EQ(Config.AdminIP(), "127.0.0.1");
  EXPECT_EQ(Config.AdminPort(), 44381);
  EXPECT_EQ(Config.AdminPassHash(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(Config.ZCompress());
  EXPECT_EQ(Config.SFTPVerList(), "3,4,5,6");
  EXPECT_EQ(Config.AuthList(), "0,1");
  EXPECT_EQ(Config.MacList(), "0,1,2");
  EXPECT_EQ(Config.CryptoList(), "16,17,18");
  EXPECT_FALSE(Config.ForceUTF8());
  EXPECT_EQ(Config.SMTPHost(), "mail.example.org");
  EXPECT_EQ(Config.SMTPPort(), 587);
  EXPECT_EQ(Config.SMTPSender(), "sftp@example.org");
  EXPECT_EQ(Config.SMTPUser(), "sftp-mailer");
  EXPECT_EQ(Config.SMTPPass(), "mail-secret");

  TSSHEventHandlers& Handlers = Config.EventHandlers();
  EXPECT_EQ(LinesOf(Handlers.List(hlOnClientConnection)), Lines{"C:\\Scripts\\connect.pas"});
  // The blank middle line counts as an entry and must stay. The outer parentheses keep the macro
  // from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(LinesOf(Handlers.List(hlOnAuthPwd)), (Lines{"C:\\Scripts\\pwd-a.pas", "", "C:\\Scripts\\pwd-b.js"}));
  EXPECT_EQ(LinesOf(Handlers.List(hlOnFileUploaded)), Lines{"C:\\Scripts\\Ablage f\xC3\xBCr Gr\xC3\xB6\xC3\x9F""en.pas"});
  ASSERT_EQ(Handlers.List(hlOnSftpClosed).Count(), 1);
  // A line of more than 255 bytes has a length that does not fit in one byte, so it covers the
  // longer string form.
  EXPECT_GT(Handlers.List(hlOnSftpClosed).Strings(0).size(), 255u);
  EXPECT_EQ(LinesOf(Handlers.List(hlOnBeforeOpenShell)), Lines{"\xC3\xA4\xC3\xB6\xC3\xBC"});
  // Blanks at both ends belong to the line and are not trimmed.
  EXPECT_EQ(LinesOf(Handlers.List(hlOnBeforeOpenServerFwd)), Lines{"  C:\\Scripts\\fwd.pas  "});
  EXPECT_EQ(Handlers.List(hlOnSftpBeforeSendSoftwareID).Count(), 0);
}

// Incomplete entries are loaded too: users, keys and folders without a name keep their place, so
// the indexes below follow the order in the file. Code that needs a name has to check for it after
// loading.
TEST(OldFiles, UserFixtureLoadsEveryUserWithKeysFoldersAndScripts) {
  TSSHUserCfg Config;
  ASSERT_TRUE(Config.LoadFromFile(test::FixturePath("sshdusers.xml")));
  TSSHUserCollection& Users = Config.Users();
  ASSERT_EQ(Users.Count(), 5);

  TSSHUserCollectionItem& Alice = Users.Items(0);
  EXPECT_EQ(Alice.Username(), "alice");
  EXPECT_EQ(Alice.Description(), "Accounts department");
  EXPECT_EQ(Alice.Salt(), "1A2B3C4D");
  EXPECT_EQ(Alice.Password().size(), 32u);
  EXPECT_EQ(Alice.HomeDir(), "/srv/sftp/alice");
  EXPECT_TRUE(Alice.Permissions().canGetFile());
  EXPECT_TRUE(Alice.Permissions().canPutFile());
  EXPECT_TRUE(Alice.Permissions().canListDir());
  EXPECT_FALSE(Alice.Permissions().canDelFile());
  EXPECT_EQ(Alice.AuthTypes(), 6);
  EXPECT_FALSE(Alice.AuthAll());
  EXPECT_TRUE(Alice.AllowSSH());
  EXPECT_TRUE(Alice.AllowSFTP());
  EXPECT_FALSE(Alice.AllowForward());
  EXPECT_EQ(Alice.AccountStatus(), asEnabled);
  EXPECT_TRUE(Alice.AutoDisable());
  // 73051.5 has exactly six significant digits, so it also survives being saved, which the byte
  // comparison of this fixture needs.
  EXPECT_DOUBLE_EQ(Alice.AutoDisWhen(), 73051.5);
  EXPECT_EQ(Alice.AllowedIPs(), "10.1.2.0/255.255.255.0");
  EXPECT_TRUE(Alice.UseSafeUp());
  EXPECT_FALSE(Alice.WinPasswd());

  ASSERT_EQ(Alice.PubKeys().Count(), 2);
  EXPECT_EQ(Alice.PubKeys().Items(0).KeyName(), "alice-rsa");
  std::string RSALine = test::FixtureText("../../../ssh/data/rsa-pem.pub");
  // PubKeyText ends each line with CRLF while the .pub file ends in a single line feed, so that
  // one is removed before CRLF is added.
  RSALine.pop_back();  // its line feed
  EXPECT_EQ(Alice.PubKeys().Items(0).PubKeyText(), RSALine + "\r\n");
  // Read from a file, a key keeps its lines as they stand (blank ones included).
  EXPECT_EQ(Alice.PubKeys().Items(1).PubKey().Strings(2), "");
  EXPECT_EQ(Alice.PubKeys().Items(1).PubKey().Strings(3), "  ");

  ASSERT_EQ(Alice.VirtualFolders().Count(), 2);
  // A virtual folder has permissions of its own: alice may upload in general, but not into docs.
  TSSHFolderCollectionItem& Docs = Alice.VirtualFolders().Items(0);
  EXPECT_EQ(Docs.VirtualDir(), "docs");
  EXPECT_EQ(Docs.ActualDir(), "/srv/shared/docs");
  EXPECT_TRUE(Docs.Visible());
  EXPECT_TRUE(Docs.Permissions().canListDir());
  EXPECT_FALSE(Docs.Permissions().canPutFile());
  EXPECT_EQ(Alice.VirtualFolders().Items(1).VirtualDir(), "");

  EXPECT_EQ(Alice.EventHandlers().List(hlOnSftpBeforePutFile).Count(), 3);
  EXPECT_EQ(LinesOf(Alice.EventHandlers().List(hlOnAuthPwd)), Lines{"C:\\Scripts\\alice-pwd.pas"});

  EXPECT_EQ(Users.Items(1).Username(), "");
  TSSHUserCollectionItem& Bob = Users.Items(2);
  EXPECT_EQ(Bob.HomeDir(), "C:\\SFTP\\bob");
  EXPECT_EQ(Bob.AccountStatus(), asDisabled);
  EXPECT_TRUE(Bob.AuthAll());
  EXPECT_TRUE(Bob.Permissions().canRenDir());
  EXPECT_EQ(Bob.PubKeys().Items(0).KeyName(), "");
  // A key made up of nothing but blank lines is still kept as two lines.
  EXPECT_EQ(LinesOf(Bob.PubKeys().Items(1).PubKey()), (Lines{"   ", ""}));
  EXPECT_FALSE(Bob.VirtualFolders().Items(0).Visible());
  EXPECT_EQ(Users.Items(4).Username(), "carol");
  EXPECT_TRUE(Users.Items(4).WinPasswd());
}

// Equal bytes mean that element order, indentation, number format, string forms and code page all
// match what the fixtures hold. A change to the writer that still reads back correctly can
// therefore fail here. The copies go to a temporary folder, so the fixtures are not touched.
TEST(OldFiles, FixturesSaveBackByteForByte) {
  test::TTempDir Temp;
  TSSHDConfig Config;
  ASSERT_TRUE(Config.LoadFromFile(test::FixturePath("sshdconf.xml")));
  Config.SaveToFile(Temp.File("sshdconf.xml"));
  EXPECT_EQ(test::FileText(Temp.File("sshdconf.xml")), test::FixtureText("sshdconf.xml"));

  TSSHUserCfg Users;
  ASSERT_TRUE(Users.LoadFromFile(test::FixturePath("sshdusers.xml")));
  Users.SaveToFile(Temp.File("sshdusers.xml"));
  EXPECT_EQ(test::FileText(Temp.File("sshdusers.xml")), test::FixtureText("sshdusers.xml"));
}

// The five lines are stored in different string forms, yet arrive as UTF-8 in their original
// order.
TEST(OldFiles, EveryStringFormReadsAndSavesInTheWritersForm) {
  TSSHDConfig Config;
  ASSERT_TRUE(Config.LoadFromFile(test::FixturePath("stringlist-forms.xml")));
  const Lines Expected{"plain.pas", "short.pas", "wide.pas", "utf8-\xC3\xA4.pas", "ansi-\xC3\xA4.pas"};
  EXPECT_EQ(LinesOf(Config.EventHandlers().List(hlOnClientConnection)), Expected);

  // Saved again, the lists take the writer's forms: the same text as the settings fixture
  // would have with these lines.
  TSSHDConfig Canonical;
  ASSERT_TRUE(Canonical.LoadFromFile(test::FixturePath("sshdconf.xml")));
  // The settings fixture brings scripts of its own, which must go first. The comparison covers the
  // whole document, so the two fixtures also have to agree in all their other settings.
  Canonical.EventHandlers().ClearAll();
  for (const std::string& Line : Expected) Canonical.EventHandlers().List(hlOnClientConnection).Add(Line);
  EXPECT_EQ(Config.AsXML(), Canonical.AsXML());
  // Makes sure that the input was not already in the writer's form, in which case the comparison
  // above would prove nothing. AsXML returns UTF-8, hence the conversion to the code page of the
  // file.
  EXPECT_NE(test::Ansi(Config.AsXML()), test::FixtureText("stringlist-forms.xml"));
}

TEST(OldFiles, CharactersOutsideTheCodePageSurviveSaveAndLoad) {
  test::TTempDir Temp;
  const std::string Banner = "\xD0\x94\xD0\xBE\xD0\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 &#65;";  // Cyrillic, euro, emoji
  TSSHDConfig Config;
  Config.SetBanner(Banner);
  Config.SaveToFile(Temp.File("sshdconf.xml"));
  const std::string Saved = test::FileText(Temp.File("sshdconf.xml"));
  // The euro sign exists in Windows-1252 and is stored as the byte 0x80. Characters outside that
  // code page become decimal references, U+0414 for instance &#1044;, and the emoji becomes one
  // reference, not two surrogate halves. The ampersand of the literal "&#65;" is escaped, so it
  // reads back as that text and not as "A".
  EXPECT_NE(Saved.find("<Banner>&#1044;&#1086;&#1084; \x80 &#128512; &amp;#65;</Banner>"), std::string::npos);

  TSSHDConfig Read;
  ASSERT_TRUE(Read.LoadFromFile(Temp.File("sshdconf.xml")));
  EXPECT_EQ(Read.Banner(), Banner);
}

TEST(OldFiles, AByteOrderMarkNamesTheEncoding) {
  test::TTempDir Temp;
  const std::string Text = platform::AnsiToUTF8(test::FixtureText("sshdconf.xml"));
  std::string Wide = "\xFE\xFF";  // big-endian UTF-16
  // Writes the high byte of each unit first, as the mark FE FF announces: "<" becomes 00 3C. A
  // character outside the basic plane would pass through as its two surrogate units.
  for (const char16_t Unit : platform::UTF8ToUTF16(Text)) {
    Wide += static_cast<char>(Unit >> 8);
    Wide += static_cast<char>(Unit & 0xFF);
  }
  for (const std::string& Content : {"\xEF\xBB\xBF" + Text, Wide}) {
    ssh::test::WriteFile(Temp.File("sshdconf.xml"), Content);
    TSSHDConfig Config;
    ASSERT_TRUE(Config.LoadFromFile(Temp.File("sshdconf.xml")));
    // The banner and the script line contain letters outside ASCII, so decoding with the wrong
    // encoding would show here.
    EXPECT_EQ(Config.Banner(), "S\xC3\xA9""ance & Co <SFTP>");
    EXPECT_EQ(LinesOf(Config.EventHandlers().List(hlOnBeforeOpenShell)), Lines{"\xC3\xA4\xC3\xB6\xC3\xBC"});
  }
}

// A missing file is reported by the return value, not by an exception, and the settings keep their
// defaults. LoadStringFromFile returns an empty string, so its result alone does not tell a
// missing file from an empty one.
TEST(OldFiles, MissingFilesLoadNothing) {
  test::TTempDir Temp;
  TSSHDConfig Config;
  EXPECT_FALSE(Config.LoadFromFile(Temp.File("sshdconf.xml")));
  EXPECT_EQ(Config.Port(), 22);
  TSSHUserCfg Users;
  EXPECT_FALSE(Users.LoadFromFile(Temp.File("sshdusers.xml")));
  EXPECT_EQ(LoadStringFromFile(Temp.File("none")), "");
}

TEST(OldFiles, SaveStringToFileReplacesWholeFilesOnly) {
  test::TTempDir Temp;
  const std::string File = Temp.File("data.xml");

  // The explicit length of 11 takes in the zero byte, at which a plain C string would end; the
  // helpers must go by length.
  SaveStringToFile(std::string("first\0bytes", 11), File);
  EXPECT_EQ(LoadStringFromFile(File), std::string("first\0bytes", 11));
  struct stat Status {};
  ASSERT_EQ(::stat(File.c_str(), &Status), 0);
  // A new file is readable and writable by its owner alone. The mask 07777 strips the file type
  // bits from st_mode.
  EXPECT_EQ(Status.st_mode & 07777, 0600u);

  ASSERT_EQ(::chmod(File.c_str(), 0640), 0);
  SaveStringToFile("second", File);
  EXPECT_EQ(LoadStringFromFile(File), "second");
  ASSERT_EQ(::stat(File.c_str(), &Status), 0);
  // Replacing a file keeps the mode it already had, here 0640, instead of going back to 0600.
  EXPECT_EQ(Status.st_mode & 07777, 0640u);
  // One entry means that the save left no temporary file beside data.xml.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.File("")), {}), 1);

  // The parent folder has to exist; saving does not create it.
  EXPECT_THROW(SaveStringToFile("x", Temp.File("missing/data.xml")), EFCreateError);
  // A file that cannot be replaced keeps its content.
  std::filesystem::create_directory(Temp.File("folder"));
  EXPECT_THROW(SaveStringToFile("x", Temp.File("folder")), EFCreateError);
  EXPECT_EQ(LoadStringFromFile(File), "second");
  // The two entries are data.xml and the folder made above, so neither failed save left anything
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.File("")), {}), 2);
}

}  // namespace
}  // namespace corvane::importer
