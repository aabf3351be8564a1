/*
 * Checks how login names are taken apart, how a group entry is read, and how group membership and
 * passwords are put to the operating system. A TFakeOSAccounts object plays that system: Members
 * and Passwords hold its answers, GroupQueries and Logons record the account names asked for. The
 * tests can so check the result and also which account was asked. The name forms tested first
 * explain the later ones, where \\CORP\alice and alice@CORP both end up as the account alice@CORP.
 */
#include <gtest/gtest.h>

#include "core/WinGroups.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeOSAccounts.h"

namespace corvane::core {
namespace {

TEST(WinGroups, UserNameForms) {
  struct TCase {
    std::string Name;
    std::string User, Domain;      // SplitDomainUser
    std::string AtUser, AtDomain;  // SplitUserAtDomain
    std::string Account;           // OSAccountName
  };
  // Where both forms fit, the account name follows the backslash split: \\C\a@b gives user a@b and
  // domain C, joined again to a@b@C.
  const TCase Cases[] = {
      {R"(\\CORP\alice)", "alice", "CORP", R"(\\CORP\alice)", "", "alice@CORP"},
      {"alice@corp.example", "alice@corp.example", "", "alice", "corp.example", "alice@corp.example"},
      {R"(\alice)", R"(\alice)", "", R"(\alice)", "", R"(\alice)"},
      {R"(\\CORP)", R"(\\CORP)", "", R"(\\CORP)", "", R"(\\CORP)"},  // no further backslash
      {R"(\\CD\)", "", "CD", R"(\\CD\)", "", "@CD"},
      {R"(\\\a)", R"(\\\a)", "", R"(\\\a)", "", R"(\\\a)"},  // 4 characters: never split
      {R"(\\C\a@b)", "a@b", "C", R"(\\C\a)", "b", "a@b@C"},
      {"a@b", "a@b", "", "a", "b", "a@b"},
      {"@b", "@b", "", "@b", "", "@b"},  // 2 characters: never split
      {"ab@", "ab@", "", "ab", "", "ab@"},
      {"bob", "bob", "", "bob", "", "bob"},
      {"", "", "", "", "", ""},
  };
  for (const TCase& C : Cases) {
    // No row expects "x", so an output left untouched shows up. The second split gets the first
    // one's results and must overwrite them too, as in row one, where CORP has to become empty.
    std::string User = "x", Domain = "x";
    SplitDomainUser(C.Name, User, Domain);
    EXPECT_EQ(User, C.User) << C.Name;
    EXPECT_EQ(Domain, C.Domain) << C.Name;
    SplitUserAtDomain(C.Name, User, Domain);
    EXPECT_EQ(User, C.AtUser) << C.Name;
    EXPECT_EQ(Domain, C.AtDomain) << C.Name;
    EXPECT_EQ(OSAccountName(C.Name), C.Account) << C.Name;
  }
}

TEST(WinGroups, AccountGroup) {
  EXPECT_EQ(AccountGroup("*[Domain Users]"), "domain users");
  // The name ends at the first closing bracket.
  EXPECT_EQ(AccountGroup("*[a]b]"), "a");
  // An empty name is still a name, distinct from the nullopt of the malformed entries below.
  EXPECT_EQ(AccountGroup("*[]"), "");
  for (const char* NoGroup : {"*]staff[", "*[staff", "*staff]", "*", ""}) {
    EXPECT_EQ(AccountGroup(NoGroup), std::nullopt) << NoGroup;
  }
}

TEST(WinGroups, MembershipAsksForTheOneAccountOnce) {
  TCapturedLog Log;
  TFakeOSAccounts OS;
  OS.Members["alice"] = {"Staff", "domain users"};
  OS.Members["alice@CORP"] = {"corp-admins"};

  TUserGroups Alice("alice", OS);
  EXPECT_FALSE(Alice.Contains("*[staff"));  // no group named: nothing asked
  EXPECT_TRUE(OS.GroupQueries.empty());
  EXPECT_TRUE(Alice.Contains("*[staff]"));
  EXPECT_TRUE(Alice.Contains("*[STAFF]"));
  EXPECT_TRUE(Alice.Contains("*[Domain Users]"));
  EXPECT_FALSE(Alice.Contains("*[corp-admins]"));
  // Four questions with a well-formed group led to one query, so the answer is kept in the object.
  EXPECT_EQ(OS.GroupQueries, std::vector<std::string>{"alice"});
  EXPECT_TRUE(Log.Holds("{131} user alice/ belongs to group(s): staff,\"domain users\""));

  // A domain written by the client names another account; it never reaches the local one.
  EXPECT_TRUE(IsUserInGroup(R"(\\CORP\alice)", "*[corp-admins]", OS));
  // The local alice is in staff, so this would be true if the domain were dropped.
  EXPECT_FALSE(IsUserInGroup(R"(\\CORP\alice)", "*[staff]", OS));
  EXPECT_TRUE(IsUserInGroup("alice@CORP", "*[Corp-Admins]", OS));
  EXPECT_TRUE(Log.Holds("{131} user alice/CORP belongs to group(s): corp-admins"));
  EXPECT_FALSE(IsUserInGroup("carol", "*[staff]", OS));  // unknown account
  EXPECT_EQ(OS.GroupQueries.back(), "carol");
}

TEST(WinGroups, WindowsPasswordValid) {
  TFakeOSAccounts OS;
  OS.Passwords["alice@CORP"] = "corp-pw";
  OS.Passwords["alice"] = "local-pw";
  EXPECT_TRUE(WindowsPasswordValid("alice", "CORP", "corp-pw", OS));
  EXPECT_FALSE(WindowsPasswordValid("alice", "CORP", "local-pw", OS));
  EXPECT_TRUE(WindowsPasswordValid("alice", "", "local-pw", OS));
  // The failed attempt is followed by no second try with the bare name.
  EXPECT_EQ(OS.Logons, (std::vector<std::string>{"alice@CORP", "alice@CORP", "alice"}));

  OS.Passwords["nopw"] = "";
  EXPECT_FALSE(WindowsPasswordValid("nopw", "", "", OS));  // a blank password is never tried
  // The stored password is blank as well, so a mismatch can't explain the refusal; the unchanged
  // count shows that no logon was asked for.
  EXPECT_EQ(OS.Logons.size(), 3u);
}

}  // namespace
}  // namespace corvane::core
