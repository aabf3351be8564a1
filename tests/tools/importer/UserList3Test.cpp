// The operations of the old user records: the old password form, names found without regard to
// case, keys validated when set and matched by fingerprint, copies, and the collections' own
// documents.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "ssh/SSHKeys.h"
#include "tests/tools/importer/ImporterTestSupport.h"
#include "tools/importer/ConfigImporter.h"
#include "tools/importer/UserList3.h"

namespace corvane::importer {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

// Checks the old user records against a configuration loaded from an XML file into Config. Tests
// reach a record through User() and change it in place, so later steps see what earlier ones did;
// GoogleTest builds a new fixture for each test, so the changes end there. Keys to match come from
// private key files through LoadKey(), and collections are copied and passed through their XML
// text.
class OldUsers : public ::testing::Test {
protected:
  OldUsers() { EXPECT_TRUE(Config.LoadFromFile(test::FixturePath("sshdusers.xml"))); }

  // FindUser gives -1 for an unknown name and the result goes to Items unchecked, so pass only
  // names the loaded file holds.
  TSSHUserCollectionItem& User(std::string_view Name) { return Config.Users().Items(Config.Users().FindUser(Name)); }

  static void LoadKey(ssh::TSSHKey& Key, const std::string& Fixture) {
    const std::string Text = test::FixtureText(Fixture);
    EXPECT_EQ(Key.LoadPrivateKey(Text.data(), static_cast<int32_t>(Text.size()), ""), ssh::SSH_KEY_OK);
  }

  TSSHUserCfg Config;
};

TEST_F(OldUsers, OldPasswordFormChecksAndSets) {
  EXPECT_TRUE(User("alice").PasswordValid("alice-secret"));
  EXPECT_FALSE(User("alice").PasswordValid("Alice-secret"));
  EXPECT_FALSE(User("alice").PasswordValid(""));
  // The hash is of the ANSI code page bytes.
  EXPECT_TRUE(User("bob").PasswordValid("Gr\xC3\xBC\xC3\x9F""e!"));
  // A conversion that loses ü and ß would typically leave question marks, and this password would
  // then pass too.
  EXPECT_FALSE(User("bob").PasswordValid("Gr??e!"));

  TSSHUserCollectionItem& Alice = User("alice");
  std::string Upper = Alice.Password();
  for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  Alice.AssignPasswordHash(Upper);
  // Only the case of the hash's letters changed, so the right password now fails: the hash is
  // compared exactly.
  EXPECT_FALSE(Alice.PasswordValid("alice-secret"));

  ASSERT_TRUE(Alice.SetPassword("new one"));
  const std::string FirstSalt = Alice.Salt();
  EXPECT_EQ(FirstSalt.size(), 8u);
  EXPECT_EQ(FirstSalt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_TRUE(Alice.PasswordValid("new one"));
  ASSERT_TRUE(Alice.SetPassword("new one"));
  EXPECT_NE(Alice.Salt(), FirstSalt);
  EXPECT_TRUE(Alice.PasswordValid("new one"));
}

TEST_F(OldUsers, FindUserIgnoresTheCaseOfASCIILettersOnly) {
  EXPECT_EQ(Config.Users().FindUser("ALICE"), 0);
  EXPECT_EQ(Config.Users().FindUser("Bob"), 2);
  EXPECT_EQ(Config.Users().FindUser("alic"), -1);
  Config.Users().Add().SetUsername("\xC3\xA4rger");
  EXPECT_EQ(Config.Users().FindUser("\xC3\x84RGER"), -1);
  // Only R, G, E and R are folded: ä (C3 A4) equals itself, while Ä (C3 84) above does not. The
  // index is 5 because the file's users hold 0 to 4.
  EXPECT_EQ(Config.Users().FindUser("\xC3\xA4RGER"), 5);

  ASSERT_TRUE(Config.Users().Lock());
  Config.Users().Unlock();
}

TEST_F(OldUsers, KeysAreValidatedWhenSetAndMatchedByFingerprint) {
  TSSHUserCollectionItem& Alice = User("alice");
  RemoveBlankLines(Alice.PubKeys().Items(1).PubKey());

  ssh::TSSHKey RSA;
  LoadKey(RSA, "ServerKey.rsa");
  ssh::TSSHKey DSA;
  LoadKey(DSA, "../../../ssh/data/dsa-pem");
  // The result is the index of the matching key, or -1 when none matches.
  EXPECT_EQ(Alice.KeyValid(RSA), 0);
  EXPECT_EQ(Alice.KeyValid(DSA), 1);
  EXPECT_EQ(User("carol").KeyValid(RSA), -1);

  TSSHPubKeyCollectionItem& Key = Alice.PubKeys().Items(0);
  // The type name is right but no key follows, so setting this empties the list and also drops the
  // key that matched RSA.
  platform::TStringList Garbage;
  Garbage.Add("ssh-rsa not-a-key");
  Key.SetPubKey(Garbage);
  EXPECT_EQ(Key.PubKey().Count(), 0);
  EXPECT_EQ(Alice.KeyValid(RSA), -1);

  Key.SetPubKey(Alice.PubKeys().Items(1).PubKey());
  EXPECT_EQ(Key.PubKey().Count(), Alice.PubKeys().Items(1).PubKey().Count());
  // Both items now hold the DSA key and the first match wins, hence 0 where it was 1.
  EXPECT_EQ(Alice.KeyValid(DSA), 0);
}

TEST_F(OldUsers, CollectionsCopyAndStoreThemselves) {
  TSSHUserCollectionItem& Alice = User("alice");
  TSSHFolderCollection Folders;
  Folders.Assign(&Alice.VirtualFolders());
  ASSERT_EQ(Folders.Count(), 2);
  EXPECT_EQ(Folders.Items(0).ActualDir(), "/srv/shared/docs");
  EXPECT_TRUE(Folders.Items(0).Permissions().canListDir());
  EXPECT_THROW(Folders.Assign(&Alice.PubKeys()), platform::EConvertError);

  const std::string FolderText = Folders.AsXML();
  EXPECT_NE(FolderText.find("\r\n<VirtualFolders>\r\n\t<TSSHFolderCollectionItem>\r\n\t\t<VirtualDir>docs"),
            std::string::npos);
  TSSHFolderCollection FoldersRead;
  FoldersRead.SetFromXML(FolderText);
  EXPECT_EQ(FoldersRead.AsXML(), FolderText);

  TSSHPubKeyCollection Keys;
  Keys.Assign(&Alice.PubKeys());
  const std::string KeyText = Keys.AsXML();
  EXPECT_NE(KeyText.find("\r\n<PublicKeys>\r\n"), std::string::npos);
  TSSHPubKeyCollection KeysRead;
  KeysRead.SetFromXML(KeyText);
  ASSERT_EQ(KeysRead.Count(), 2);
  EXPECT_EQ(LinesOf(KeysRead.Items(1).PubKey()), LinesOf(Alice.PubKeys().Items(1).PubKey()));

  TPermissions Rights;
  // A null source is accepted and leaves the right to get files off.
  Rights.Assign(nullptr);
  EXPECT_FALSE(Rights.canGetFile());
  Rights.Assign(&Alice.Permissions());
  EXPECT_TRUE(Rights.canPutFile());

  TSSHEventHandlers Handlers;
  Handlers.Assign(&Alice.EventHandlers());
  EXPECT_EQ(Handlers.List(hlOnSftpBeforePutFile).Count(), 3);
  Handlers.ClearAll();
  EXPECT_EQ(Handlers.List(hlOnSftpBeforePutFile).Count(), 0);
}

TEST(RemoveBlankLines, DropsLinesOfSpacesAndControlsOnly) {
  platform::TStringList List;
  // Lines are dropped whole, not trimmed, so " b " keeps its spaces. The no-break space (C2 A0) is
  // neither an ASCII space nor a control, so it stays.
  for (const char* Line : {"", "a", " \t", "\r", " b ", "\x01", "\xC2\xA0"}) List.Add(Line);
  RemoveBlankLines(List);
  EXPECT_EQ(LinesOf(List), (Lines{"a", " b ", "\xC2\xA0"}));
}

}  // namespace
}  // namespace corvane::importer
