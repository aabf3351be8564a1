// Accounts made with the real programs on the data folder in $CORVANE_DATA_DIR, as the quick
// start makes them: CorvCLI sets the administrator's password and adds "bob" (password and key
// logins, SFTP with every file and folder right, commands, forwarding), ssh-keygen makes bob's
// RSA key, CorvCLI imports it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace corvane::server::test {

inline constexpr char QuickStartAdminPassword[] = "admin-pass";

// CorvCLI as the administrator, once its password is set.
inline corvane::test::TChildResult RunCLIAsAdmin(std::vector<std::string> Args) {
  Args.insert(Args.begin(), {"-a", "admin", "-p", QuickStartAdminPassword});
  return corvane::test::RunChild(CORVANE_CLI_PROGRAM, std::move(Args), {.Environment = {}, .Input = "", .Limit = std::chrono::seconds(20)});
}

// Gives the administrator of a first start (who has none) the quick start's password.
inline corvane::test::TChildResult SetAdminPassword() {
  return corvane::test::RunChild(
      CORVANE_CLI_PROGRAM,
      {"-a", "admin", "-p", "*", "-c", "edituser", "-username", "admin", "-userpwd", QuickStartAdminPassword},
      {.Environment = {}, .Input = "", .Limit = std::chrono::seconds(20)});
}

// Adds an account that logs in with Password and has SFTP with every file and folder right in
// Home; Extra are further adduser options.
inline corvane::test::TChildResult AddPasswordAccount(const std::string& Name, const std::string& Home,
                                                      const std::string& Password,
                                                      const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> Args = {"-c",         "adduser", "-username",   Name,  "-homedir", Home, "-userpwd",
                                   Password,     "-allowpwd", "-allowsftp", "-fileaccmask", "11111", "-diraccmask",
                                   "1111"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  return RunCLIAsAdmin(std::move(Args));
}

// Adds bob with Password, home folder Home and the key made at KeyFile (its public half at
// KeyFile.pub). The result of the first step that failed, else of the last one.
inline corvane::test::TChildResult AddQuickStartAccount(const std::string& Home, const std::string& KeyFile,
                                                        const std::string& Password) {
  using corvane::test::RunChild;
  corvane::test::TChildResult Run = SetAdminPassword();
  if (Run.ExitCode != 0) return Run;
  Run = AddPasswordAccount("bob", Home, Password, {"-allowpki", "-allowssh", "-allowfwd"});
  if (Run.ExitCode != 0) return Run;
  Run = RunChild("/usr/bin/ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", KeyFile},
                 {.Environment = {}, .Input = "", .Limit = std::chrono::seconds(20)});
  if (Run.ExitCode != 0) return Run;
  return RunCLIAsAdmin({"-c", "importpk", "-username", "bob", "-pkname", "laptop", "-pkkeyfile", KeyFile + ".pub"});
}

}  // namespace corvane::server::test
