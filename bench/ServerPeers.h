// The two servers that the server benchmark drives on 127.0.0.1, both from one temporary folder:
// CorvaneSvc on a fresh data folder with the quick start's account, and the system's OpenSSH
// server run as this user with its own configuration, host key, authorized keys and log there (no
// system configuration is read or changed). Both offer the same: an RSA 2048 host key signing
// "ssh-rsa", diffie-hellman-group14-sha1, "ssh-rsa" user keys, aes128-ctr/aes256-ctr with
// hmac-sha2-256/512, commands, and SFTP (OpenSSH's internal-sftp). The OpenSSH clients log in to
// both with one RSA key.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/server/RunningService.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::bench {

// A cipher and MAC pair that the client asks for.
struct TCipherSuite {
  const char* Cipher;
  const char* MAC;
};

inline constexpr TCipherSuite AES128 = {"aes128-ctr", "hmac-sha2-256"};
inline constexpr TCipherSuite AES256 = {"aes256-ctr", "hmac-sha2-512"};

struct TServerPeer {
  int32_t Port = 0;
  // The server's main process: its CPU time and that of the children it reaped count as the
  // server's.
  pid_t Pid = -1;
  std::string User;
  // The folder where the benchmark's SFTP files go, as a path the server's SFTP takes and as one
  // on this machine.
  std::string RemoteFolder;
  std::string LocalFolder;
};

class TServerPeers {
public:
  TServerPeers();
  ~TServerPeers();
  TServerPeers(const TServerPeers&) = delete;
  TServerPeers& operator=(const TServerPeers&) = delete;

  // Nothing when the server did not start (Failure says why).
  const TServerPeer* Ours() const { return FOurs.Port > 0 ? &FOurs : nullptr; }
  const TServerPeer* OpenSSH() const { return FOpenSSH.Port > 0 ? &FOpenSSH : nullptr; }
  // A second OpenSSH server as it ships: the default MaxStartups (10:30:100) and MaxSessions.
  const TServerPeer* OpenSSHDefaults() const { return FOpenSSHDefaults.Port > 0 ? &FOpenSSHDefaults : nullptr; }
  const std::string& Failure() const { return FFailure; }

  // The OpenSSH client's options for Peer (destination excluded): batch mode, the shared key,
  // the common algorithms with Suite, a throw-away known-hosts list. PortOption is "-p" for ssh,
  // "-P" for sftp.
  std::vector<std::string> ClientOptions(const TServerPeer& Peer, const TCipherSuite& Suite,
                                         const char* PortOption) const;
  std::string ClientHome() const { return Temp.File("client"); }
  std::string File(const std::string& Name) const { return Temp.File(Name); }

private:
  void StartOurs();
  // Started in the folder Name, with Limits as the last lines of its configuration.
  TServerPeer StartOpenSSH(const std::string& Name, const std::string& Limits,
                           std::unique_ptr<server::test::TRunningService>& Program);

  ssh::test::TTempDir Temp;
  std::unique_ptr<server::test::TRunningService> FOursProgram;
  std::unique_ptr<server::test::TRunningService> FOpenSSHProgram;
  std::unique_ptr<server::test::TRunningService> FOpenSSHDefaultsProgram;
  TServerPeer FOurs;
  TServerPeer FOpenSSH;
  TServerPeer FOpenSSHDefaults;
  std::string FFailure;
};

// Both servers, started on first use and stopped when the program ends.
TServerPeers& Peers();

// The CPU seconds (user + system) of the server and of the processes it started, those it reaped
// included.
double ServerCPUSeconds(pid_t Pid);

// The proportional set size in KiB of the server and of the processes it started (shared pages
// split among those that share them).
double ServerMemoryKiB(pid_t Pid);

// The descriptors the server and the processes it started hold.
size_t ServerDescriptors(pid_t Pid);

// Waits up to Limit until the server has no child processes left (OpenSSH serves each
// connection in a process of its own).
void WaitForChildrenReaped(pid_t Pid, std::chrono::milliseconds Limit);

}  // namespace corvane::bench
