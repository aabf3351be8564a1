// The account of a session's shells and commands.
#include "server/ShellAccount.h"

#include <pwd.h>

#include <array>
#include <cstdlib>

namespace corvane::server {

namespace {

bool AccountExists(const char* Name) {
  std::array<char, 16384> Buffer{};
  passwd Entry{};
  passwd* Found = nullptr;
  // An unknown name also returns 0, with Found null, hence both tests. A failed lookup counts as
  // no account.
  return ::getpwnam_r(Name, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr;
}

}  // namespace

std::string ShellAccountSetting() {
  if (const char* Value = std::getenv(ShellAccountVariable); Value != nullptr && *Value != '\0') return Value;
  return AccountExists(DedicatedShellAccount) ? DedicatedShellAccount : FallbackShellAccount;
}

std::string ShellAccountName(const std::string& OSAccount, const std::string& Setting, bool ServiceIsRoot) {
  // An OS account "alice" gives "alice" under a root service, but Setting under any other; an
  // empty account gives Setting in both cases.
  return OSAccount.empty() || !ServiceIsRoot ? Setting : OSAccount;
}

}  // namespace corvane::server
