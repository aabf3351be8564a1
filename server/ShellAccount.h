// Which system account runs a session's shells and commands. Never root: a user who logged on
// with an OS account runs as that account; a user of the server's own database runs as the
// account that the service's setting names, by default the dedicated "corvane" account where
// the system has one, else "nobody".
#pragma once

#include <string>

namespace corvane::server {

// The service's setting (an environment variable of the service, so the unit file sets it).
inline constexpr char ShellAccountVariable[] = "CORVANE_SHELL_ACCOUNT";
inline constexpr char DedicatedShellAccount[] = "corvane";
inline constexpr char FallbackShellAccount[] = "nobody";

// The setting's value: the variable when set and not empty, else the dedicated account where
// it exists, else the fallback.
std::string ShellAccountSetting();

// The account for a session's shells and commands. OSAccount: the OS account whose password
// the system checked at the user's logon; empty for a database user, who gets Setting. Only a
// service running as root (ServiceIsRoot) can take on the OS account; elsewhere the OS user
// gets Setting too. The shell handler refuses root itself (ssh::ResolveShellAccount), so a
// root name here never starts a process.
std::string ShellAccountName(const std::string& OSAccount, const std::string& Setting, bool ServiceIsRoot);

}  // namespace corvane::server
