// The authentication handlers against a configuration database: the three methods with their
// scripts, accounts that demand every method, the account's address allow-list, the tarpit and
// the bound on failed attempts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CorvaneUser.h"
#include "server/AuthHandlers.h"
#include "ssh/SSHServer.h"
#include "tests/core/FakeOSAccounts.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server::test {
namespace {

constexpr int32_t Pki = ssh::SSH_AUTH_TYPE_PUBLICKEY;
constexpr int32_t Pwd = ssh::SSH_AUTH_TYPE_PASSWORD;
constexpr int32_t Kbd = ssh::SSH_AUTH_TYPE_KEYBOARD;

class AuthHandlersTest : public TAccountTest {
protected:
  void SetUp() override {
    Database.SetOSAccounts(OS);
    Context.ThreadID = 9;
    Context.ClientIP = "127.0.0.1";
    Context.ErrThreshold = 100;
    Context.SetState = [this](core::TSSHServerState Value) { States.push_back(Value); };
    Context.RunScripts = [this](const std::string& ForUser, core::TEventHandlerType Event, const std::string&) {
      Scripts.emplace_back(ForUser, Event);
      if (ScriptRefuses) Session.SetUserAuthenticated(false);
    };
    Context.Disconnect = [this](int32_t Reason, const std::string& Text) { Disconnected = {Reason, Text}; };
    AddAccount("bob", Pwd | Kbd, false, "");
  }

  std::string AddAccount(const std::string& Name, int32_t Methods, bool AuthAll, const std::string& AllowedIPs) {
    core::TCorvaneUser User;
    User.AssignUsername(Name);
    User.SetPassword("secret-" + Name);
    User.SetAuthTypes(Methods);
    User.SetAuthAll(AuthAll);
    User.SetAllowedIPs(AllowedIPs);
    User.SetHomeDir(Home().string());
    EXPECT_TRUE(Database.UpdateUserInDB(User));
    return User.UserID();
  }

  // One password attempt as the engine makes it: the attempt, then the check when admitted.
  std::pair<bool, bool> TryPassword(const std::string& Name, const std::string& Password) {
    bool Admitted = false;
    Handlers.AuthAttempt(Name, Pwd, Admitted);
    bool Accept = false;
    if (Admitted) Handlers.AuthPassword(Name, Password, Accept);
    return {Admitted, Accept};
  }

  // The failures recorded for the test's address.
  int64_t Failures() {
    int64_t Count = 0;
    bool Tarpitted = false;
    EXPECT_TRUE(Database.TarpitStanding("127.0.0.1", Count, Tarpitted));
    return Count;
  }

  core::TFakeOSAccounts OS;
  core::TCapturedLog Log;
  std::string LogUsername;
  TTarpitLedger Tarpit;
  TAuthContext Context{Database, Session, LogUsername, Tarpit};
  TAuthHandlers Handlers{Context};
  std::vector<core::TSSHServerState> States;
  std::vector<std::pair<std::string, core::TEventHandlerType>> Scripts;
  bool ScriptRefuses = false;
  std::optional<std::pair<int32_t, std::string>> Disconnected;
};

TEST_F(AuthHandlersTest, PasswordsAreCheckedAgainstTheAdmittedAccount) {
  EXPECT_EQ(TryPassword("bob", "wrong"), std::make_pair(true, false));
  EXPECT_TRUE(Log.Holds("{120} bob requests Password authentication"));
  EXPECT_TRUE(Log.Holds("{320} bob has failed authenticating via Password"));
  EXPECT_FALSE(Session.UserAuthenticated());
  EXPECT_EQ(States, std::vector<core::TSSHServerState>{core::ssAuthenticating});

  EXPECT_EQ(TryPassword("bob", "secret-bob"), std::make_pair(true, true));
  EXPECT_TRUE(Log.Holds("{125} bob has successfully authenticated via Password"));
  EXPECT_TRUE(Session.UserAuthenticated());
  EXPECT_EQ(Session.ReqUsername(), "bob");
  EXPECT_EQ(Session.HomeDir(), Home().string());
  ASSERT_FALSE(Scripts.empty());
  EXPECT_EQ(Scripts.back().second, core::htOnAuthPassword);
  EXPECT_EQ(Scripts.back().first, Session.UserID());

  // A method the account does not allow is refused before any check, and not counted.
  bool Admitted = true;
  Handlers.AuthAttempt("bob", Pki, Admitted);
  EXPECT_FALSE(Admitted);
  EXPECT_EQ(Failures(), 1);
  EXPECT_FALSE(Disconnected);
}

// A user name that no account answers for fails like a wrong password: its password is checked
// the same way, the failure is recorded and logged, and no script hears of it.
TEST_F(AuthHandlersTest, UnknownUserNamesFailAndCountLikeWrongPasswords) {
  EXPECT_EQ(TryPassword("nobody", "secret-bob"), std::make_pair(true, false));
  EXPECT_TRUE(Log.Holds("{121} nobody tries Password authentication"));
  EXPECT_TRUE(Log.Holds("{320} nobody has failed authenticating via Password"));

  bool Admitted = true;
  Handlers.AuthAttempt("nobody", Pki, Admitted);
  EXPECT_FALSE(Admitted);
  EXPECT_TRUE(Log.Holds("{320} nobody has failed authenticating via PKI"));

  // Keyboard-interactive answers naming an account do not help a name without one.
  Handlers.AuthAttempt("nobody", Kbd, Admitted);
  ASSERT_TRUE(Admitted);
  bool Accept = true;
  Handlers.AuthKeyboardResponse({"bob", "secret-bob"}, Accept);
  EXPECT_FALSE(Accept);
  EXPECT_FALSE(Session.UserAuthenticated());
  EXPECT_EQ(Failures(), 3);
  EXPECT_TRUE(Scripts.empty());
}

// When a failure cannot be stored, the attempt's connection ends and the address stays out, so
// that a database refusing writes lets no guesses through.
TEST_F(AuthHandlersTest, AFailureThatCannotBeRecordedKeepsTheAddressOut) {
  Context.TarpitDelay = 10;
  Database.DBObj.Execute("CREATE TRIGGER refused BEFORE INSERT ON PRETARPIT BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_EQ(TryPassword("bob", "wrong"), std::make_pair(true, false));
  ASSERT_TRUE(Disconnected);
  EXPECT_TRUE(Log.Holds("{303} IP [127.0.0.1]: a failed authentication could not be recorded: connection dropped"));
  EXPECT_TRUE(Tarpit.Blocked("127.0.0.1"));

  // The right password on the next connection is not even checked.
  TAuthHandlers Next(Context);
  bool Admitted = false, Accept = true;
  Next.AuthAttempt("bob", Pwd, Admitted);
  ASSERT_TRUE(Admitted);
  Next.AuthPassword("bob", "secret-bob", Accept);
  EXPECT_FALSE(Accept);
  EXPECT_FALSE(Session.UserAuthenticated());
  EXPECT_TRUE(Log.Holds("{303} IP [127.0.0.1] is tarpitted: connection dropped"));
}

TEST_F(AuthHandlersTest, AScriptMayRefuseACorrectPassword) {
  ScriptRefuses = true;
  EXPECT_EQ(TryPassword("bob", "secret-bob"), std::make_pair(true, false));
  EXPECT_TRUE(Log.Holds("{320} bob has failed authenticating via Password"));
  EXPECT_FALSE(Session.UserAuthenticated());
}

TEST_F(AuthHandlersTest, KeyboardInteractiveAsksForNameAndPassword) {
  std::string Name = "x", Instruction;
  std::vector<std::string> Requests;
  std::vector<bool> Echoes;
  bool Admitted = false;
  Handlers.AuthAttempt("bob", Kbd, Admitted);
  ASSERT_TRUE(Admitted);
  Handlers.AuthKeyboard("bob", Name, Instruction, Requests, Echoes);
  EXPECT_EQ(Name, "");
  EXPECT_EQ(Instruction, "Please enter your username and password");
  EXPECT_EQ(Requests, (std::vector<std::string>{"Username: ", "Password: "}));
  EXPECT_EQ(Echoes, (std::vector<bool>{true, false}));

  bool Accept = true;
  Handlers.AuthKeyboardResponse({"bob"}, Accept);
  EXPECT_FALSE(Accept);
  EXPECT_TRUE(Log.Holds("{320} bob has failed authenticating via Keyboard"));
  // Answers naming another account than the admitted one prove nothing.
  AddAccount("eve", Pwd | Kbd, false, "");
  Handlers.AuthKeyboardResponse({"eve", "secret-eve"}, Accept);
  EXPECT_FALSE(Accept);
  Handlers.AuthKeyboardResponse({"bob", "secret-bob"}, Accept);
  EXPECT_TRUE(Accept);
  EXPECT_TRUE(Log.Holds("{125} bob has successfully authenticated via Keyboard"));
}

TEST_F(AuthHandlersTest, AnAllMethodsAccountPassesEachMethodOnce) {
  AddAccount("carol", Pwd | Kbd, true, "");
  ssh::TSSHServer Engine;
  Engine.SetAuthenticationTypes(Pki | Pwd | Kbd);
  EXPECT_EQ(TryPassword("carol", "secret-carol"), std::make_pair(true, true));
  bool Needed = false;
  Handlers.AuthFurtherNeeded(Engine, Pwd, Needed);
  EXPECT_TRUE(Needed);
  EXPECT_EQ(Engine.AuthenticationTypes(), Pki | Kbd);

  bool Admitted = false;
  Handlers.AuthAttempt("carol", Kbd, Admitted);
  ASSERT_TRUE(Admitted);
  bool Accept = false;
  Handlers.AuthKeyboardResponse({"carol", "secret-carol"}, Accept);
  ASSERT_TRUE(Accept);
  // A method counts only when the engine, too, has it as passed.
  Handlers.AuthFurtherNeeded(Engine, Kbd, Needed);
  EXPECT_TRUE(Needed);
  Handlers.AuthFurtherNeeded(Engine, Pwd | Kbd, Needed);
  EXPECT_FALSE(Needed);
  // An account without the flag never needs more.
  EXPECT_EQ(TryPassword("bob", "secret-bob"), std::make_pair(true, true));
  Handlers.AuthFurtherNeeded(Engine, Pwd, Needed);
  EXPECT_FALSE(Needed);
}

// A public key counts only once its signature verified: a query is answered from the account's
// stored keys alone, a rejected signature is a failure, and only a verified one goes on to the
// verdict (line 125, the scripts, the authenticated session).
TEST_F(AuthHandlersTest, PublicKeysCountOnlyWithAVerifiedSignature) {
  ssh::TSSHKey Mine, Other;
  ASSERT_EQ(Mine.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  ASSERT_EQ(Other.Generate(ssh::SSH_KEY_ALG_RSA, 1024), ssh::SSH_KEY_OK);
  core::TCorvaneUser User;
  User.AssignUsername("kate");
  User.SetAuthTypes(Pki);
  User.SetHomeDir(Home().string());
  auto& Key = User.PubKeys().Add();
  Key.SetKeyName("laptop");
  Key.SetPubKey(core::PublicKeyText(Mine));
  ASSERT_TRUE(Database.UpdateUserInDB(User));

  const auto Failures = [&] {
    return std::count_if(Log.Lines.begin(), Log.Lines.end(), [](const std::string& Line) {
      return Line.ends_with("{320} kate has failed authenticating via PKI");
    });
  };
  const auto Try = [&](ssh::TSSHKey& Offered, ssh::TSSHPublicKeyProof Proof) {
    bool Admitted = false, Accept = false;
    Handlers.AuthAttempt("kate", Pki, Admitted);
    EXPECT_TRUE(Admitted);
    Handlers.AuthPublicKey("kate", Offered, Proof, Accept);
    return Accept;
  };
  EXPECT_TRUE(Try(Mine, ssh::pkpQuery));
  EXPECT_FALSE(Try(Other, ssh::pkpQuery));
  EXPECT_FALSE(Try(Mine, ssh::pkpRejected));
  EXPECT_FALSE(Log.Holds("{125}"));
  EXPECT_TRUE(Scripts.empty());
  EXPECT_FALSE(Session.UserAuthenticated());
  EXPECT_EQ(Failures(), 2);

  EXPECT_FALSE(Try(Other, ssh::pkpVerified));  // a valid signature of a key kate does not hold
  EXPECT_EQ(Failures(), 3);
  EXPECT_TRUE(Try(Mine, ssh::pkpVerified));
  EXPECT_TRUE(Log.Holds("{125} kate has a matching PublicKey [laptop]"));
  EXPECT_TRUE(Log.Holds("{125} kate has successfully authenticated via PKI"));
  EXPECT_EQ(Scripts.size(), 2u);
  EXPECT_EQ(Scripts.back().second, core::htOnAuthPKI);
  EXPECT_TRUE(Session.UserAuthenticated());
}

TEST_F(AuthHandlersTest, AnOSLogonIsRecordedForTheUserItPassed) {
  // "*" defers to the OS password of whatever name the client gives.
  core::TCorvaneUser Any;
  Any.AssignUsername("*");
  Any.SetAuthTypes(Pwd | Kbd);
  Any.SetWinPasswd(true);
  Any.SetHomeDir(Home().string());
  ASSERT_TRUE(Database.UpdateUserInDB(Any));
  OS.Passwords = {{"alice", "os-alice"}, {"dave", "os-dave"}};

  EXPECT_EQ(TryPassword("alice", "wrong"), std::make_pair(true, false));
  EXPECT_EQ(Handlers.OSLogin(), "");
  EXPECT_EQ(TryPassword("alice", "os-alice"), std::make_pair(true, true));
  EXPECT_EQ(Handlers.OSLogin(), "alice");
  // A database password vouches for no OS account, and another user name starts over.
  EXPECT_EQ(TryPassword("bob", "secret-bob"), std::make_pair(true, true));
  EXPECT_EQ(Handlers.OSLogin(), "");

  bool Admitted = false, Accept = false;
  Handlers.AuthAttempt("dave", Kbd, Admitted);
  ASSERT_TRUE(Admitted);
  Handlers.AuthKeyboardResponse({"dave", "os-dave"}, Accept);
  EXPECT_TRUE(Accept);
  EXPECT_EQ(Handlers.OSLogin(), "dave");
}

TEST_F(AuthHandlersTest, TheAccountsOwnAddressListIsChecked) {
  const std::pair<std::string, bool> Cases[] = {
      {"", true},
      {"127.0.0.1", true},
      {"10.0.0.1, 127.0.0.0/255.0.0.0", true},
      {"10.0.0.1", false},
      {"10.0.0.0/255.0.0.0\n192.168.1.1", false},
  };
  for (const auto& [List, Allowed] : Cases) {
    const std::string Name = "u" + std::to_string(&List - &Cases[0].first);
    AddAccount(Name, Pwd, false, List);
    EXPECT_EQ(TryPassword(Name, "secret-" + Name).second, Allowed) << List;
    EXPECT_EQ(Log.Holds("{321} " + Name + " is not allowed to authenticate from [127.0.0.1]"), !Allowed) << List;
  }
}

TEST_F(AuthHandlersTest, TooManyFailuresEndTheConnection) {
  for (int I = 0; I < 10; ++I) Handlers.AuthFailed(ssh::SSH_AUTH_TYPE_NONE);
  EXPECT_FALSE(Disconnected);
  for (int I = 1; I < Context.MaxFailures; ++I) Handlers.AuthFailed(Pwd);
  EXPECT_FALSE(Disconnected);
  Handlers.AuthFailed(Pki);
  ASSERT_TRUE(Disconnected);
  EXPECT_EQ(Disconnected->first, SSH_DISCONNECT_NO_MORE_AUTH_METHODS_AVAILABLE);
}

TEST_F(AuthHandlersTest, TheFailureThatTarpitsTheAddressEndsTheConnection) {
  Context.ErrThreshold = 2;
  Context.AHDelay = 0.01;
  EXPECT_EQ(TryPassword("bob", "wrong"), std::make_pair(true, false));
  EXPECT_TRUE(Log.Holds("{110} enforcing anti-hammering delay [0.01 secs]"));
  EXPECT_FALSE(Disconnected);
  EXPECT_EQ(TryPassword("bob", "wrong"), std::make_pair(true, false));
  ASSERT_TRUE(Disconnected);
  EXPECT_TRUE(Log.Holds("{303} IP [127.0.0.1] is tarpitted: connection dropped"));
  EXPECT_TRUE(Database.IsTarpitted("127.0.0.1"));
}

TEST(AuthTypeName, NamesTheMethods) {
  EXPECT_STREQ(AuthTypeName(1), "Rhosts");
  EXPECT_STREQ(AuthTypeName(2), "PublicKey");
  EXPECT_STREQ(AuthTypeName(4), "Password");
  EXPECT_STREQ(AuthTypeName(8), "Hostbased");
  EXPECT_STREQ(AuthTypeName(16), "Keyboard-interactive");
  EXPECT_STREQ(AuthTypeName(0), "unknown");
}

}  // namespace
}  // namespace corvane::server::test
