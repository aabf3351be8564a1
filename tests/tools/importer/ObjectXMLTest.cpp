// The object storage of the old documents, on the settings and user-list classes: construction
// defaults, the writers' range rules, what the writer leaves out, how the reader matches names
// and class texts, and how it fails.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Exceptions.h"
#include "tests/tools/importer/ImporterTestSupport.h"
#include "tools/importer/Config3.h"
#include "tools/importer/UserList3.h"

namespace corvane::importer {
namespace {

using test::LinesOf;

// Elements go in unescaped, so a test can pass broken markup or bad Base64 as easily as valid
// elements. The document names UTF-8 as its encoding, and its line end after the declaration is
// CRLF.
std::string SettingsDocument(std::string_view Elements) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SSHDConfig>" + std::string(Elements) + "</SSHDConfig>";
}

// "Strings" with the one line "x.pas", Base64.
constexpr std::string_view OneLine = "B1N0cmluZ3MBBgV4LnBhcwA=";

// Later tests lean on these values: an element that a document lacks leaves the constructed value
// in place, so a changed default here also changes what they expect.
TEST(OldSettings, ConstructionTakesTheTableDefaults) {
  TSSHDConfig Config;
  EXPECT_EQ(Config.BindIP(), "0.0.0.0");
  EXPECT_EQ(Config.Port(), 22);
  EXPECT_EQ(Config.Timeout(), 120);
  EXPECT_FALSE(Config.OverrideTimeout());
  EXPECT_EQ(Config.Banner(), "Corvane SSH/SFTP Server");
  EXPECT_EQ(Config.LogPath(), "c:\\SFTPLogs\\");
  EXPECT_EQ(Config.LogDetail(), ldStandard);
  EXPECT_EQ(Config.MaxConn(), 1);
  EXPECT_EQ(Config.MaxSubConn(), 3);
  EXPECT_FLOAT_EQ(Config.ConnDelay(), 0.2f);
  EXPECT_EQ(Config.MaxTries(), 5);
  EXPECT_EQ(Config.TarpitDelay(), 10);
  EXPECT_EQ(Config.AdminPort(), 44380);
  EXPECT_EQ(Config.SFTPVerList(), "0,1,2,3,4,5,6");
  EXPECT_EQ(Config.AuthList(), "0,1,2");
  EXPECT_EQ(Config.MacList(), "0,1,2,3,5,6,7,8,9,10,11,12,13");
  EXPECT_EQ(Config.CryptoList(), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30");
  EXPECT_TRUE(Config.ForceUTF8());
  EXPECT_EQ(Config.SMTPPort(), 25);
  EXPECT_TRUE(Config.SMTPPass().empty());
  // Running to HandlerListCount brings a list added to the enumeration later under the same check.
  for (size_t I = 0; I < HandlerListCount; ++I) EXPECT_EQ(Config.EventHandlers().List(THandlerList(I)).Count(), 0);

  TSSHUserCollectionItem User;
  EXPECT_TRUE(User.Username().empty());
  EXPECT_EQ(User.AccountStatus(), asEnabled);
  EXPECT_EQ(User.AutoDisWhen(), 0);
  EXPECT_FALSE(User.Permissions().canGetFile());
}

// A number outside its range raises no error and is not clamped to the nearest limit. Ports 0 and
// 70000 both end as 22, and a delay of 150 or -0.5 as 0.2, while 65535 and 120 are still accepted.
// MaxConn differs: 0 and -4 become INT32_MAX, not its default of 1. TarpitDelay accepts 0 but not
// -1, whereas MaxTries needs at least 1. The delay 1e300 is valid text but too large for a float,
// and also ends as 0.2.
TEST(OldSettings, ValuesReadFromAFileKeepTheWritersRanges) {
  struct TCase {
    const char* Elements;
    int32_t Port, MaxConn, MaxTries, TarpitDelay;
    float ConnDelay;
  } Cases[] = {
      {"<Port>0</Port><MaxConn>0</MaxConn><MaxTries>0</MaxTries><TarpitDelay>-1</TarpitDelay><ConnDelay>150</ConnDelay>",
       22, INT32_MAX, 5, 10, 0.2f},
      {"<Port>70000</Port><MaxConn>-4</MaxConn><MaxTries>-1</MaxTries><TarpitDelay>0</TarpitDelay>"
       "<ConnDelay>-0.5</ConnDelay>",
       22, INT32_MAX, 5, 0, 0.2f},
      {"<Port>65535</Port><MaxConn>2147483647</MaxConn><MaxTries>1</MaxTries><TarpitDelay>7</TarpitDelay>"
       "<ConnDelay>120</ConnDelay>",
       65535, INT32_MAX, 1, 7, 120.0f},
      {"<Port>1</Port><MaxConn>9</MaxConn><ConnDelay>1e300</ConnDelay>", 1, 9, 5, 10, 0.2f},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Elements);
    // A new object for each case keeps a value accepted in one case from passing as the result of
    // the next.
    TSSHDConfig Config;
    Config.SetFromXML(SettingsDocument(Case.Elements));
    EXPECT_EQ(Config.Port(), Case.Port);
    EXPECT_EQ(Config.MaxConn(), Case.MaxConn);
    EXPECT_EQ(Config.MaxTries(), Case.MaxTries);
    EXPECT_EQ(Config.TarpitDelay(), Case.TarpitDelay);
    EXPECT_FLOAT_EQ(Config.ConnDelay(), Case.ConnDelay);
  }
}

// An empty string or a zero delay does not survive a save: the writer omits the element, and the
// reader then has nothing to replace the default with. The emptied banner therefore comes back as
// the standard one. ForceUTF8 has to be written even when false, because its default is true and
// an omitted element would turn it on again.
TEST(OldSettings, ValuesTheWriterLeavesOutReadBackAsDefaults) {
  TSSHDConfig Config;
  Config.SetBindIP("");
  Config.SetConnDelay(0);
  Config.SetSFTPVerList("");
  Config.SetBanner("");
  Config.SetForceUTF8(false);
  const std::string Text = Config.AsXML();
  EXPECT_EQ(Text.find("<BindIP>"), std::string::npos);
  EXPECT_EQ(Text.find("<ConnDelay>"), std::string::npos);
  EXPECT_NE(Text.find("\t<ForceUTF8>False</ForceUTF8>\r\n"), std::string::npos);

  TSSHDConfig Read;
  Read.SetFromXML(Text);
  EXPECT_EQ(Read.BindIP(), "0.0.0.0");
  EXPECT_FLOAT_EQ(Read.ConnDelay(), 0.2f);
  EXPECT_EQ(Read.SFTPVerList(), "0,1,2,3,4,5,6");
  EXPECT_EQ(Read.Banner(), "Corvane SSH/SFTP Server");
  EXPECT_FALSE(Read.ForceUTF8());
}

// Element names, enumeration names and booleans ignore case, so ldDEBUG reads as ldDebug. An
// unknown element is skipped without an error, and white space around the class text in
// parentheses does no harm.
TEST(OldSettings, NamesMatchInAnyCaseButClassTextsOnlyExactly) {
  const std::string Lists = "<OnAuthPwd>(TStringList)<DefinedProperties>" + std::string(OneLine) +
                            "</DefinedProperties></OnAuthPwd>";
  TSSHDConfig Config;
  Config.SetFromXML(SettingsDocument("<port>2022</port><LOGDETAIL>ldDEBUG</LOGDETAIL><forceutf8>false</forceutf8>"
                                     "<Unknown>1</Unknown><EventHandlers>\r\n\t (TSSHEventHandlers) \r\n" +
                                     Lists + "</EventHandlers>"));
  EXPECT_EQ(Config.Port(), 2022);
  EXPECT_EQ(Config.LogDetail(), ldDebug);
  EXPECT_FALSE(Config.ForceUTF8());
  EXPECT_EQ(LinesOf(Config.EventHandlers().List(hlOnAuthPwd)), std::vector<std::string>{"x.pas"});

  // A class text that differs in case, lacks a parenthesis or names another class makes the reader
  // pass over the whole object. Nothing is thrown, and the valid list inside it is not loaded.
  for (const char* ClassText : {"(tsshEventHandlers)", "TSSHEventHandlers", "(TSSHEventHandlers", "(TStringList)"}) {
    SCOPED_TRACE(ClassText);
    TSSHDConfig Other;
    Other.SetFromXML(SettingsDocument("<EventHandlers>" + std::string(ClassText) + Lists + "</EventHandlers>"));
    EXPECT_EQ(Other.EventHandlers().List(hlOnAuthPwd).Count(), 0);
  }

  // Unknown enumeration and boolean texts are ignored quietly, unlike malformed numbers, which end
  // the read with EConvertError.
  TSSHDConfig Unchanged;
  Unchanged.SetFromXML(SettingsDocument("<LogDetail>ldLoud</LogDetail><ZCompress>yes</ZCompress>"));
  EXPECT_EQ(Unchanged.LogDetail(), ldStandard);
  EXPECT_FALSE(Unchanged.ZCompress());
}

// The document has no EventHandlers element, so this shows that the emptying does not depend on
// finding one.
TEST(OldSettings, ReadingEmptiesTheScriptListsFirst) {
  TSSHDConfig Config;
  Config.EventHandlers().List(hlOnClientConnection).Add("old.pas");
  Config.EventHandlers().List(hlOnBeforeOpenServerFwd).Add("old.pas");
  Config.SetFromXML(SettingsDocument("<Port>23</Port>"));
  EXPECT_EQ(Config.EventHandlers().List(hlOnClientConnection).Count(), 0);
  EXPECT_EQ(Config.EventHandlers().List(hlOnBeforeOpenServerFwd).Count(), 0);
}

TEST(OldSettings, ValuesThatDoNotConvertEndTheRead) {
  // The port 4294967318 is 2^32 + 22; cut to 32 bits it would pass as 22, so the conversion must
  // check for overflow. A decimal comma and "nan" are refused as well.
  const std::pair<const char*, const char*> Cases[] = {
      {"<BindIP>10.0.0.1</BindIP><Port>22x</Port><Timeout>5</Timeout>", "'22x' is not a valid integer value"},
      {"<BindIP>10.0.0.1</BindIP><Port></Port>", "'' is not a valid integer value"},
      {"<BindIP>10.0.0.1</BindIP><Port>4294967318</Port>", "'4294967318' is not a valid integer value"},
      {"<BindIP>10.0.0.1</BindIP><ConnDelay>0,5</ConnDelay>", "'0,5' is not a valid floating point value"},
      {"<BindIP>10.0.0.1</BindIP><ConnDelay>nan</ConnDelay>", "'nan' is not a valid floating point value"},
  };
  for (const auto& [Elements, Message] : Cases) {
    SCOPED_TRACE(Elements);
    TSSHDConfig Config;
    try {
      Config.SetFromXML(SettingsDocument(Elements));
      ADD_FAILURE() << "no conversion error";
    } catch (const platform::EConvertError& E) {
      EXPECT_STREQ(E.what(), Message);
    }
    // Elements take effect in document order and are not rolled back. BindIP stands before the bad
    // value and stays set, while Timeout after it is never reached, so a caller that catches the
    // error holds a partly filled object.
    EXPECT_EQ(Config.BindIP(), "10.0.0.1");
    EXPECT_EQ(Config.Timeout(), 120);
  }

  // Blanks around a number, a leading plus sign and an exponent are accepted.
  TSSHDConfig Spaced;
  Spaced.SetFromXML(SettingsDocument("<Port> +2200 </Port><ConnDelay> 2.5e0 </ConnDelay>"));
  EXPECT_EQ(Spaced.Port(), 2200);
  EXPECT_FLOAT_EQ(Spaced.ConnDelay(), 2.5f);
}

// Structural faults raise EReadError, not the EConvertError of a bad value. The texts are an empty
// one, one with a mismatched tag, one without markup and one with a declaration but no root
// element.
TEST(OldSettings, TextThatIsNoDocumentIsRefused) {
  for (const char* Text : {"", "<SSHDConfig><Port>1</SSHDConfig>", "not xml at all", "<?xml version=\"1.0\"?>"}) {
    SCOPED_TRACE(Text);
    TSSHDConfig Config;
    EXPECT_THROW(Config.SetFromXML(Text), platform::EReadError);
  }
  TSSHDConfig Config;
  // The XML is well formed here; the asterisk in the Base64 text is what fails, with the same
  // exception class as broken markup.
  EXPECT_THROW(Config.SetFromXML(SettingsDocument("<EventHandlers>(TSSHEventHandlers)<OnAuthPwd>(TStringList)"
                                                  "<DefinedProperties>B1N0c*==</DefinedProperties></OnAuthPwd>"
                                                  "</EventHandlers>")),
               platform::EReadError);
}

TEST(OldSettings, TextsKeepBlanksLineEndsAndMarkup) {
  TSSHDConfig Config;
  // The banner already contains an entity, so its ampersand must be escaped again on writing;
  // otherwise "&amp;" would come back as a bare "&".
  Config.SetBanner("  <b>&amp;</b>  ");
  // XML parsers normally turn CRLF into LF, so the mixed line ends return unchanged only if writer
  // and reader take care of the carriage return.
  Config.SetAllowedIPs("10.0.0.1\r\n10.0.0.2\n");
  Config.SetAdminPassHash("\t");
  TSSHDConfig Read;
  Read.SetFromXML(Config.AsXML());
  EXPECT_EQ(Read.Banner(), "  <b>&amp;</b>  ");
  EXPECT_EQ(Read.AllowedIPs(), "10.0.0.1\r\n10.0.0.2\n");
  EXPECT_EQ(Read.AdminPassHash(), "\t");
}

// Five digits stand before the point, which leaves one after it: 46000.76543 is written as
// 46000.8. The rounding is permanent, since the reader can return no more than the text holds.
TEST(OldUserList, DatesKeepSixSignificantDigits) {
  TSSHUserCfg Config;
  TSSHUserCollectionItem& User = Config.Users().Add();
  User.SetUsername("dave");
  User.SetAutoDisWhen(46000.76543);
  const std::string Text = Config.AsXML();
  EXPECT_NE(Text.find("<AutoDisWhen>46000.8</AutoDisWhen>"), std::string::npos);

  TSSHUserCfg Read;
  Read.SetFromXML(Text);
  ASSERT_EQ(Read.Users().Count(), 1);
  EXPECT_DOUBLE_EQ(Read.Users().Items(0).AutoDisWhen(), 46000.8);
}

TEST(OldUserList, ReadingReplacesTheUsersAndEmptiesTheListsOfThoseHeld) {
  TSSHUserCfg Config;
  TSSHUserCollectionItem& Held = Config.Users().Add();
  Held.EventHandlers().List(hlOnAuthPwd).Add("held.pas");
  Config.Users().Add().SetUsername("old");
  // This reference stays usable across the first read because that read keeps the user objects.
  // Neither it nor Held is used after the second read, which replaces them.
  const platform::TStringList& HeldList = Held.EventHandlers().List(hlOnAuthPwd);

  // Without a Users element the list stays, with its scripts emptied.
  Config.SetFromXML("<SSHDUserCfg/>");
  ASSERT_EQ(Config.Users().Count(), 2);
  EXPECT_EQ(HeldList.Count(), 0);

  // The item's element name does not matter: Anything creates a user just as
  // TSSHUserCollectionItem does, and an empty element still counts as one.
  Config.SetFromXML("<SSHDUserCfg><Users>(TSSHUserCollection)<Anything><Username>new</Username></Anything>"
                    "<TSSHUserCollectionItem/></Users></SSHDUserCfg>");
  // Two again, not four, because the new users replace the held ones. The empty name at index 1,
  // where "old" used to be, confirms it.
  ASSERT_EQ(Config.Users().Count(), 2);
  EXPECT_EQ(Config.Users().Items(0).Username(), "new");
  EXPECT_EQ(Config.Users().Items(1).Username(), "");
}

}  // namespace
}  // namespace corvane::importer
