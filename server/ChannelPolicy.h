// The session's verdict on each channel and forwarding request of an authenticated user: the
// account's service flag, narrowed by the forwarding allow-list where one applies, then the
// event scripts, which see that verdict and may change it either way. Every refusal leaves one
// log line naming the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/EventTable.h"

namespace corvane::core {
class TCVDBObj;
class TSSHSession;
}  // namespace corvane::core

namespace corvane::server {

// Remote forwardings never listen below this port: the service may run as root, its users do not.
inline constexpr uint32_t FirstUnprivilegedPort = 1024;

struct TAccountRights {
  bool AllowShell = false;  // shells and commands
  bool AllowSFTP = false;
  bool AllowFwd = false;  // both forwarding directions
  // The account's forwarding allow-list followed by the server-wide one; empty: not narrowed.
  std::vector<std::string> AllowedFwd;
  // The allow-list could not be read: forwarding is refused rather than left unnarrowed.
  bool AllowedFwdUnreadable = false;
};

// The rights of the account UserID as the database holds them now.
TAccountRights ReadAccountRights(core::TCVDBObj& DBO, const std::string& UserID);

// Whether Address passes the allow-list: some entry (a dotted address, optionally "/" a dotted
// mask) matches it. An empty list lets every address pass; a host name matches no entry.
bool ForwardTargetAllowed(const std::vector<std::string>& AllowList, const std::string& Address);

class TChannelPolicy {
public:
  // Runs the scripts of Event for the session's user; they read and may change the session's
  // AllowNextOperation.
  using TScriptRunner = std::function<void(core::TEventHandlerType Event)>;
  using TLogLine = std::function<void(uint32_t Code, const std::string& Text)>;

  TChannelPolicy(core::TSSHSession& Session, TAccountRights Rights, std::string LogUsername, TScriptRunner RunScripts,
                 TLogLine Log);

  bool AllowShell();
  bool AllowCommand();
  // Only "sftp" (any case) is ever allowed, whatever the scripts say.
  bool AllowSubsystem(const std::string& Name);
  // "direct-tcpip": the destination host is checked against the allow-list (the port is not).
  bool AllowClientForwarding(const std::string& Host, uint32_t Port);
  // "tcpip-forward": the address to bind is checked against the allow-list; a privileged port
  // is refused whatever the scripts say (port 0, the system's choice, is not privileged).
  bool AllowServerForwarding(const std::string& Address, uint32_t Port);

  const TAccountRights& Rights() const noexcept { return FRights; }

private:
  // Sets the session's verdict, runs the scripts and returns their answer.
  bool Decide(bool Verdict, core::TEventHandlerType Event);
  bool Refuse(uint32_t Code, const std::string& Reason);
  bool ForwardingVerdict(const std::string& Address) const;

  core::TSSHSession& FSession;
  TAccountRights FRights;
  std::string FLogUsername;
  TScriptRunner FRunScripts;
  TLogLine FLog;
};

}  // namespace corvane::server
