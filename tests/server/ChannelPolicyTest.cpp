// The session's channel and forwarding policy: flags, allow-lists, scripts, privileged ports,
// and the one log line of each refusal.
#include "server/ChannelPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/SSHSession.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server {
namespace {

// Drives a channel policy through a fixture that stands in for its surroundings: the session
// record, the script hook and the log. Each table row builds a fresh fixture, sends one request
// through a common dispatcher, then compares the returned verdict with the events and log lines
// the callbacks recorded. Two smaller tests pin down what scripts see before they decide and what
// an unreadable allow-list does. The last test reads rights back from a database instead of
// building them by hand.
struct TLogged {
  uint32_t Code;
  std::string Text;
};

// A policy over a session record whose scripts, when given, force their verdict.
struct TPolicyFixture {
  // The callbacks capture this, so a fixture must stay where it was built: a copy or a moved one
  // would still record into the old object.
  explicit TPolicyFixture(TAccountRights Rights, std::optional<bool> ScriptVerdict = std::nullopt)
      : Policy(
            Session, std::move(Rights), "bob",
            [this, ScriptVerdict](core::TEventHandlerType Event) {
              Events.push_back(Event);
              // Read before the override below, so this holds the policy's own verdict and not the
              // one the script forces.
              SeenVerdict = Session.AllowNextOperation();
              // Tests whether a verdict was given, not its value: false still forces a refusal,
              // while nullopt leaves the policy's verdict standing.
              if (ScriptVerdict) Session.SetAllowNextOperation(*ScriptVerdict);
            },
            [this](uint32_t Code, const std::string& Text) { Lines.push_back({Code, Text}); }) {}

  core::TSSHSession Session;
  std::vector<core::TEventHandlerType> Events;
  std::optional<bool> SeenVerdict;
  std::vector<TLogged> Lines;
  // Declared last because members are built in order: the session and the vectors its callbacks
  // fill exist before the policy does, and outlive it.
  TChannelPolicy Policy;
};

// An omitted list stays empty, which the table treats as no restriction on targets.
// AllowedFwdUnreadable keeps its default.
TAccountRights Rights(bool Shell, bool SFTP, bool Fwd, std::vector<std::string> AllowedFwd = {}) {
  TAccountRights Result;
  Result.AllowShell = Shell;
  Result.AllowSFTP = SFTP;
  Result.AllowFwd = Fwd;
  Result.AllowedFwd = std::move(AllowedFwd);
  return Result;
}

enum TRequest { rqShell, rqExec, rqSubsystem, rqDirect, rqRemote };

// Shell and exec requests ignore Target and Port, so their rows pass an empty string and 0.
bool Ask(TChannelPolicy& Policy, TRequest Request, const std::string& Target, uint32_t Port) {
  switch (Request) {
    case rqShell: return Policy.AllowShell();
    case rqExec: return Policy.AllowCommand();
    case rqSubsystem: return Policy.AllowSubsystem(Target);
    case rqDirect: return Policy.AllowClientForwarding(Target, Port);
    case rqRemote: return Policy.AllowServerForwarding(Target, Port);
  }
  // Reached only by a value outside the five enumerators.
  return false;
}

TEST(ChannelPolicy, EachRequestFollowsFlagAllowListScriptsAndLogsOneLinePerRefusal) {
  const std::vector<std::string> TenNet = {"10.0.0.0/255.0.0.0"};
  struct TCase {
    const char* Name;
    TAccountRights Rights;
    std::optional<bool> Script;
    TRequest Request;
    std::string Target;
    uint32_t Port;
    bool Allowed;
    uint32_t Code;  // of the refusal line
    // Expected for refused requests too: the script runs even when the flag or list has already
    // said no.
    core::TEventHandlerType Event;
  };
  // A script may overturn the flag and the allow-list, but not an unknown subsystem name or a
  // privileged remote port: 80 stays refused although the script allows it. Port 1023 is refused,
  // 8022 passes, and so does 0. A host name never matches an address entry here, so "localhost"
  // fails against the 10.x list. The subsystem name is matched without regard to case.
  const std::vector<TCase> Cases = {
      {"shell allowed", Rights(true, false, false), {}, rqShell, "", 0, true, 0, core::htBeforeOpenShell},
      {"shell flag off", Rights(false, true, true), {}, rqShell, "", 0, false, 350, core::htBeforeOpenShell},
      {"shell flag off, script allows", Rights(false, false, false), true, rqShell, "", 0, true, 0, core::htBeforeOpenShell},
      {"shell flag on, script refuses", Rights(true, true, true), false, rqShell, "", 0, false, 350, core::htBeforeOpenShell},
      {"exec allowed", Rights(true, false, false), {}, rqExec, "", 0, true, 0, core::htBeforeOpenCmd},
      {"exec flag off", Rights(false, true, true), {}, rqExec, "", 0, false, 351, core::htBeforeOpenCmd},
      {"sftp allowed", Rights(false, true, false), {}, rqSubsystem, "SFTP", 0, true, 0, core::htBeforeOpenSFTP},
      {"sftp flag off", Rights(true, false, true), {}, rqSubsystem, "sftp", 0, false, 355, core::htBeforeOpenSFTP},
      {"other subsystem, script allows", Rights(true, true, true), true, rqSubsystem, "shellx", 0, false, 355, core::htBeforeOpenSFTP},
      {"-L no list", Rights(false, false, true), {}, rqDirect, "localhost", 22, true, 0, core::htBeforeOpenClientFwd},
      {"-L flag off", Rights(true, true, false), {}, rqDirect, "127.0.0.1", 22, false, 351, core::htBeforeOpenClientFwd},
      {"-L inside list", Rights(false, false, true, TenNet), {}, rqDirect, "10.1.2.3", 80, true, 0, core::htBeforeOpenClientFwd},
      {"-L outside list", Rights(false, false, true, TenNet), {}, rqDirect, "192.168.1.1", 80, false, 351, core::htBeforeOpenClientFwd},
      {"-L host name vs list", Rights(false, false, true, TenNet), {}, rqDirect, "localhost", 80, false, 351, core::htBeforeOpenClientFwd},
      {"-L outside list, script allows", Rights(false, false, true, TenNet), true, rqDirect, "192.168.1.1", 80, true, 0, core::htBeforeOpenClientFwd},
      {"-R allowed", Rights(false, false, true), {}, rqRemote, "127.0.0.1", 8022, true, 0, core::htBeforeOpenServerFwd},
      {"-R port 0", Rights(false, false, true), {}, rqRemote, "127.0.0.1", 0, true, 0, core::htBeforeOpenServerFwd},
      {"-R flag off", Rights(true, true, false), {}, rqRemote, "127.0.0.1", 8022, false, 354, core::htBeforeOpenServerFwd},
      {"-R outside list", Rights(false, false, true, {"127.0.0.1"}), {}, rqRemote, "0.0.0.0", 8022, false, 354, core::htBeforeOpenServerFwd},
      {"-R inside list", Rights(false, false, true, {"127.0.0.1"}), {}, rqRemote, "127.0.0.1", 8022, true, 0, core::htBeforeOpenServerFwd},
      {"-R privileged port", Rights(false, false, true), {}, rqRemote, "127.0.0.1", 1023, false, 354, core::htBeforeOpenServerFwd},
      {"-R privileged port, script allows", Rights(false, false, true), true, rqRemote, "127.0.0.1", 80, false, 354, core::htBeforeOpenServerFwd},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPolicyFixture Fixture(Case.Rights, Case.Script);
    EXPECT_EQ(Ask(Fixture.Policy, Case.Request, Case.Target, Case.Port), Case.Allowed);
    // Exactly one event per request. The assertion also guards the index below, and its failure
    // ends the whole test, skipping later rows.
    ASSERT_EQ(Fixture.Events.size(), 1u);
    EXPECT_EQ(Fixture.Events[0], Case.Event);
    if (Case.Allowed) {
      EXPECT_TRUE(Fixture.Lines.empty());
    } else {
      ASSERT_EQ(Fixture.Lines.size(), 1u);
      EXPECT_EQ(Fixture.Lines[0].Code, Case.Code);
      // rfind from position 0 is a starts-with check: the line must open with the user name given
      // to the policy.
      EXPECT_EQ(Fixture.Lines[0].Text.rfind("bob ", 0), 0u) << Fixture.Lines[0].Text;
    }
  }
}

TEST(ChannelPolicy, ScriptsSeeTheVerdictOfFlagAndAllowList) {
  TPolicyFixture Inside(Rights(false, false, true, {"10.0.0.0/255.0.0.0"}));
  Inside.Policy.AllowClientForwarding("10.9.9.9", 1);
  // An unset optional equals neither true nor false, so this also fails if the script never ran.
  EXPECT_EQ(Inside.SeenVerdict, true);
  TPolicyFixture Outside(Rights(false, false, true, {"10.0.0.0/255.0.0.0"}));
  Outside.Policy.AllowClientForwarding("11.0.0.1", 1);
  EXPECT_EQ(Outside.SeenVerdict, false);
}

TEST(ChannelPolicy, AnUnreadableAllowListRefusesForwarding) {
  TAccountRights Unreadable = Rights(true, true, true);
  // The list itself is empty, which alone would permit every target; this flag must turn that into
  // a refusal.
  Unreadable.AllowedFwdUnreadable = true;
  TPolicyFixture Fixture(Unreadable);
  EXPECT_FALSE(Fixture.Policy.AllowClientForwarding("127.0.0.1", 22));
  // 2222 lies above the privileged range, so the refusal can only come from the unreadable list.
  EXPECT_FALSE(Fixture.Policy.AllowServerForwarding("127.0.0.1", 2222));
  EXPECT_TRUE(Fixture.Policy.AllowShell());
}

class AccountRightsTest : public test::TAccountTest {};

TEST_F(AccountRightsTest, ReadsFlagsAndJoinsTheAccountsAllowListWithTheServerWideOne) {
  core::TCorvaneUser User;
  User.AssignUsername("carol");
  User.SetAllowSSH(false);
  User.SetAllowSFTP(true);
  User.SetAllowForward(true);
  // One entry per line; the newline separates a masked range from a single address.
  User.SetAllowedFwd("10.0.0.0/255.0.0.0\n192.168.1.5");
  ASSERT_TRUE(Database.UpdateUserInDB(User));
  Database.DBObj.Prepare("INSERT INTO [MAINCFG] (CCONFID, TXALLOWEDFWD) VALUES (?,?)")
      .Bind(core::GlobalID, "127.0.0.1")
      .Execute();

  const TAccountRights Read = ReadAccountRights(Database, User.UserID());
  EXPECT_FALSE(Read.AllowShell);
  EXPECT_TRUE(Read.AllowSFTP);
  EXPECT_TRUE(Read.AllowFwd);
  EXPECT_FALSE(Read.AllowedFwdUnreadable);
  // Vector equality checks order as well: the account's entries come first, then the server-wide
  // one.
  EXPECT_EQ(Read.AllowedFwd, (std::vector<std::string>{"10.0.0.0/255.0.0.0", "192.168.1.5", "127.0.0.1"}));
  // This address is only in the server-wide row, so the match proves the joined list is used.
  EXPECT_TRUE(ForwardTargetAllowed(Read.AllowedFwd, "127.0.0.1"));
  EXPECT_FALSE(ForwardTargetAllowed(Read.AllowedFwd, "192.168.1.6"));
}

}  // namespace
}  // namespace corvane::server
