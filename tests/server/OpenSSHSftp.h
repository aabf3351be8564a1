// The OpenSSH sftp client run against the service on 127.0.0.1 as an administrator's user would:
// the SHA-1 key exchange and RSA host key the service offers, the password from an askpass
// program, no keys but those the caller names, the host key learnt on the first connection and
// insisted on later, commands from standard input and a 20 s limit.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {

struct TSftpClient {
  // The client's home: its known_hosts and askpass program live there.
  std::string Folder;
  std::string User;
  // Given to the client by the askpass program; it must hold no single quote.
  std::string Password;
};

// Options come before the destination; Commands are fed to standard input (sftp ends at their
// end, so "" only logs in).
inline corvane::test::TChildResult RunOpenSSHSftp(int32_t Port, const TSftpClient& Client,
                                                  const std::vector<std::string>& Options,
                                                  const std::string& Commands = "") {
  const std::string KnownHosts = Client.Folder + "/known_hosts";
  const bool Learnt = std::filesystem::exists(KnownHosts);
  const std::string AskPass = Client.Folder + "/askpass";
  ssh::test::WriteFile(AskPass, "#!/bin/sh\nprintf '%s\\n' '" + Client.Password + "'\n");
  ::chmod(AskPass.c_str(), 0700);
  std::vector<std::string> Args = {"-v", "-F", "/dev/null", "-P", std::to_string(Port),
                                   "-o", "KexAlgorithms=+diffie-hellman-group14-sha1",
                                   "-o", "HostKeyAlgorithms=+ssh-rsa",
                                   "-o", "PubkeyAcceptedAlgorithms=+ssh-rsa",
                                   "-o", Learnt ? "StrictHostKeyChecking=yes" : "StrictHostKeyChecking=accept-new",
                                   "-o", "UserKnownHostsFile=" + KnownHosts,
                                   "-o", "IdentitiesOnly=yes", "-o", "ConnectTimeout=10",
                                   "-o", "NumberOfPasswordPrompts=1"};
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.push_back(Client.User + "@127.0.0.1");
  return corvane::test::RunChild("/usr/bin/sftp", Args,
                                 {.Environment = {{"HOME", Client.Folder},
                                                  {"SSH_ASKPASS", AskPass},
                                                  {"SSH_ASKPASS_REQUIRE", "force"},
                                                  {"DISPLAY", std::nullopt}},
                                  .Input = Commands,
                                  .Limit = std::chrono::seconds(20)});
}

// The verbose line that tells a login succeeded, with the method's name ("password", "publickey").
inline std::string AuthenticatedLine(int32_t Port, const std::string& Method) {
  return "Authenticated to 127.0.0.1 ([127.0.0.1]:" + std::to_string(Port) + ") using \"" + Method + "\"";
}

}  // namespace corvane::server::test
