/*
 * Tests the core's small helpers, mostly through tables of inputs and expected results: matching
 * addresses against allow lists, splitting lists, error texts, identifiers, password hashes, the
 * data folder and key information. Two further groups cover the scrambler for stored mail
 * passwords and the table that links event ordinals to display numbers. Tests that depend on
 * environment variables set them through TEnvironment, which puts the old values back when the
 * test ends, so no test sees the settings of another.
 */
#include "core/Helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/EventTable.h"
#include "core/Scrambler.h"
#include "crypto/primitives/MD5.h"
#include "crypto/primitives/SHA.h"
#include "platform/Bytes.h"
#include "platform/Exceptions.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

TEST(Helpers, AllowListMatching) {
  struct TCase {
    const char* IP;
    const char* Entry;
    bool Matches;
  };
  const TCase Cases[] = {
      {"10.1.2.3", "10.1.2.0/255.255.255.0", true},
      {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},
      {"10.1.2.3", "10.1.2.3/255.255.255.0", false},  // the network is not masked
      {"10.1.2.3", "10.1.2.0/24", false},             // no prefix lengths
      {"10.1.2.3", "0.0.0.0/0.0.0.0", true},
      {"255.255.255.255", "0.0.0.0/0.0.0.0", true},
      {"10.1.2.3", "010.1.2.3", true},  // leading zeros are decimal
      {"10.1.2.3", "$A.1.2.3", true},
      {"10.1.2.3", "0xa.x1.2.3", true},
      {"10.1.2.3", " 10.1.2.3", true},   // leading spaces of a piece
      {"10.1.2.3", "10.1.2.3 ", false},  // but no trailing ones
      {"10.1.2.0", "10.1.2.256", true},  // only the low 8 bits count
      {"10.1.2.255", "10.1.2.-1", true},
      {"10.1.2.3", "10.1.2.99999999999", false},
      {"10.1.2.3", "10.1.2", false},
      {"10.1.2.3", "10.1.2.3.4", false},
      {"10.1.2.3", "10.1..3", false},
      {"10.1.2.3", "", false},
      {"10.1.2.3", "10.1.2.3/255.255.255.255/1", false},
      {"10.1.2.3", "10.1.2.x", false},
      {"host.example", "0.0.0.0/0.0.0.0", false},
      {"::1", "0.0.0.0/0.0.0.0", false},
      {"10.1.2.3", "::/0", false},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(IPMatchesEntry(C.IP, C.Entry), C.Matches) << C.IP << " against " << C.Entry;
  }
  // An empty list matches nothing; a caller that wants it to mean "no restriction" has to decide
  // that itself.
  EXPECT_FALSE(IPInList("10.1.2.3", {}));
  // One matching entry is enough, wherever it stands: the first fails here and the second matches.
  EXPECT_TRUE(IPInList("10.1.2.3", {"192.168.0.0/255.255.0.0", "10.0.0.0/255.0.0.0"}));
  EXPECT_FALSE(IPInList("10.1.2.3", {"192.168.0.0/255.255.0.0", "10.1.2.4"}));
}

TEST(Helpers, SplitString) {
  using TList = std::vector<std::string>;
  // A separator ends a piece rather than standing between two. Empty pieces at the start and in
  // the middle are kept, but the last separator adds none, so "a;;" gives two pieces and not
  // three.
  EXPECT_EQ(SplitString(";a;;b;", ';'), (TList{"", "a", "", "b"}));
  EXPECT_EQ(SplitString("", ';'), TList{});
  EXPECT_EQ(SplitString(";", ';'), TList{""});
  EXPECT_EQ(SplitString("a", ';'), TList{"a"});
  EXPECT_EQ(SplitString("a;;", ';'), (TList{"a", ""}));
}

TEST(Helpers, SplitEntryList) {
  using TList = std::vector<std::string>;
  EXPECT_EQ(SplitEntryList("10.0.0.1\r\n10.0.0.2/255.0.0.0\n"), (TList{"10.0.0.1", "10.0.0.2/255.0.0.0"}));
  // Spaces, tabs, commas and line ends all separate, and runs of them give no empty entries. The
  // colon does not separate, so a port stays with its host.
  EXPECT_EQ(SplitEntryList(" a:22, b:80,,c\td \r\n\n"), (TList{"a:22", "b:80", "c", "d"}));
  EXPECT_EQ(SplitEntryList(""), TList{});
  EXPECT_EQ(SplitEntryList(" ,\n\t"), TList{});
}

TEST(Helpers, SSHErrorText) {
  EXPECT_EQ(SSHErrorText(1), " -> Invalid identification string of SSH protocol");
  EXPECT_EQ(SSHErrorText(115), " -> Invalid username");
  EXPECT_EQ(SSHErrorText(603), " -> GSSAPI error");
  // Codes just outside the known ranges, and 0, give an empty text, so the result can be appended
  // to a message without a check.
  for (const int32_t Code : {0, 104, 116, -1, 604}) EXPECT_EQ(SSHErrorText(Code), "") << Code;
}

TEST(Helpers, NewGUIDStr) {
  std::set<std::string> Seen;
  for (int I = 0; I < 100; ++I) {
    const std::string GUID = NewGUIDStr();
    EXPECT_TRUE(IsGUIDText(GUID)) << GUID;
    // Index 15 is the first digit of the third group, after the brace, 8 digits, a hyphen, 4
    // digits and a hyphen. It holds the version, and 4 means random.
    EXPECT_EQ(GUID[15], '4') << GUID;  // a random GUID
    Seen.insert(GUID);
  }
  EXPECT_EQ(Seen.size(), 100u);
}

TEST(Helpers, BooleanColumnsAndVersion) {
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  // Any value other than 0 counts as true, negative ones included.
  EXPECT_TRUE(IntToBool(-3));
  EXPECT_FALSE(IntToBool(0));
  EXPECT_EQ(GetFileVersion(), "6.0.20.120");
}

TEST(Helpers, SaltedPasswordHash) {
  // Works out the expected hash from raw bytes, so the test controls exactly which encoding is
  // hashed.
  const auto MD5Hex = [](std::string_view Bytes) {
    return platform::BytesToHex(crypto::DigestBytes(crypto::MD5Digest(Bytes.data(), static_cast<uint32_t>(Bytes.size()))));
  };
  // New hashes: MD5 of the salt's and the password's UTF-8 bytes, marked as such.
  EXPECT_EQ(SaltedPasswordHash("0A1B2C3D", "secret"), "$md5-utf8$23e700eb603772ceb856e3fe9c7681b3");
  EXPECT_EQ(SaltedPasswordHash("0A1B2C3D", "gr\xC3\xBC\xC3\x9F"), "$md5-utf8$" + MD5Hex("0A1B2C3Dgr\xC3\xBC\xC3\x9F"));
  // Old installations' hashes: the same over Windows-1252 bytes, for passwords that have them.
  EXPECT_EQ(LegacySaltedPasswordHash("0A1B2C3D", "secret"), "23e700eb603772ceb856e3fe9c7681b3");
  EXPECT_EQ(LegacySaltedPasswordHash("0A1B2C3D", "gr\xC3\xBC\xC3\x9F"), "b16f2e7fc415ce3c08369ae649d99d34");
  // The euro sign takes three bytes in UTF-8 but is the single byte 0x80 in Windows-1252.
  EXPECT_EQ(LegacySaltedPasswordHash("0A1B2C3D", "\xE2\x82\xAC"), MD5Hex("0A1B2C3D\x80"));
  // A character without a Windows-1252 byte, or malformed UTF-8, is never replaced to make one.
  EXPECT_FALSE(LegacySaltedPasswordHash("0A1B2C3D", "\xE4\xB8\xAD"));
  // The byte FC is "ü" in Windows-1252 but not valid UTF-8 by itself, so there is no result rather
  // than a guess.
  EXPECT_FALSE(LegacySaltedPasswordHash("0A1B2C3D", "a\xFC"));

  // Each stored form is checked in the form it names, and only there.
  const std::string Chinese = "\xE4\xB8\xAD\xE6\x96\x87", Greek = "gr\xC3\xBC\xC3\x9F";
  const std::string NewChinese = SaltedPasswordHash("0A1B2C3D", Chinese);
  // This is the hash of two real question marks, which is what two characters would turn into if a
  // conversion replaced them.
  const std::string OldQuestionMarks = *LegacySaltedPasswordHash("0A1B2C3D", "??");
  const std::string NewGreek = SaltedPasswordHash("0A1B2C3D", Greek);
  const std::string OldGreek = *LegacySaltedPasswordHash("0A1B2C3D", Greek);
  // The UTF-8 bytes of the old Windows-1252 form read as Windows-1252: "grÃ¼ÃŸ".
  const std::string Mojibake = "gr\xC3\x83\xC2\xBC\xC3\x83\xC5\xB8";
  // The Mojibake case shows why the marker matters. Turned into Windows-1252, that text gives the
  // bytes C3 BC C3 9F after "gr", the same bytes that the UTF-8 form of the real password hashes.
  // Trying a marked hash in both forms would therefore accept a wrong password. The cut-off hash
  // keeps the 10-character marker and only 10 of its 32 digits.
  const struct {
    std::string Stored, Password;
    bool Matches;
  } Cases[] = {
      {NewChinese, Chinese, true},
      {NewChinese, "??", false},
      {OldQuestionMarks, Chinese, false},  // never collapsed to the '?' it was stored as
      {NewGreek, Greek, true},
      {NewGreek, Mojibake, false},
      {OldGreek, Greek, true},
      {OldGreek, "gr??", false},
      {NewGreek.substr(0, 20), Greek, false},
      {"", "", false},
      {"$md5-utf8$", "", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(PasswordHashMatches("0A1B2C3D", Case.Stored, Case.Password), Case.Matches)
        << Case.Stored << " " << Case.Password;

  EXPECT_TRUE(SameHash("23e700eb603772ceb856e3fe9c7681b3", "23e700eb603772ceb856e3fe9c7681b3"));
  // Hashes are compared as exact text, so upper-case digits or a missing last digit make them
  // differ.
  EXPECT_FALSE(SameHash("23e700eb603772ceb856e3fe9c7681b3", "23D119761C977D8039380FAC04B529A1"));
  EXPECT_FALSE(SameHash("23e700eb603772ceb856e3fe9c7681b3", "236ba0a7b8315bd0902a1e4a82e2d80"));
  EXPECT_FALSE(SameHash("", "23e700eb603772ceb856e3fe9c7681b3"));
}

TEST(Helpers, DataFolder) {
  TEnvironment Env;
  Env.Set("CORVANE_DATA_DIR", "/srv/corvane");
  // The result ends in exactly one slash whether or not the variable has one, so a file name can
  // be appended directly.
  EXPECT_EQ(GetDataFolder(), "/srv/corvane/");
  Env.Set("CORVANE_DATA_DIR", "/srv/corvane/");
  EXPECT_EQ(GetDataFolder(), "/srv/corvane/");
  // The per-user folders are checked only when the test does not run as root.
  if (::geteuid() != 0) {
    Env.Set("CORVANE_DATA_DIR", nullptr);
    Env.Set("XDG_DATA_HOME", "/home/u/data");
    EXPECT_EQ(GetDataFolder(), "/home/u/data/corvane/");
    Env.Set("XDG_DATA_HOME", "relative");  // not absolute: ignored, as XDG says
    Env.Set("HOME", "/home/u");
    EXPECT_EQ(GetDataFolder(), "/home/u/.local/share/corvane/");
  }

  ssh::test::TTempDir Temp;
  Env.Set("CORVANE_DATA_DIR", Temp.File("a/b/Corvane").c_str());
  // The parent folders a and b do not exist yet either, so the call has to make the whole path.
  ASSERT_TRUE(ForceDataFolder());
  struct stat Info {};
  ASSERT_EQ(::stat(Temp.File("a/b/Corvane").c_str(), &Info), 0);
  // Only the owner may enter the folder; the mask drops the file-type bits that st_mode also
  // holds.
  EXPECT_EQ(Info.st_mode & 0777, 0700u);
  EXPECT_TRUE(ForceDataFolder());  // already there
}

TEST(Helpers, KeyHelpers) {
  const std::string Private = GenerateHostKey(1024);
  ASSERT_FALSE(Private.empty());
  ssh::TSSHKey Key;
  // The generated host key loads with an empty password, so its text is not encrypted.
  ASSERT_EQ(ssh::test::LoadPrivate(Key, Private, ""), ssh::SSH_KEY_OK);
  const std::string Info = PrivateKeyInfo(Private);
  EXPECT_EQ(Info, "SHA-1: " + platform::BytesToHex(crypto::DigestBytes(Key.FingerprintSHA1())) +
                      " [bit-length: 1024]");

  int32_t Result = 0;
  const std::string Public = platform::StringOf(ssh::test::SavePublic(Key, Result));
  ASSERT_EQ(Result, ssh::SSH_KEY_OK);
  EXPECT_TRUE(KeyMatchesPubKey(Key, Public));
  ssh::TSSHKey Other;
  ASSERT_EQ(Other.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  EXPECT_FALSE(KeyMatchesPubKey(Other, Public));
  // Text that is no key counts as no match, not as an error.
  EXPECT_FALSE(KeyMatchesPubKey(Key, "not a key"));

  const std::string Encrypted = platform::StringOf(ssh::test::SavePrivate(Key, "pass", Result));
  ASSERT_EQ(Result, ssh::SSH_KEY_OK);
  // Information is given only for a private key that can be read without a password; anything else
  // gives an empty text.
  for (const std::string& NoInfo : {Public, Encrypted, std::string(), std::string("garbage")}) {
    EXPECT_EQ(PrivateKeyInfo(NoInfo), "");
  }
}

TEST(Scrambler, RoundTripsAndKeepsTheStoredForm) {
  const uint16_t Key = MailPasswordKey();
  for (const char* Text : {"", "a", "0123456789", "aaaaaaaa", "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC", "\x01\x7F"}) {
    const std::string Stored = ScrambleString(Text, Key);
    // Each byte becomes two hex digits. The length follows the UTF-8 bytes and not the characters,
    // so two umlauts make 4 bytes and 8 digits.
    EXPECT_EQ(Stored.size(), 2 * std::string(Text).size());
    EXPECT_TRUE(IsHexText(Stored, true)) << Stored;
    EXPECT_EQ(UnscrambleString(Stored, Key), Text);
    EXPECT_EQ(UnscrambleString(Stored + "F", Key), Text);  // a last odd digit is ignored
    std::string Lower = Stored;
    for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_EQ(UnscrambleString(Lower, Key), Text);
  }
  EXPECT_EQ(ScrambleString("0123456789", Key).size(), 20u);
  EXPECT_EQ(ScrambleString("\xC3\xA4\xC3\xB6", Key).size(), 8u);
  // Equal bytes do not scramble alike, and another key reads something else.
  const std::string Stored = ScrambleString("aaaa", Key);
  // The first two digit pairs both stand for "a" but must differ, so the result depends on the
  // position as well as the byte.
  EXPECT_NE(Stored.substr(0, 2), Stored.substr(2, 2));
  EXPECT_NE(UnscrambleString(ScrambleString("secret", 1), 2), "secret");
  EXPECT_EQ(UnscrambleString("4G", Key), "");
  // One character that is not a hex digit empties the whole result, even though "41" before it
  // could be read.
  EXPECT_EQ(UnscrambleString("41 2", Key), "");
}

TEST(Scrambler, KeySetting) {
  TEnvironment Env;
  // The value must be a whole decimal or 0x number that fits 16 bits: 65535 is taken, while 65536,
  // -1 and "12ab" fall back to the default, as do an empty and an unset variable.
  const struct {
    const char* Value;
    uint16_t Key;
  } Cases[] = {{nullptr, DefaultMailPasswordKey}, {"", DefaultMailPasswordKey}, {"1234", 1234},
               {"0x1F2e", 0x1F2E},                {"65535", 65535},             {"65536", DefaultMailPasswordKey},
               {"-1", DefaultMailPasswordKey},    {"12ab", DefaultMailPasswordKey}};
  for (const auto& C : Cases) {
    Env.Set("CORVANE_MAIL_KEY", C.Value);
    EXPECT_EQ(MailPasswordKey(), C.Key) << (C.Value ? C.Value : "(unset)");
  }
}

TEST(EventTable, PositionsAndOrdinals) {
  EXPECT_EQ(EventPosition(htAfterAttrChanged), 220);
  EXPECT_EQ(EventPosition(htBeforeOpenShell), 70);
  EXPECT_EQ(EventFromPosition(60), htBeforeOpenCmd);
  EXPECT_EQ(EventFromPosition(230), htOnSFTPClosed);
  std::set<int32_t> Positions;
  for (int32_t I = 0; I < EventTypeCount; ++I) {
    const auto Type = static_cast<TEventHandlerType>(I);
    // The table is indexed by the event's ordinal, so its rows must stand in the order of the
    // enumeration.
    EXPECT_EQ(EventTable[I].EvtType, Type);
    EXPECT_EQ(EventFromPosition(EventPosition(Type)), Type);
    Positions.insert(EventPosition(Type));
  }
  // The set drops duplicates, so a full count means that no two events share a display number.
  // EventFromPosition relies on that.
  EXPECT_EQ(Positions.size(), size_t(EventTypeCount));
  EXPECT_EQ(EventTable[htBeforeListDir].EvtName, "before listing a diretcory");
  // 15 lies between the numbers in use and is refused rather than rounded to a neighbour.
  EXPECT_THROW(EventFromPosition(15), platform::EConvertError);
}

}  // namespace
}  // namespace corvane::core
