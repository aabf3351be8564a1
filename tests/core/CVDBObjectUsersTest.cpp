/*
 * Tests how TCVDBObj keeps accounts in SQLite, using a database in a temporary data folder:
 * saving, loading, listing and deleting accounts with their folders, public keys and event
 * handlers. The fixture makes the tables and the global account before each test. The tests then
 * compare accounts read back with the accounts saved, or count rows with plain SQL where a loaded
 * object would not show leftovers. Handlers are stored apart from the account object, under the
 * account's id, and the id {0} stands for the global account.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "platform/Clock.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

// Starts from a default TPermissions and only switches rights on, so a right that is not listed
// keeps its default.
TPermissions Rights(std::initializer_list<TPermissions::TRight> Granted) {
  TPermissions Perm;
  for (const auto Right : Granted) Perm.SetRight(Right, true);
  return Perm;
}

// Every stored field of an account, its folders and its keys, for comparisons.
auto Fields(const TCorvaneUser& U) {
  std::vector<std::tuple<std::string, std::string, bool, TPermissions>> Folders;
  for (int32_t I = 0; I < U.VirtualFolders().Count(); ++I) {
    const auto& F = U.VirtualFolders().Item(I);
    Folders.emplace_back(F.VirtualDir(), F.ActualDir(), F.Visible(), F.Permissions());
  }
  std::vector<std::pair<std::string, std::string>> Keys;
  for (int32_t I = 0; I < U.PubKeys().Count(); ++I) Keys.emplace_back(U.PubKeys().Item(I).KeyName(), U.PubKeys().Item(I).PubKey());
  // The tuple holds copies, not references, so a result taken before a call can be compared with
  // the account after it.
  return std::tuple(U.UserID(), U.Username(), U.Description(), U.Salt(), U.Password(), U.HomeDir(), U.Permissions(),
                    U.AuthTypes(), U.AuthAll(), U.AllowSSH(), U.AllowSFTP(), U.AllowForward(), U.AllowWebDAV(),
                    U.AccountStatus(), U.AutoDisable(), U.AutoDisWhen(), U.AllowedIPs(), U.AllowedFwd(), U.WinPasswd(),
                    U.IsAdmin(), Folders, Keys);
}

class CVDBObjectUsersTest : public TDataFolderTest {
protected:
  void SetUp() override { MakeTables(Database); }

  // Returns the first column of the first row. An empty Parameter means that the SQL has no
  // placeholder to bind.
  int64_t Count(const std::string& SQL, const std::string& Parameter = "") {
    auto Query = Database.DBObj.Prepare(SQL);
    if (!Parameter.empty()) Query.Bind(Parameter);
    Query.Step();
    return Query.ColumnInt64(0);
  }

  // The query has no ORDER BY, so callers may rely on which ids are returned but not on their
  // order.
  std::vector<std::string> FolderIDs(const std::string& UserID) {
    std::vector<std::string> IDs;
    for (auto Row = Database.DBObj.Prepare("SELECT CFOLDERID FROM VFOLDERS WHERE CUSERID=?").Bind(UserID); Row.Step();) {
      IDs.push_back(Row.ColumnText(0));
    }
    return IDs;
  }

  // The base class constructor has set CORVANE_DATA_DIR by the time this member is constructed,
  // because bases are built before members.
  TCVDBObj Database;
};

// Saves one account with nearly every field away from its default and one with only a name, so
// that both stored values and defaults have to survive the round trip.
TEST_F(CVDBObjectUsersTest, AccountsRoundTrip) {
  const std::string PublicKey = NewPublicKey();
  auto Full = std::make_unique<TCorvaneUser>();
  Full->AssignUsername("alice");
  // The text holds a two-byte UTF-8 character and a line break, and both must come back unchanged.
  Full->SetDescription("Alice \xC3\x84rger\nsecond line");
  Full->SetPassword("secret");
  Full->SetHomeDir("/srv/sftp/alice");
  Full->SetPermissions(Rights({TPermissions::rGetFile, TPermissions::rDelFile, TPermissions::rRenDir}));
  Full->SetAuthTypes(AuthTypePassword | AuthTypePublicKey);
  Full->SetAuthAll(true);
  Full->SetAllowSSH(true);
  Full->SetAllowSFTP(true);
  Full->SetAllowForward(true);
  Full->SetAllowWebDAV(true);
  Full->SetAccountStatus(asDisabled);
  Full->SetAutoDisable(true);
  Full->SetAutoDisWhen(platform::Now() + 30);
  Full->SetAllowedIPs("10.0.0.0/255.0.0.0\n192.168.0.1");
  Full->SetAllowedFwd("127.0.0.1");
  Full->SetWinPasswd(true);
  Full->SetIsAdmin(true);
  for (const char* Name : {"data", "Archiv \xC3\xA4"}) {
    auto& Folder = Full->VirtualFolders().Add();
    Folder.SetVirtualDir(Name);
    Folder.SetActualDir(std::string("/srv/") + Name);
    // "data" becomes visible and the other folder does not, so both values of the flag are stored
    // and compared.
    Folder.SetVisible(Name[0] == 'd');
    Folder.SetPermissions(Rights({TPermissions::rListDir, TPermissions::rPutFile}));
  }
  auto& Key = Full->PubKeys().Add();
  Key.SetKeyName("laptop");
  Key.SetPubKey(PublicKey);
  // A key entry with a name but no key text is still an entry: the account has two keys, and both
  // rows are counted below.
  Full->PubKeys().Add().SetKeyName("no key");

  auto Minimal = std::make_unique<TCorvaneUser>();
  Minimal->AssignUsername("*");

  for (TCorvaneUser* User : {Full.get(), Minimal.get()}) {
    SCOPED_TRACE(User->Username());
    ASSERT_TRUE(Database.UpdateUserInDB(*User));
    // A load accepts either the account's id or its name and must give the same account for both.
    for (const std::string& By : {User->UserID(), User->Username()}) {
      TCorvaneUser Loaded;
      ASSERT_TRUE(Database.LoadUserFromDB(By, Loaded));
      EXPECT_EQ(Fields(Loaded), Fields(*User));
    }
    // A second save leaves one account with exactly its folders and keys, under new ids.
    const auto OldFolderIDs = FolderIDs(User->UserID());
    ASSERT_TRUE(Database.UpdateUserInDB(*User));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERS WHERE CUSERID=?", User->UserID()), 1);
    // For the full account this expects 2 folders, not 4, after the second save; for the minimal
    // one it expects 0.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VFOLDERS WHERE CUSERID=?", User->UserID()), User->VirtualFolders().Count());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PUBKEYS WHERE CUSERID=?", User->UserID()), User->PubKeys().Count());
    for (const std::string& ID : FolderIDs(User->UserID())) {
      EXPECT_TRUE(IsGUIDText(ID));
      EXPECT_EQ(std::count(OldFolderIDs.begin(), OldFolderIDs.end(), ID), 0);
    }
    EXPECT_TRUE(Database.UserExists(User->Username()));
    EXPECT_TRUE(Database.UserExists(User->UserID()));
  }
  TCorvaneUser Unknown;
  // Taken before the failing load, to show that a load which finds nothing leaves the target
  // object untouched, its generated id included.
  const auto Before = Fields(Unknown);
  EXPECT_FALSE(Database.LoadUserFromDB("nobody", Unknown));
  EXPECT_EQ(Fields(Unknown), Before);
  EXPECT_FALSE(Database.UserExists("nobody"));
  EXPECT_FALSE(Database.UserExists(""));  // the global account has no name
}

// Builds an account row by row with the single-insert methods and checks that a normal load puts
// the rows together again.
TEST_F(CVDBObjectUsersTest, InsertsMakeWhatALoadReads) {
  TCorvaneUser User;
  User.AssignUsername("imported");
  User.SetHomeDir("/home/imported");
  User.SetAllowSFTP(true);
  // The account row has to come first, since folder, key and handler rows are refused for an
  // account id that does not exist.
  Database.InsertUser(User);
  Database.InsertVDir(NewGUIDStr(), User.UserID(), "pub", "/srv/pub", true, Rights({TPermissions::rGetFile}));
  const std::string PublicKey = NewPublicKey();
  Database.InsertPKey(NewGUIDStr(), User.UserID(), "key", PublicKey);
  Database.InsertEventHandler(NewGUIDStr(), User.UserID(), "/scripts/a.pas", htBeforeGetFile, 20);

  // Repeats in memory what was inserted as rows above. The object had no folders or keys when
  // InsertUser ran, so what the load finds comes from InsertVDir and InsertPKey.
  User.VirtualFolders().Add().SetVirtualDir("pub");
  User.VirtualFolders().Item(0).SetActualDir("/srv/pub");
  User.VirtualFolders().Item(0).SetVisible(true);
  User.VirtualFolders().Item(0).SetPermissions(Rights({TPermissions::rGetFile}));
  User.PubKeys().Add().SetKeyName("key");
  User.PubKeys().Item(0).SetPubKey(PublicKey);
  TCorvaneUser Loaded;
  ASSERT_TRUE(Database.LoadUserFromDB("imported", Loaded));
  EXPECT_EQ(Fields(Loaded), Fields(User));
  std::vector<THandlerListRow> Handlers;
  ASSERT_TRUE(Database.GetAllScripts(User.UserID(), Handlers));
  ASSERT_EQ(Handlers.size(), 1u);
  // The handler went in as htBeforeGetFile, but the list gives the event's display number, 180.
  EXPECT_EQ(std::tuple(Handlers[0].ScriptFile, Handlers[0].Event, Handlers[0].Priority),
            std::tuple(std::string("/scripts/a.pas"), 180, 20));

  // Every row belongs to an account that exists.
  EXPECT_THROW(Database.InsertEventHandler(NewGUIDStr(), "{NO-SUCH-USER}", "x", 0, 10), ESQLiteError);
  EXPECT_THROW(Database.InsertVDir(NewGUIDStr(), "{NO-SUCH-USER}", "x", "y", false, TPermissions()), ESQLiteError);
  EXPECT_THROW(Database.InsertUser(User), ESQLiteError);  // the identifier exists
}

TEST_F(CVDBObjectUsersTest, ExpiredAccountIsDisabledWhenLoaded) {
  const struct {
    const char* Name;
    bool AutoDisable;
    double Days;
    TAccountStatus Loaded;
    int32_t ListedImage;
  } Cases[] = {
      {"expired", true, -1, asDisabled, 0},
      {"later", true, +1, asEnabled, 1},
      {"never", false, -1, asEnabled, 1},
  };
  for (const auto& C : Cases) {
    TCorvaneUser User;
    User.AssignUsername(C.Name);
    User.SetAutoDisable(C.AutoDisable);
    // Days are added to the current time, so -1 is yesterday. "never" also has a past date, but
    // its switch is off and the date must not count.
    User.SetAutoDisWhen(platform::Now() + C.Days);
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
  // The list shows an expired account as disabled but does not change it.
  std::vector<TUserListRow> List;
  // The list has to be read before any load, because loading an expired account writes the
  // disabled status to its row.
  ASSERT_TRUE(Database.GetAllUsers(List));
  ASSERT_EQ(List.size(), std::size(Cases));
  for (size_t I = 0; I < List.size(); ++I) EXPECT_EQ(List[I].UserImg, Cases[I].ListedImage) << Cases[I].Name;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM USERS WHERE IACCOUNTSTATUS=1"), 0);

  for (const auto& C : Cases) {
    // The first round loads a row still stored as enabled and the second the row as the first load
    // left it; both must give the same status.
    for (int Round = 0; Round < 2; ++Round) {
      TCorvaneUser Loaded;
      ASSERT_TRUE(Database.LoadUserFromDB(C.Name, Loaded));
      EXPECT_EQ(Loaded.AccountStatus(), C.Loaded) << C.Name;
      // Reads the column directly, to show that the load changed the stored status and not just
      // the object.
      EXPECT_EQ(Count("SELECT IACCOUNTSTATUS FROM USERS WHERE VCUSERNAME=?", C.Name), C.Loaded) << C.Name;
    }
  }
}

// The two accounts have different ids but the same name, so the clash is on the name alone.
TEST_F(CVDBObjectUsersTest, NamesAreUnique) {
  TCorvaneUser First, Second;
  First.AssignUsername("bob");
  First.SetDescription("first");
  Second.AssignUsername("bob");
  ASSERT_TRUE(Database.UpdateUserInDB(First));
  TCapturedLog Log;
  // A refused save is reported by a false result and a log line, not by an exception as with
  // InsertUser.
  EXPECT_FALSE(Database.UpdateUserInDB(Second));
  EXPECT_TRUE(Log.Holds("UpdateUserInDB failed")) << (Log.Lines.empty() ? "" : Log.Lines[0]);

  // A rename onto an existing name fails and leaves the stored account as it was.
  Second.AssignUsername("carol");
  ASSERT_TRUE(Database.UpdateUserInDB(Second));
  Second.AssignUsername("bob");
  EXPECT_FALSE(Database.UpdateUserInDB(Second));
  TCorvaneUser Loaded;
  // Loading by id finds the row whatever name it has now, so a rename that was half stored would
  // show here.
  ASSERT_TRUE(Database.LoadUserFromDB(Second.UserID(), Loaded));
  EXPECT_EQ(Loaded.Username(), "carol");
  // Loaded is used again for another account; the load replaces what the object held.
  ASSERT_TRUE(Database.LoadUserFromDB("bob", Loaded));
  EXPECT_EQ(Loaded.Description(), "first");
}

// Handlers are set through SetAllScripts and not through the account object, so saving the account
// must leave them alone while deleting it must remove them.
TEST_F(CVDBObjectUsersTest, HandlersSurviveSavesAndGoWithTheAccount) {
  TCorvaneUser User;
  User.AssignUsername("dave");
  User.VirtualFolders().Add().SetVirtualDir("v");
  User.PubKeys().Add().SetKeyName("k");
  ASSERT_TRUE(Database.UpdateUserInDB(User));
  const std::vector<THandlerListRow> Handlers = {{"/s/login.pas", 30, 10}, {"/s/get.js", 180, 20}};
  ASSERT_TRUE(Database.SetAllScripts(User.UserID(), Handlers));
  ASSERT_TRUE(Database.SetAllScripts("{0}", {{"/s/global.pas", 10, 10}}));

  User.SetDescription("saved again");
  // This save replaces the folder and key rows, as AccountsRoundTrip shows; the handler rows must
  // not go with them.
  ASSERT_TRUE(Database.UpdateUserInDB(User));
  std::vector<THandlerListRow> Stored;
  ASSERT_TRUE(Database.GetAllScripts(User.UserID(), Stored));
  ASSERT_EQ(Stored.size(), Handlers.size());
  for (size_t I = 0; I < Stored.size(); ++I) {
    EXPECT_EQ(std::tie(Stored[I].ScriptFile, Stored[I].Event, Stored[I].Priority),
              std::tie(Handlers[I].ScriptFile, Handlers[I].Event, Handlers[I].Priority));
  }

  EXPECT_TRUE(Database.DeleteUser("dave"));
  EXPECT_FALSE(Database.UserExists("dave"));
  for (const char* Table : {"USERS", "VFOLDERS", "PUBKEYS", "EVTHANDLERS"}) {
    // Looks up the rows by the id kept in User, since the account can no longer be found by its
    // name.
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + Table + " WHERE CUSERID=?", User.UserID()), 0) << Table;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EVTHANDLERS"), 1);  // the global handler stays
  // Deleting a name that does not exist counts as success and removes nothing; the one account
  // left is the global one.
  EXPECT_TRUE(Database.DeleteUser("nobody"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM USERS"), 1);
}

TEST_F(CVDBObjectUsersTest, EventHandlerLists) {
  // The three handlers for event 60 are given out of priority order, so the sorted result cannot
  // come from the order of insertion.
  const std::vector<THandlerListRow> Handlers = {
      {"/s/third.pas", 60, 30}, {"/s/first.pas", 60, 10}, {"/s/Other.PAS", 70, 10}, {"/s/second.pas", 60, 20}};
  ASSERT_TRUE(Database.SetAllScripts("{0}", Handlers));
  std::vector<std::string> Scripts = {"stale"};
  ASSERT_TRUE(Database.GetScripts("{0}", htBeforeOpenCmd, Scripts));
  // Priorities 10, 20 and 30 decide the order, and the "stale" entry is gone because the call
  // replaces the list.
  EXPECT_EQ(Scripts, (std::vector<std::string>{"/s/first.pas", "/s/second.pas", "/s/third.pas"}));
  ASSERT_TRUE(Database.GetScripts("{0}", htOnClientConnection, Scripts));
  // An event without handlers is a success with an empty list, not a failure.
  EXPECT_TRUE(Scripts.empty());
  // The table stores the ordinal, the lists carry the display number.
  EXPECT_EQ(Count("SELECT IEVENT FROM EVTHANDLERS WHERE VCSCRIPT='/s/Other.PAS'"), htBeforeOpenShell);

  // A number that no event carries fails the whole replacement.
  TCapturedLog Log;
  EXPECT_FALSE(Database.SetAllScripts("{0}", {{"/s/x.pas", 15, 10}}));
  EXPECT_TRUE(Log.Holds("No event has the number 15"));
  std::vector<THandlerListRow> Stored;
  ASSERT_TRUE(Database.GetAllScripts("{0}", Stored));
  // The four earlier handlers are still there, so the failed call did not leave the account
  // without its old rows.
  EXPECT_EQ(Stored.size(), Handlers.size());

  std::vector<std::string> Backup = {"/s/first.pas", "/kept"};
  ASSERT_TRUE(Database.SetAllScripts("{0}", {{"/s/First.pas", 60, 10}, {"/s/other.pas", 70, 10}, {"/S/OTHER.pas", 80, 10}, {"/s/other.pas", 90, 10}}));
  ASSERT_TRUE(Database.GetScriptsForBak(Backup));
  // The call adds to the list and skips paths that it already holds, comparing case: 2 given and 4
  // stored paths make 6, less the second "/s/other.pas", which leaves 5.
  EXPECT_EQ(Backup, (std::vector<std::string>{"/s/first.pas", "/kept", "/s/First.pas", "/s/other.pas", "/S/OTHER.pas"}));

  ASSERT_TRUE(Database.SetAllScripts("{0}", {}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EVTHANDLERS"), 0);
}

TEST_F(CVDBObjectUsersTest, FoldersAndRightsForTheServer) {
  TCorvaneUser User;
  User.AssignUsername("erin");
  User.SetPermissions(Rights({TPermissions::rListDir, TPermissions::rGetFile}));
  for (const char* Name : {"Docs", "docs", "media"}) {
    auto& Folder = User.VirtualFolders().Add();
    Folder.SetVirtualDir(Name);
    Folder.SetActualDir(std::string("/real/") + Name);
    // "Docs" and "docs" differ only in case and get different rights, so a lookup that ignored
    // case could be seen from the rights as well as the path.
    Folder.SetPermissions(Rights({Name[0] == 'D' ? TPermissions::rPutFile : TPermissions::rDelDir}));
  }
  ASSERT_TRUE(Database.UpdateUserInDB(User));

  std::string Actual = "unchanged";
  TPermissions Perm;
  EXPECT_TRUE(Database.FindVDir(User.UserID(), "docs", Actual, Perm));
  EXPECT_EQ(Actual, "/real/docs");  // names compare as the database compares text
  EXPECT_EQ(Perm, Rights({TPermissions::rDelDir}));
  Actual = "unchanged";
  EXPECT_FALSE(Database.FindVDir(User.UserID(), "missing", Actual, Perm));
  EXPECT_FALSE(Database.FindVDir("{0}", "docs", Actual, Perm));
  // Neither miss, an unknown folder or an account without that folder, may write to the output
  // path.
  EXPECT_EQ(Actual, "unchanged");

  EXPECT_TRUE(Database.RootPermissions(User.UserID(), Perm));
  // These are the account's own rights, kept apart from the rights of its folders.
  EXPECT_EQ(Perm, User.Permissions());
  EXPECT_FALSE(Database.RootPermissions("{NO-SUCH-USER}", Perm));

  TSSHSession Session;
  Session.VirtualFolders().Add().SetVirtualDir("stale");
  Session.SetUserID(User.UserID());
  // Replaces the session's folders with those stored for its user id: the "stale" entry must
  // vanish and the three saved ones appear in their saved order.
  EXPECT_TRUE(Database.RefreshVF(Session));
  ASSERT_EQ(Session.VirtualFolders().Count(), 3);
  EXPECT_EQ(Session.VirtualFolders().Item(0).VirtualDir(), "Docs");
  EXPECT_EQ(Session.VirtualFolders().Item(2).ActualDir(), "/real/media");
  Session.SetUserID("{0}");
  // The global account has no folders here, so the result is false, and the three folders of the
  // previous user must not stay in the session.
  EXPECT_FALSE(Database.RefreshVF(Session));
  EXPECT_EQ(Session.VirtualFolders().Count(), 0);
}

TEST_F(CVDBObjectUsersTest, UserListLeavesOutTheGlobalAccount) {
  // Image 0 is a disabled account, 1 an enabled one and 2 an enabled administrator. "off" is both
  // administrator and disabled, and disabled wins.
  const struct {
    const char* Name;
    bool Admin;
    TAccountStatus Status;
    int32_t Image;
  } Cases[] = {{"root", true, asEnabled, 2}, {"off", true, asDisabled, 0}, {"plain", false, asEnabled, 1}};
  for (const auto& C : Cases) {
    TCorvaneUser User;
    User.AssignUsername(C.Name);
    User.SetDescription(std::string("about ") + C.Name);
    User.SetIsAdmin(C.Admin);
    User.SetAccountStatus(C.Status);
    User.SetAllowSFTP(true);
    User.SetAllowWebDAV(C.Admin);
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }
  // Starts with one blank row, which the call must drop rather than append to.
  std::vector<TUserListRow> List(1);
  ASSERT_TRUE(Database.GetAllUsers(List));
  ASSERT_EQ(List.size(), std::size(Cases));
  for (size_t I = 0; I < List.size(); ++I) {
    EXPECT_TRUE(IsGUIDText(List[I].UserID));
    // Rows are expected in the order of saving; root, off, plain is not alphabetical.
    EXPECT_EQ(List[I].Username, Cases[I].Name);
    EXPECT_EQ(List[I].Description, std::string("about ") + Cases[I].Name);
    EXPECT_EQ(List[I].UserImg, Cases[I].Image);
    // SFTP is on while SSH and forwarding are off, so mixed-up columns would show.
    EXPECT_EQ(std::tuple(List[I].AllowSSH, List[I].AllowSFTP, List[I].AllowFwd, List[I].AllowWDAV),
              std::tuple(false, true, false, Cases[I].Admin));
  }
}

}  // namespace
}  // namespace corvane::core
