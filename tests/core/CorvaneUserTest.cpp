/*
 * Tests the account object itself, first in memory and then through the database. The in-memory
 * tests cover a new account's defaults, password hashes in the current and older forms, the
 * matching of public keys, and copying, both directly and through the TPersistent base. The
 * storage tests use a fixture that makes the tables in a temporary data folder; the account's own
 * load, save and clone methods then work on that database without being handed a database object.
 */
#include "core/CorvaneUser.h"

#include <gtest/gtest.h>

#include "core/CVDBObject.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

std::string PublicKeyText(ssh::TSSHKey& Key) {
  int32_t Result = 0;
  return platform::StringOf(ssh::test::SavePublic(Key, Result));
}

TEST(CorvaneUser, NewAccount) {
  TCorvaneUser User;
  EXPECT_TRUE(IsGUIDText(User.UserID()));
  // Each new account gets an id of its own, even before it is saved.
  EXPECT_NE(User.UserID(), TCorvaneUser().UserID());
  // Joining the texts checks five fields at once, since the result is empty only if each of them
  // is.
  EXPECT_EQ(User.Username() + User.Salt() + User.Password() + User.Description() + User.HomeDir(), "");
  EXPECT_EQ(User.Permissions(), TPermissions());
  EXPECT_EQ(User.AuthTypes(), 0);
  EXPECT_EQ(User.AccountStatus(), asEnabled);
  EXPECT_FALSE(User.AllowSSH() || User.AllowSFTP() || User.AllowForward() || User.IsAdmin() || User.AutoDisable());
  EXPECT_EQ(User.AutoDisWhen(), 0.0);
  EXPECT_EQ(User.PubKeys().Count() + User.VirtualFolders().Count(), 0);

  TSSHFolderCollectionItem& Folder = User.VirtualFolders().Add();
  EXPECT_FALSE(Folder.Visible());
  EXPECT_EQ(Folder.Permissions(), TPermissions());
  // One folder was added, so index 1 is the first one past the end.
  EXPECT_THROW(User.VirtualFolders().Item(1), platform::EBaseError);
  EXPECT_THROW(User.PubKeys().Delete(-1), platform::EBaseError);

  TSSHSession Session;
  EXPECT_FALSE(Session.UserAuthenticated() || Session.AllowNextOperation());
  EXPECT_EQ(Session.SID_BuildNo(), 0);
  EXPECT_EQ(Session.VirtualFolders().Count(), 0);
}

TEST(CorvaneUser, Passwords) {
  TCorvaneUser User;
  ASSERT_TRUE(User.SetPassword("s3cret \xE2\x82\xAC"));
  // An argon2id text that holds its own salt.
  const std::string FirstHash = User.Password();
  // With a start position of 0, rfind can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(FirstHash.rfind("$argon2id$", 0), 0u) << FirstHash;
  // The separate salt field is left empty; only the older MD5 forms below need it.
  EXPECT_EQ(User.Salt(), "");
  EXPECT_TRUE(User.PasswordValid("s3cret \xE2\x82\xAC"));
  EXPECT_FALSE(User.PasswordValid("s3cret"));

  ASSERT_TRUE(User.SetPassword("s3cret \xE2\x82\xAC"));
  // Hashing the same password again gives another text because the salt is new each time, so
  // stored hashes cannot be compared to find equal passwords.
  EXPECT_NE(User.Password(), FirstHash);
  EXPECT_TRUE(User.PasswordValid("s3cret \xE2\x82\xAC"));

  // The salted MD5 hashes of earlier versions still verify: the marked UTF-8 form and the
  // unmarked Windows-1252 one.
  User.AssignSalt("0A1B2C3D");
  for (const std::string& Older :
       {SaltedPasswordHash("0A1B2C3D", "\xC3\xA4lter"), LegacySaltedPasswordHash("0A1B2C3D", "\xC3\xA4lter").value()}) {
    // Puts the older hash in place directly. SetPassword would make a new argon2id hash instead.
    User.AssignPasswordHash(Older);
    EXPECT_TRUE(User.PasswordValid("\xC3\xA4lter")) << Older;
    // The umlaut must not be reduced to a plain "a" in either form.
    EXPECT_FALSE(User.PasswordValid("alter")) << Older;
  }
  // Returns to an argon2id hash, so that the upper-case check below does not run on the MD5 form
  // left by the loop.
  ASSERT_TRUE(User.SetPassword("s3cret \xE2\x82\xAC"));

  // The comparison is exact: an upper-case stored hash or an empty one never matches.
  std::string Upper = User.Password();
  for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  User.AssignPasswordHash(Upper);
  EXPECT_FALSE(User.PasswordValid("s3cret \xE2\x82\xAC"));
  User.AssignPasswordHash("");
  // An account without a stored hash does not accept the empty password either.
  EXPECT_FALSE(User.PasswordValid(""));
}

TEST(CorvaneUser, StoredKeys) {
  ssh::TSSHKey Mine, Other;
  ASSERT_EQ(Mine.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  ASSERT_EQ(Other.Generate(ssh::SSH_KEY_ALG_DSS, 1024), ssh::SSH_KEY_OK);
  TCorvaneUser User;
  // KeyValid gives the index of the matching key, or -1 if there is none, so 0 is a valid match
  // and the result cannot be used as a boolean.
  EXPECT_EQ(User.KeyValid(Mine), -1);

  // Only texts that load as public keys are kept.
  const std::string Fingerprint = "SHA-1: " + platform::BytesToHex(crypto::DigestBytes(Mine.FingerprintSHA1()));
  for (const std::string& Text : {Fingerprint, std::string("arbitrary text"), PublicKeyText(Other), PublicKeyText(Mine)}) {
    User.PubKeys().Add().SetPubKey(Text);
  }
  // A refused text leaves its entry in place with an empty key. The indexes therefore do not
  // shift, and the two real keys are found at 2 and 3.
  EXPECT_EQ(User.PubKeys().Item(0).PubKey(), "");
  EXPECT_EQ(User.PubKeys().Item(1).PubKey(), "");
  EXPECT_EQ(User.PubKeys().Item(3).PubKey(), PublicKeyText(Mine));
  EXPECT_EQ(User.KeyValid(Mine), 3);
  EXPECT_EQ(User.KeyValid(Other), 2);
  User.PubKeys().Delete(3);
  // Deleting the entry is enough to end the match; nothing about the key is remembered elsewhere
  // in the account.
  EXPECT_EQ(User.KeyValid(Mine), -1);
}

TEST(CorvaneUser, AssignCopiesEverythingDeeply) {
  TCorvaneUser Source;
  Source.AssignUsername("frank");
  Source.SetPassword("pw");
  Source.SetHomeDir("/home/frank");
  Source.Permissions().SetcanMakeDir(true);
  Source.SetAllowedFwd("127.0.0.1");
  Source.SetAutoDisWhen(45000.5);
  Source.VirtualFolders().Add().SetVirtualDir("v");
  Source.PubKeys().Add().SetKeyName("k");

  TCorvaneUser Copy;
  // Assigning null does nothing, so Copy keeps the id it was created with.
  Copy.Assign(nullptr);
  EXPECT_NE(Copy.UserID(), Source.UserID());
  Copy.Assign(&Source);
  // Assign copies the id too, so the copy stands for the same account. Clone, tested below, makes
  // a new id.
  EXPECT_EQ(std::tuple(Copy.UserID(), Copy.Username(), Copy.Salt(), Copy.Password(), Copy.HomeDir(),
                       Copy.AllowedFwd(), Copy.AutoDisWhen()),
            std::tuple(Source.UserID(), Source.Username(), Source.Salt(), Source.Password(), Source.HomeDir(),
                       Source.AllowedFwd(), Source.AutoDisWhen()));
  EXPECT_TRUE(Copy.Permissions().canMakeDir());
  // Changes the source after the copy: a shared folder or key list would show the new name or the
  // missing key in Copy.
  Source.VirtualFolders().Item(0).SetVirtualDir("changed");
  Source.PubKeys().Clear();
  ASSERT_EQ(Copy.VirtualFolders().Count(), 1);
  EXPECT_EQ(Copy.VirtualFolders().Item(0).VirtualDir(), "v");
  ASSERT_EQ(Copy.PubKeys().Count(), 1);
  EXPECT_EQ(Copy.PubKeys().Item(0).KeyName(), "k");
}

// Scripts copy records through the persistent base: same class copies, another class is refused.
TEST(CorvaneUser, RecordsAssignThroughThePersistentBase) {
  TCorvaneUser Source;
  Source.AssignUsername("ivan");
  Source.VirtualFolders().Add().SetVirtualDir("v");
  TCorvaneUser Copy;
  // Going through the base pointer selects the overload that has to find out the object's class at
  // run time.
  const platform::TPersistent* AsPersistent = &Source;
  Copy.Assign(AsPersistent);
  EXPECT_EQ(Copy.Username(), "ivan");
  Copy.Assign(static_cast<const platform::TPersistent*>(nullptr));
  EXPECT_EQ(Copy.Username(), "ivan");
  EXPECT_THROW(Copy.Assign(static_cast<const platform::TPersistent*>(&Source.Permissions())), platform::EConvertError);

  TPermissions Rights;
  Rights.Assign(static_cast<const platform::TPersistent*>(&Source.Permissions()));
  EXPECT_THROW(Rights.Assign(static_cast<const platform::TPersistent*>(&Source)), platform::EConvertError);

  // Collections copy item by item, only from their own kind; items belong to their collection.
  TSSHFolderCollection Folders;
  Folders.Assign(static_cast<const platform::TPersistent*>(&Source.VirtualFolders()));
  ASSERT_EQ(Folders.Count(), 1);
  EXPECT_EQ(Folders.Item(0).VirtualDir(), "v");
  // The copied item belongs to the collection it was copied into, not to the one it came from.
  EXPECT_EQ(Folders.Item(0).Collection(), &Folders);
  EXPECT_THROW(Folders.Assign(static_cast<const platform::TPersistent*>(&Source.PubKeys())), platform::EConvertError);
  EXPECT_THROW(Folders.Item(0).Assign(static_cast<const platform::TPersistent*>(&Copy)), platform::EConvertError);
  // NewAccount expects EBaseError for the same mistake, so callers can catch either type.
  EXPECT_THROW(Folders.Item(1), platform::EListError);

  TSSHSession Session;
  platform::TStringList Lines;
  Lines.Add("a=1");
  Session.SetCustomDataEx(Lines);
  // A line of the form name=value can be read back by its name.
  EXPECT_EQ(Session.CustomDataEx().Values("a"), "1");
}

class CorvaneUserStorageTest : public TDataFolderTest {
protected:
  void SetUp() override {
    // This object lives only during SetUp; the tables stay in the data folder for the objects that
    // the test opens later.
    TCVDBObj Database;
    MakeTables(Database);
  }
};

TEST_F(CorvaneUserStorageTest, LoadSaveAndClone) {
  TCorvaneUser User;
  User.AssignUsername("grace");
  User.SetPassword("pw");
  User.VirtualFolders().Add().SetVirtualDir("shared");
  User.PubKeys().Add().SetKeyName("key");
  ASSERT_TRUE(User.SaveChanges());
  {
    TCVDBObj Database;
    // Gives the original a handler, so that the empty list of the clone below means something.
    ASSERT_TRUE(Database.SetAllScripts(User.UserID(), {{"/s/a.pas", 10, 10}}));
  }

  TCorvaneUser Loaded;
  ASSERT_TRUE(Loaded.LoadFromDB("grace"));
  EXPECT_EQ(Loaded.UserID(), User.UserID());
  EXPECT_TRUE(Loaded.PasswordValid("pw"));
  EXPECT_FALSE(TCorvaneUser().LoadFromDB("nobody"));

  // Clone also saves the new account: "heidi" can be loaded below without a call to SaveChanges.
  const std::unique_ptr<TCorvaneUser> Clone = Loaded.Clone("heidi");
  ASSERT_NE(Clone, nullptr);
  EXPECT_NE(Clone->UserID(), Loaded.UserID());
  EXPECT_EQ(Clone->Username(), "heidi");
  TCorvaneUser Stored;
  ASSERT_TRUE(Stored.LoadFromDB("heidi"));
  // The hash is copied as it is, so the original's password works for the clone too.
  EXPECT_EQ(Stored.Password(), Loaded.Password());
  EXPECT_EQ(Stored.VirtualFolders().Count(), 1);
  EXPECT_EQ(Stored.PubKeys().Count(), 1);
  TCVDBObj Database;
  std::vector<THandlerListRow> Handlers;
  ASSERT_TRUE(Database.GetAllScripts(Clone->UserID(), Handlers));
  EXPECT_TRUE(Handlers.empty());  // handlers stay with the original

  TCapturedLog Log;
  // The clone cannot be saved under a name in use, and the failure comes back as null rather than
  // as an exception.
  EXPECT_EQ(Loaded.Clone("grace"), nullptr);  // the name is taken
}

}  // namespace
}  // namespace corvane::core
