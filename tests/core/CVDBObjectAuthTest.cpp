/*
 * Checks how the configuration database decides who may log in, with real tables and a fake
 * operating system account store. The tests store accounts, then call the admission check, the
 * password and key checks, the administrator login or the rights queries, and compare the answer
 * with the account that should have given it. Admission and credential checks are separate calls
 * that may name different accounts, so identifiers are compared as well as results. The larger
 * tests run tables of cases, several of them clearing the accounts before each case.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "platform/Clock.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeOSAccounts.h"

namespace corvane::core {
namespace {

constexpr int32_t Pwd = AuthTypePassword;
constexpr int32_t PKI = AuthTypePublicKey;

// The defaults describe an enabled account without a password that allows password login and is no
// administrator. Many cases fill the fields by position, so their order must not change.
struct TAccountSpec {
  std::string Name;
  int32_t AuthTypes = Pwd;
  bool Disabled = false;
  // Stored as an enabled account whose automatic disabling date has passed; marking it disabled is
  // left to the code under test.
  bool Expired = false;
  std::string Password = {};  // stored as its salted hash; empty: no password
  bool WinPasswd = false;
  std::vector<std::pair<std::string, std::string>> Keys = {};  // name, public-key text
  bool ExpiresLater = false;  // disables itself tomorrow
  bool IsAdmin = false;
};

// Gives each test its tables and two operating system users. The fake records group queries and
// logons, so tests can check how often the system was asked as well as what came of it.
class CVDBObjectAuthTest : public TDataFolderTest {
protected:
  void SetUp() override {
    MakeTables(Database);
    Database.SetOSAccounts(OS);
    // The group is "Staff" here but mostly "*[staff]" in the accounts, so many group cases also
    // depend on matching without regard to letter case.
    OS.Members["alice"] = {"Staff", "users"};
    OS.Members["bob"] = {"users"};
    OS.Passwords["alice"] = "os-alice";
    OS.Passwords["bob"] = "os-bob";
  }

  // Stores the accounts; returns name -> identifier.
  std::map<std::string, std::string> Add(const std::vector<TAccountSpec>& Specs) {
    std::map<std::string, std::string> IDs;
    // Accounts are added to whatever is already stored; a test that wants a clean start deletes
    // the old rows first. The identifier is read only after the account has been stored.
    for (const TAccountSpec& Spec : Specs) {
      TCorvaneUser User;
      User.AssignUsername(Spec.Name);
      User.SetAuthTypes(Spec.AuthTypes);
      User.SetAccountStatus(Spec.Disabled ? asDisabled : asEnabled);
      if (Spec.Expired || Spec.ExpiresLater) {
        User.SetAutoDisable(true);
        // Times are in days, so -1.0 means yesterday and 1.0 tomorrow. Expired wins if both flags
        // are set.
        User.SetAutoDisWhen(platform::Now() + (Spec.Expired ? -1.0 : 1.0));
      }
      if (!Spec.Password.empty()) User.SetPassword(Spec.Password);
      User.SetWinPasswd(Spec.WinPasswd);
      User.SetIsAdmin(Spec.IsAdmin);
      for (const auto& [KeyName, Text] : Spec.Keys) {
        auto& Key = User.PubKeys().Add();
        Key.SetKeyName(KeyName);
        Key.SetPubKey(Text);
      }
      // EXPECT is needed here because the ASSERT macros work only in functions returning void. The
      // name is added to the message to tell which account failed.
      EXPECT_TRUE(Database.UpdateUserInDB(User)) << Spec.Name;
      IDs[Spec.Name] = User.UserID();
    }
    return IDs;
  }

  std::set<std::string> DisabledNames() {
    std::set<std::string> Names;
    // Reads the status column directly, so the tests see what was really stored rather than what a
    // loaded account object reports.
    for (auto Row = Database.DBObj.Prepare("SELECT VCUSERNAME FROM USERS WHERE IACCOUNTSTATUS=1"); Row.Step();) {
      Names.insert(Row.ColumnText(0));
    }
    return Names;
  }

  // The name of the account with identifier ID ("" for none).
  static std::string NameOf(const std::map<std::string, std::string>& IDs, const std::string& ID) {
    // An identifier that belongs to none of the stored accounts comes back with a leading question
    // mark, so it cannot match an expected name and still shows up in the failure message.
    for (const auto& [Name, Each] : IDs) {
      if (Each == ID) return Name;
    }
    return ID.empty() ? "" : "?" + ID;
  }

  TCVDBObj Database;
  TFakeOSAccounts OS;
};

// The order is the exact name, then groups the user belongs to, then the any-user account. The
// first enabled account that allows the method answers; if all refuse, the last one considered is
// named. Disabled and expired accounts are passed over and never named.
TEST_F(CVDBObjectAuthTest, CanAuthLookupOrder) {
  // OS groups: alice in Staff and users, bob in users; carol is unknown.
  struct TCase {
    const char* Title;
    std::vector<TAccountSpec> Accounts;
    std::string uname;
    int32_t authtype;
    bool Result;
    std::string Answering;  // the account lUserID names afterwards
    std::set<std::string> Disabled;
  };
  // In "a method needs all its bits" the account has only the password bit while password and
  // public key are requested together, so it refuses. In "all refuse" each of the three accounts
  // allows only public keys, so the search runs to its end and names "*".
  const TCase Cases[] = {
      {"exact account allows the method", {{"alice"}, {"*"}}, "alice", Pwd, true, "alice", {}},
      {"exact account refuses the method", {{"alice", PKI}}, "alice", Pwd, false, "alice", {}},
      {"a method needs all its bits", {{"alice", Pwd}}, "alice", Pwd | PKI, false, "alice", {}},
      {"group answers for a refusing exact account", {{"alice", PKI}, {"*[staff]"}}, "alice", Pwd, true, "*[staff]", {}},
      {"any-user answers for a refusing exact account", {{"alice", PKI}, {"*"}}, "alice", Pwd, true, "*", {}},
      {"all refuse: the any-user account is named", {{"alice", PKI}, {"*[staff]", PKI}, {"*", PKI}}, "alice", Pwd,
       false, "*", {}},
      {"disabled exact account is passed over", {{"alice", Pwd, true}, {"*[staff]"}}, "alice", Pwd, true, "*[staff]",
       {"alice"}},
      {"expired exact account is disabled", {{"alice", Pwd, false, true}, {"*"}}, "alice", Pwd, true, "*", {"alice"}},
      {"expired group is disabled, the next tried", {{"*[staff]", Pwd, false, true}, {"*[users]"}}, "alice", Pwd, true,
       "*[users]", {"*[staff]"}},
      {"group names ignore letter case", {{"*[STAFF]"}}, "alice", Pwd, true, "*[STAFF]", {}},
      {"non-member falls through to any-user", {{"*[staff]"}, {"*"}}, "bob", Pwd, true, "*", {}},
      {"unknown OS account is in no group", {{"*[users]"}}, "carol", Pwd, false, "", {}},
      {"expired any-user account is disabled", {{"*", Pwd, false, true}}, "carol", Pwd, false, "", {"*"}},
      {"a later auto-disable date is no expiry", {{"alice", Pwd, false, false, "", false, {}, true}}, "alice", Pwd,
       true, "alice", {}},
      {"nothing at all", {}, "alice", Pwd, false, "", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    // Each case starts without the accounts of the one before; only the row with identifier {0} is
    // kept.
    Database.DBObj.Execute("DELETE FROM USERS WHERE CUSERID<>'{0}'");
    const auto IDs = Add(C.Accounts);
    std::string lUserID;
    EXPECT_EQ(Database.CanAuth(C.uname, C.authtype, lUserID), C.Result);
    EXPECT_EQ(NameOf(IDs, lUserID), C.Answering);
    // This is compared in every case, including those expecting an empty set, so disabling an
    // account that has not expired is caught too.
    EXPECT_EQ(DisabledNames(), C.Disabled);
  }
}

TEST_F(CVDBObjectAuthTest, CanAuthAsksTheOSOnlyForGroupsThatAllowTheMethod) {
  Add({{"*[staff]", PKI}, {"*[users]", PKI}});
  std::string lUserID;
  // Both groups would match alice, but neither allows passwords, so membership does not matter and
  // the system must not be asked.
  EXPECT_FALSE(Database.CanAuth("alice", Pwd, lUserID));
  EXPECT_TRUE(OS.GroupQueries.empty());

  // Three groups now allow passwords and alice is only in the last. The query list was empty until
  // here, so a single entry proves that one answer served all the groups.
  Add({{"*[admins]"}, {"*[sales]"}, {"*[Users]"}});
  EXPECT_TRUE(Database.CanAuth("alice", Pwd, lUserID));
  EXPECT_EQ(OS.GroupQueries, std::vector<std::string>{"alice"});  // once for all group rows
}

// The result is the account whose credentials passed, or else the last one checked; Auth tells
// which. Status, expiry and allowed methods are ignored here because they are CanAuth's concern.
// OSLogin is filled only when a system logon is what passed.
TEST_F(CVDBObjectAuthTest, UserAuthPwdChecksCredentialsOnly) {
  // OS passwords: alice "os-alice", bob "os-bob", alice@CORP "corp-alice" (in group corp).
  OS.Passwords["alice@CORP"] = "corp-alice";
  // A second identity with its own password and group. If the domain form were mixed up with the
  // local alice, the wrong password or group would match and the case would fail.
  OS.Members["alice@CORP"] = {"corp"};
  struct TCase {
    const char* Title;
    std::vector<TAccountSpec> Accounts;
    std::string uname, paswd;
    bool Auth;
    std::string Checked;  // the account checked last
    std::vector<std::string> Logons;
    std::string OSLogin;  // the OS account when its logon is what passed
  };
  // Alice has a password of her own; the other two have WinPasswd set and no stored password, so
  // they are checked against the operating system.
  const TAccountSpec Alice{"alice", Pwd, false, false, "a-pass"};
  const TAccountSpec StaffOS{"*[staff]", Pwd, false, false, "", true};
  const TAccountSpec AnyOS{"*", Pwd, false, false, "", true};
  // Take "nope" for alice with all three accounts: her own password fails, the staff group asks
  // the system and is refused, and the any-user account reuses that refusal. Logons therefore
  // holds alice once and the result names "*".
  const TCase Cases[] = {
      {"own password", {Alice, StaffOS, AnyOS}, "alice", "a-pass", true, "alice", {}, ""},
      {"group account by the OS password", {Alice, StaffOS, AnyOS}, "alice", "os-alice", true, "*[staff]",
       {"alice"}, "alice"},
      {"any-user account by the OS password", {Alice, StaffOS, AnyOS}, "bob", "os-bob", true, "*", {"bob"}, "bob"},
      {"wrong password: the last account checked", {Alice, StaffOS, AnyOS}, "alice", "nope", false, "*", {"alice"},
       ""},
      {"wrong password, exact account only", {Alice}, "alice", "nope", false, "alice", {}, ""},
      {"no account for the name", {Alice, StaffOS}, "bob", "os-bob", false, "", {}, ""},
      {"status and expiry play no part", {{"alice", PKI, true, true, "a-pass"}}, "alice", "a-pass", true, "alice", {},
       ""},
      {"an account without a password never passes", {{"alice"}}, "alice", "", false, "alice", {}, ""},
      {"a blank OS password is never tried", {AnyOS}, "bob", "", false, "*", {}, ""},
      {"domain form logs on as user@domain", {AnyOS}, R"(\\CORP\alice)", "corp-alice", true, "*", {"alice@CORP"},
       "alice@CORP"},
      {"user@domain logs on unchanged", {AnyOS}, "alice@CORP", "corp-alice", true, "*", {"alice@CORP"},
       "alice@CORP"},
      {"a single backslash is no domain form", {AnyOS}, R"(\CORP\alice)", "corp-alice", false, "*",
       {R"(\CORP\alice)"}, ""},
      {"groups and password of one identity", {{"*[corp]", Pwd, false, false, "", true}}, R"(\\CORP\alice)",
       "corp-alice", true, "*[corp]", {"alice@CORP"}, "alice@CORP"},
      {"a written domain never borrows local groups", {StaffOS}, R"(\\CORP\alice)", "os-alice", false, "", {}, ""},
      {"the OS is asked once", {{"*[staff]", Pwd, false, false, "", true}, {"*[users]", Pwd, false, false, "", true},
                                AnyOS},
       "alice", "nope", false, "*", {"alice"}, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    Database.DBObj.Execute("DELETE FROM USERS WHERE CUSERID<>'{0}'");
    // The fake keeps adding to this list, so it is emptied to hold only the logons of the current
    // case.
    OS.Logons.clear();
    const auto IDs = Add(C.Accounts);
    // Auth starts as the opposite of the expected value and OSLogin as "stale", so a call that
    // leaves either one unwritten fails the case.
    bool Auth = !C.Auth;
    std::string OSLogin = "stale";
    EXPECT_EQ(NameOf(IDs, Database.UserAuthPwd(C.uname, C.paswd, Auth, OSLogin)), C.Checked);
    EXPECT_EQ(Auth, C.Auth);
    EXPECT_EQ(OS.Logons, C.Logons);
    EXPECT_EQ(OSLogin, C.OSLogin);
  }
}

TEST_F(CVDBObjectAuthTest, DisabledAccountsOwnPasswordIsNotTheAdmittedAccount) {
  // CanAuth admits the any-user account for a disabled name, while the password check names the
  // disabled account itself: the session must see two different accounts and refuse.
  const auto IDs = Add({{"alice", Pwd, true, false, "a-pass"}, {"*", Pwd, false, false, "", true}});
  std::string Admitted;
  ASSERT_TRUE(Database.CanAuth("alice", Pwd, Admitted));
  EXPECT_EQ(Admitted, IDs.at("*"));
  bool Auth = false;
  // The account's disabled status plays no part in this check, so its own password still passes.
  EXPECT_EQ(Database.UserAuthPwd("alice", "a-pass", Auth), IDs.at("alice"));
  EXPECT_TRUE(Auth);
  EXPECT_NE(Admitted, IDs.at("alice"));
}

TEST_F(CVDBObjectAuthTest, UserAuthPKI) {
  ssh::TSSHKey Laptop, Token;
  ASSERT_EQ(Laptop.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  ASSERT_EQ(Token.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  // Alice's first key is no valid key text. It must be skipped without ending the search, or her
  // second key would never be reached.
  const auto IDs = Add({{"alice", PKI, false, false, "", false, {{"broken", "not a key"}, {"laptop", PublicKeyText(Laptop)}}},
                        {"*[staff]", PKI, false, false, "", false, {{"token", PublicKeyText(Token)}}}});
  struct TCase {
    std::string uname;
    ssh::TSSHKey* Key;
    bool Auth;
    std::string Checked, KeyName;
  };
  // Where nothing is expected, no account applied at all: bob and carol have no account of their
  // own and are not in Staff, so there is no last account to name.
  const TCase Cases[] = {
      {"alice", &Laptop, true, "alice", "laptop"},
      {"alice", &Token, true, "*[staff]", "token"},  // alice is in Staff
      {"bob", &Token, false, "", ""},                 // bob is not
      {"carol", &Laptop, false, "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.uname + " " + C.KeyName);
    bool Auth = !C.Auth;
    std::string KeyName;
    EXPECT_EQ(NameOf(IDs, Database.UserAuthPKI(C.uname, *C.Key, KeyName, Auth)), C.Checked);
    EXPECT_EQ(Auth, C.Auth);
    EXPECT_EQ(KeyName, C.KeyName);
  }

  // With an any-user account, the last account looked at is that one.
  const auto Any = Add({{"*", PKI}});
  // Starts as true and should stay so after alice's matching key; the final check then shows that
  // bob's failed attempt cleared it.
  bool Auth = true;
  std::string KeyName;
  EXPECT_EQ(Database.UserAuthPKI("alice", Token, KeyName, Auth), IDs.at("*[staff]"));
  EXPECT_EQ(Database.UserAuthPKI("bob", Laptop, KeyName, Auth), Any.at("*"));
  EXPECT_FALSE(Auth);
}

// One stored account serves all the queries. SFTP is the one service not switched on, so a getter
// reading another service's setting would be noticed.
TEST_F(CVDBObjectAuthTest, SessionAndRights) {
  TCorvaneUser User;
  User.AssignUsername("alice");
  User.SetHomeDir("/srv/alice");
  User.Permissions().SetcanGetFile(true);
  User.Permissions().SetcanRenDir(true);
  User.SetAuthTypes(Pwd | PKI);
  User.SetAuthAll(true);
  User.SetAllowSSH(true);
  User.SetAllowForward(true);
  User.SetAllowWebDAV(true);
  // Entries are separated by a line break in one place and by a comma with a space in the other;
  // both must give clean entries without blanks.
  User.SetAllowedFwd("db:5432\r\nweb:80, mail:25");
  ASSERT_TRUE(Database.UpdateUserInDB(User));

  TSSHSession Sess;
  // Only the identifier is set beforehand. InitUserSession takes the rest from the database, and
  // for an unknown identifier it fails and leaves the session unauthenticated.
  Sess.SetUserID(User.UserID());
  ASSERT_TRUE(Database.InitUserSession(Sess));
  EXPECT_TRUE(Sess.UserAuthenticated());
  EXPECT_EQ(Sess.HomeDir(), "/srv/alice");
  EXPECT_EQ(Sess.HomeDirPermissions(), User.Permissions());
  EXPECT_EQ(Sess.Permissions(), User.Permissions());

  TSSHSession Unknown;
  Unknown.SetUserID("{missing}");
  EXPECT_FALSE(Database.InitUserSession(Unknown));
  EXPECT_FALSE(Unknown.UserAuthenticated());

  int32_t AuthTypes = -1;
  bool AuthAll = false;
  ASSERT_TRUE(Database.CacheUserAuthTypes(User.UserID(), AuthTypes, AuthAll));
  EXPECT_EQ(AuthTypes, Pwd | PKI);
  EXPECT_TRUE(AuthAll);
  EXPECT_FALSE(Database.CacheUserAuthTypes("{missing}", AuthTypes, AuthAll));
  // The lookup of the missing account must leave the value of the earlier successful call in
  // place.
  EXPECT_EQ(AuthTypes, Pwd | PKI);

  EXPECT_TRUE(Database.GetAllowShell(User.UserID()));
  EXPECT_FALSE(Database.GetAllowSFTP(User.UserID()));
  EXPECT_TRUE(Database.GetAllowFwd(User.UserID()));
  EXPECT_TRUE(Database.GetAllowWDAV(User.UserID()));
  // Calls the four getters through member pointers: for an unknown account each must answer no.
  for (const auto& Get : {&TCVDBObj::GetAllowShell, &TCVDBObj::GetAllowSFTP, &TCVDBObj::GetAllowFwd,
                          &TCVDBObj::GetAllowWDAV}) {
    EXPECT_FALSE((Database.*Get)("{missing}"));
  }

  using TList = std::vector<std::string>;
  // The leading "stale" entry shows that the list is replaced, not appended to.
  TList Entries{"stale"};
  ASSERT_TRUE(Database.GetAllowedFwd(User.UserID(), Entries));
  EXPECT_EQ(Entries, (TList{"db:5432", "web:80", "mail:25"}));  // no settings row yet
  // Adds the server-wide list, this time separated by a bare line feed. The account's own entries
  // come first and these follow.
  Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID, TXALLOWEDFWD) VALUES (?, ?)")
      .Bind(GlobalID, "proxy:3128\n*:443")
      .Execute();
  ASSERT_TRUE(Database.GetAllowedFwd(User.UserID(), Entries));
  EXPECT_EQ(Entries, (TList{"db:5432", "web:80", "mail:25", "proxy:3128", "*:443"}));
  // An unknown account is no failure here: the call succeeds and returns the server-wide entries
  // alone.
  ASSERT_TRUE(Database.GetAllowedFwd("{missing}", Entries));
  EXPECT_EQ(Entries, (TList{"proxy:3128", "*:443"}));
}

TEST_F(CVDBObjectAuthTest, AdminLoginResults) {
  const auto IDs = Add({{.Name = "admin", .IsAdmin = true},
                        {.Name = "root", .Password = "s3cret", .IsAdmin = true},
                        {.Name = "bob", .Password = "s3cret"},
                        {.Name = "old", .Disabled = true, .Password = "s3cret", .IsAdmin = true},
                        {.Name = "gone", .Expired = true, .Password = "s3cret", .IsAdmin = true},
                        {.Name = "soon", .Password = "s3cret", .ExpiresLater = true, .IsAdmin = true}});
  // AdminLoginNoPassword needs both an account without a password and a blank attempt, so "admin"
  // with "x" is refused. Names and passwords are case-sensitive. The password for bob is right,
  // but he is no administrator.
  const struct {
    const char* Name;
    const char* Password;
    int32_t Result;
  } Cases[] = {
      {"admin", "", AdminLoginNoPassword}, {"admin", "x", AdminLoginRefused},  {"root", "s3cret", AdminLoginValid},
      {"root", "S3cret", AdminLoginRefused}, {"root", "", AdminLoginRefused},  {"ROOT", "s3cret", AdminLoginRefused},
      {"bob", "s3cret", AdminLoginRefused},  {"old", "s3cret", AdminLoginRefused}, {"gone", "s3cret", AdminLoginRefused},
      {"soon", "s3cret", AdminLoginValid},   {"nobody", "", AdminLoginRefused},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name) + " / " + Case.Password);
    // A refusal must leave the caller's identifier untouched; the other two results replace it
    // with the account's own.
    std::string ID = "unchanged";
    EXPECT_EQ(Database.AdminLogin(Case.Name, Case.Password, ID), Case.Result);
    EXPECT_EQ(ID, Case.Result != AdminLoginRefused ? IDs.at(Case.Name) : "unchanged");
  }
}

TEST_F(CVDBObjectAuthTest, AdminLoginFailsClosed) {
  Add({{.Name = "root", .Password = "s3cret", .IsAdmin = true}});
  // Without the tables the lookup itself fails. Even the right password must then be refused, with
  // the error logged instead of thrown at the caller.
  Database.DBObj.Execute("DROP TABLE EVTHANDLERS; DROP TABLE VFOLDERS; DROP TABLE PUBKEYS; DROP TABLE USERS");
  TCapturedLog Log;
  std::string ID;
  EXPECT_EQ(Database.AdminLogin("root", "s3cret", ID), AdminLoginRefused);
  EXPECT_TRUE(Log.Holds("AdminLogin failed"));
}

// Hashes of earlier versions (salted MD5) let their owners in, administrators and users alike,
// and are replaced by argon2id hashes at that login; a failed login changes nothing.
TEST_F(CVDBObjectAuthTest, AnOlderHashIsUpgradedAtTheNextSuccessfulLogin) {
  const auto IDs = Add({{.Name = "root", .IsAdmin = true}, {.Name = "amy"}});
  // Writes the older form straight into the row: the salt in its own column and the hash computed
  // from salt and password.
  const auto Legacy = [&](const std::string& ID, const std::string& Password) {
    Database.DBObj.Prepare("UPDATE USERS SET CSALT=?, CPASSWORD=? WHERE CUSERID=?")
        .Bind("0A1B2C3D", LegacySaltedPasswordHash("0A1B2C3D", Password).value(), ID)
        .Execute();
  };
  // Joins salt and hash into one string, so a change to either shows up in a single comparison.
  const auto Stored = [&](const std::string& ID) {
    TCorvaneUser User;
    EXPECT_TRUE(Database.LoadUserFromDB(ID, User));
    return User.Salt() + "|" + User.Password();
  };
  Legacy(IDs.at("root"), "old-root");
  Legacy(IDs.at("amy"), "old-amy");
  const std::string RootBefore = Stored(IDs.at("root")), AmyBefore = Stored(IDs.at("amy"));

  std::string ID;
  // Starts as true so that the wrong password has to clear it.
  bool Auth = true;
  EXPECT_EQ(Database.AdminLogin("root", "wrong", ID), AdminLoginRefused);
  Database.UserAuthPwd("amy", "wrong", Auth);
  EXPECT_FALSE(Auth);
  EXPECT_EQ(Stored(IDs.at("root")), RootBefore);
  EXPECT_EQ(Stored(IDs.at("amy")), AmyBefore);

  EXPECT_EQ(Database.AdminLogin("root", "old-root", ID), AdminLoginValid);
  Database.UserAuthPwd("amy", "old-amy", Auth);
  EXPECT_TRUE(Auth);
  for (const char* Name : {"root", "amy"}) {
    TCorvaneUser User;
    ASSERT_TRUE(Database.LoadUserFromDB(IDs.at(Name), User));
    // An argon2id string carries its salt inside it, so the separate salt column is emptied by the
    // upgrade.
    EXPECT_EQ(User.Salt(), "") << Name;
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(User.Password().rfind("$argon2id$", 0), 0u) << Name << " " << User.Password();
    EXPECT_TRUE(User.PasswordValid(std::string("old-") + Name)) << Name;
  }
  // The same passwords must work again, this time against the replaced hashes.
  EXPECT_EQ(Database.AdminLogin("root", "old-root", ID), AdminLoginValid);
  Database.UserAuthPwd("amy", "old-amy", Auth);
  EXPECT_TRUE(Auth);
}

TEST_F(CVDBObjectAuthTest, AdminSetPwd) {
  const std::string AdminID = Add({{.Name = "admin", .IsAdmin = true}}).at("admin");
  ASSERT_TRUE(Database.AdminSetPwd(AdminID, "s3cret"));
  TCorvaneUser Stored;
  ASSERT_TRUE(Database.LoadUserFromDB(AdminID, Stored));
  EXPECT_EQ(Stored.Password().rfind("$argon2id$", 0), 0u) << Stored.Password();
  EXPECT_TRUE(Stored.PasswordValid("s3cret"));
  std::string uid;
  EXPECT_EQ(Database.AdminLogin("admin", "s3cret", uid), AdminLoginValid);
  EXPECT_EQ(uid, AdminID);
  EXPECT_EQ(Database.AdminLogin("admin", "", uid), AdminLoginRefused);  // a password is set now
  // An identifier that matches no account still gives true, so the result does not prove that a
  // password was changed.
  EXPECT_TRUE(Database.AdminSetPwd("{missing}", "x"));
}

TEST_F(CVDBObjectAuthTest, ExpiredAccountsStayAnsweredWhenDisablingFails) {
  const auto IDs = Add({{"alice", Pwd, false, true}, {"*"}});
  // Another connection holds the write lock longer than this one waits.
  TCVDBObj Other(DatabaseFile());
  // Held until the end of the test, so the attempt to mark alice as disabled cannot be written.
  // She must be passed over all the same, leaving "*" to answer, and the failure is only logged.
  TSQLiteTransaction Writer(Other.DBObj);
  // Keeps the wait for the lock to 50 ms, after which SQLite reports the database as busy.
  Database.DBObj.Execute("PRAGMA busy_timeout = 50");
  TCapturedLog Log;
  std::string lUserID;
  EXPECT_TRUE(Database.CanAuth("alice", Pwd, lUserID));
  EXPECT_EQ(lUserID, IDs.at("*"));
  EXPECT_TRUE(Log.Holds("{999} Configuration database: CanAuth (disabling expired accounts) failed"));
}

}  // namespace
}  // namespace corvane::core
