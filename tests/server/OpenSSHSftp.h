// The OpenSSH clients run against the service on 127.0.0.1 as an administrator's user would:
// the SHA-1 key exchange and RSA host key the service offers, the password from an askpass
// program, no keys but those the caller names, the host key learnt on the first connection and
// insisted on later, commands from standard input and a 20 s limit.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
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

// The options that every OpenSSH client (sftp, ssh, scp) is run with; writes the askpass program.
inline std::vector<std::string> OpenSSHOptions(int32_t Port, const TSftpClient& Client) {
  const std::string KnownHosts = Client.Folder + "/known_hosts";
  const bool Learnt = std::filesystem::exists(KnownHosts);
  const std::string AskPass = Client.Folder + "/askpass";
  ssh::test::WriteFile(AskPass, "#!/bin/sh\nprintf '%s\\n' '" + Client.Password + "'\n");
  ::chmod(AskPass.c_str(), 0700);
  return {"-v", "-F", "/dev/null", "-o", "Port=" + std::to_string(Port),
          "-o", "KexAlgorithms=+diffie-hellman-group14-sha1",
          "-o", "HostKeyAlgorithms=+ssh-rsa",
          "-o", "PubkeyAcceptedAlgorithms=+ssh-rsa",
          "-o", Learnt ? "StrictHostKeyChecking=yes" : "StrictHostKeyChecking=accept-new",
          "-o", "UserKnownHostsFile=" + KnownHosts,
          "-o", "IdentitiesOnly=yes", "-o", "ConnectTimeout=10",
          "-o", "NumberOfPasswordPrompts=1"};
}

// The environment changes that go with OpenSSHOptions.
inline std::map<std::string, std::optional<std::string>> OpenSSHEnvironment(const TSftpClient& Client) {
  return {{"HOME", Client.Folder},
          {"SSH_ASKPASS", Client.Folder + "/askpass"},
          {"SSH_ASKPASS_REQUIRE", "force"},
          {"DISPLAY", std::nullopt}};
}

// Options come before the destination; Commands are fed to standard input (sftp ends at their
// end, so "" only logs in).
inline corvane::test::TChildResult RunOpenSSHSftp(int32_t Port, const TSftpClient& Client,
                                                  const std::vector<std::string>& Options,
                                                  const std::string& Commands = "") {
  std::vector<std::string> Args = OpenSSHOptions(Port, Client);
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.push_back(Client.User + "@127.0.0.1");
  return corvane::test::RunChild("/usr/bin/sftp", Args,
                                 {.Environment = OpenSSHEnvironment(Client),
                                  .Input = Commands,
                                  .Limit = std::chrono::seconds(20)});
}

// The verbose line that tells a login succeeded, with the method's name ("password", "publickey").
inline std::string AuthenticatedLine(int32_t Port, const std::string& Method) {
  return "Authenticated to 127.0.0.1 ([127.0.0.1]:" + std::to_string(Port) + ") using \"" + Method + "\"";
}

}  // namespace corvane::server::test
