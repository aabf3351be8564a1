/*
 * Resolves a client's user name to one OS account name and asks TOSAccounts about it, for group
 * membership or for a password logon. A group check goes from Contains through AccountGroup, which
 * extracts the wanted group, to Lookup, which fetches the user's groups once and keeps them
 * lower-cased. Both sides are lower-cased before the comparison, so plain equality is enough.
 * LogonName builds the account name on both paths, so they address the same account for the same
 * user and domain.
 */
#include "core/WinGroups.h"

#include <algorithm>
#include <utility>

#include "core/CoreLog.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace corvane::core {

namespace {

constexpr uint32_t GroupListCode = 131;

std::string LogonName(const std::string& User, const std::string& Domain) {
  return Domain.empty() ? User : User + "@" + Domain;
}

}  // namespace

void SplitDomainUser(const std::string& Name, std::string& User, std::string& Domain) {
  User = Name;
  Domain.clear();
  // The shortest name with both parts filled has five characters, as in \\a\b. For \\CORP\ann the
  // search from index 2 finds the separator at 6, giving CORP and ann.
  if (Name.size() <= 4 || !Name.starts_with("\\\\")) return;
  const size_t Separator = Name.find('\\', 2);
  if (Separator == std::string::npos) return;
  Domain = Name.substr(2, Separator - 2);
  User = Name.substr(Separator + 1);
}

void SplitUserAtDomain(const std::string& Name, std::string& User, std::string& Domain) {
  User = Name;
  Domain.clear();
  if (Name.size() <= 2) return;
  const size_t At = Name.find('@');
  if (At == std::string::npos) return;
  User = Name.substr(0, At);
  Domain = Name.substr(At + 1);
}

std::string OSAccountName(const std::string& uname) {
  std::string User, Domain;
  SplitDomainUser(uname, User, Domain);
  return LogonName(User, Domain);
}

std::optional<std::string> AccountGroup(std::string_view AccountName) {
  const size_t Open = AccountName.find('[');
  const size_t Close = AccountName.find(']');
  // In *[Admins] the brackets stand at 1 and 8, so six characters from index 2 are taken, giving
  // admins.
  if (Open == std::string_view::npos || Close == std::string_view::npos || Close < Open) return std::nullopt;
  return platform::LowerCaseASCII(AccountName.substr(Open + 1, Close - Open - 1));
}

TUserGroups::TUserGroups(std::string uname, TOSAccounts& Accounts) : Funame(std::move(uname)), FAccounts(Accounts) {}

bool TUserGroups::Contains(std::string_view AccountName) {
  const std::optional<std::string> Group = AccountGroup(AccountName);
  if (!Group) return false;
  const std::vector<std::string>& Groups = Lookup();
  return std::find(Groups.begin(), Groups.end(), *Group) != Groups.end();
}

const std::vector<std::string>& TUserGroups::Lookup() {
  if (FLookedUp) return FGroups;
  // Set before the call, so a failed lookup is remembered too: later calls get the empty list and
  // the system is not asked again.
  FLookedUp = true;
  const std::optional<std::vector<std::string>> Found = FAccounts.Groups(OSAccountName(Funame));
  if (!Found) return FGroups;

  platform::TStringList Names;
  for (const std::string& Name : *Found) {
    FGroups.push_back(platform::LowerCaseASCII(Name));
    Names.Add(FGroups.back());
  }
  // Both forms split, as an administrator reads a Windows-style name.
  std::string User, Domain;
  SplitDomainUser(Funame, User, Domain);
  // The copy is needed because SplitUserAtDomain writes User before its last read of Name. With
  // both bound to ann@x, User would shrink to ann and the substr at 4 would throw.
  if (User.find('@') != std::string::npos) SplitUserAtDomain(std::string(User), User, Domain);
  CoreLog(2, GroupListCode, "user " + User + "/" + Domain + " belongs to group(s): " + Names.CommaText());
  return FGroups;
}

bool IsUserInGroup(const std::string& uname, const std::string& AccountName, TOSAccounts& Accounts) {
  return TUserGroups(uname, Accounts).Contains(AccountName);
}

bool WindowsPasswordValid(const std::string& user, const std::string& domain, const std::string& password,
                          TOSAccounts& Accounts) {
  return !password.empty() && Accounts.Logon(LogonName(user, domain), password);
}

}  // namespace corvane::core
