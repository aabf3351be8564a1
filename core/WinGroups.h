// The OS side of accounts whose name is a group ("*[" group "]") or whose password the system
// checks: the forms of a client's user name, group membership and the password logon.
//
// A client's user name stands for exactly one OS account (OSAccountName), and the group lookup
// and the logon both ask about that one: a domain that the client writes is part of the name
// the system resolves, never a choice of which directory is asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OSAccounts.h"

namespace corvane::core {

// "\\" domain "\" user (names longer than 4 characters): split at the first "\" after the
// leading pair. Anything else, and such a name without a further "\": the name whole, no
// domain.
void SplitDomainUser(const std::string& Name, std::string& User, std::string& Domain);
// user "@" domain (names longer than 2 characters): split at the first "@". Anything else: the
// name whole, no domain.
void SplitUserAtDomain(const std::string& Name, std::string& User, std::string& Domain);

// The OS account that a client's user name stands for: user "@" domain for the "\\domain\user"
// form, else the name as given.
std::string OSAccountName(const std::string& uname);

// The group that a group account's name names, lower-cased: the text between its first "[" and
// its first "]"; nothing when no "]" follows the "[".
std::optional<std::string> AccountGroup(std::string_view AccountName);

// The groups of one client user name, looked up once, when first needed.
class TUserGroups {
public:
  TUserGroups(std::string uname, TOSAccounts& Accounts);

  // Whether the user belongs to the group that the group account AccountName names, letter
  // case aside. False when the name names no group or the lookup fails.
  bool Contains(std::string_view AccountName);

private:
  const std::vector<std::string>& Lookup();

  std::string Funame;
  TOSAccounts& FAccounts;
  bool FLookedUp = false;
  std::vector<std::string> FGroups;  // lower-cased
};

bool IsUserInGroup(const std::string& uname, const std::string& AccountName, TOSAccounts& Accounts = SystemAccounts());

// Whether password logs on the OS account user "@" domain (user alone when there is no domain).
// An empty password never does: a remote logon with a blank password is refused.
bool WindowsPasswordValid(const std::string& user, const std::string& domain, const std::string& password,
                          TOSAccounts& Accounts = SystemAccounts());

}  // namespace corvane::core
