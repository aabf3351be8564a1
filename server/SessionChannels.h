// The channels and forwardings of one authenticated session. Every request the engine raises
// goes through the channel policy first; an accepted shell or command gets a worker thread whose
// process runs under the session's shell account (never root), a "direct-tcpip" channel a relay
// to its destination (reached before the channel is confirmed, so a client whose destination
// cannot be reached is refused), and a granted remote forwarding a listener bound before the
// answer. The SFTP subsystem is the session's own (TChannelPolicy::AllowSubsystem gives the
// same verdict).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "server/ChannelPolicy.h"
#include "server/ConnectionLimits.h"
#include "server/SSHServerForwardingListeningThread.h"
#include "ssh/SSHServerEvents.h"
#include "ssh/SSHShellView.h"
#include "ssh/SSHTerminalInfo.h"

namespace corvane::ssh {
class TSSHServer;
class TSSHSubsystemThread;
}  // namespace corvane::ssh

namespace corvane::server {

class TSessionChannels {
public:
  // How long reaching a client forwarding's destination may take. The engine waits for it
  // (the client's other channels of this session with it), so it is kept short.
  static constexpr int ForwardConnectTimeoutMs = 10000;

  struct TSettings {
    std::string LogUsername;
    // The account that shells and commands run as (see ShellAccountName).
    std::string ShellAccount;
    // What shells and commands see: the home folder at "/", the virtual folders beside it.
    ssh::TShellView View;
    // Shells and commands the user may run at once over all connections (counted by the log
    // user name).
    int32_t MaxProcesses = TConnectionLimits{}.MaxAccountProcesses;
  };
  // Takes a started channel thread; the session keeps it until it ends.
  using TAddThread = std::function<void(std::unique_ptr<ssh::TSSHSubsystemThread> Thread)>;
  using TLogLine = std::function<void(uint32_t Depth, uint32_t Code, const std::string& Text)>;

  TSessionChannels(ssh::TSSHServer& Engine, TChannelPolicy& Policy, TSettings Settings, TAddThread AddThread,
                   TLogLine Log);
  // Ends the remote forwardings' listeners and their relays. Only on the session thread, once
  // the engine raises no more events.
  ~TSessionChannels();
  TSessionChannels(const TSessionChannels&) = delete;
  TSessionChannels& operator=(const TSessionChannels&) = delete;

  // Assigns the engine's channel and forwarding events.
  void Bind();

  // A forwarding channel opened (the session may then switch its idle time-out off).
  std::function<void()> OnForwardingOpened;
  // A channel opened (the session's state becomes active).
  std::function<void()> OnChannelOpened;

  size_t ServerForwardingCount() const noexcept { return FServerForwardings.size(); }

private:
  // The process quota of the user: takes a slot for the channel's process, or logs the refusal.
  bool TakeProcessSlot(const ssh::TSSHChannel& Channel);
  void StartShell(const ssh::TSSHChannel& Channel, const std::string& Command);
  // Whether shells and commands can be confined to their view; one log line when not.
  bool Confinable(const char* What) const;
  // Connects to a client forwarding's destination; one log line and false when it cannot.
  bool ConnectClientForwarding(const std::string& Host, int32_t Port, std::string& Error);
  void OpenClientForwarding(const ssh::TSSHChannel& Channel, const std::string& Host, int32_t Port);
  void ServerForwardingRequest(const std::string& Address, int32_t Port, bool& Accept, int32_t& RealPort);
  void ServerForwardingCancel(const std::string& Address, int32_t Port);
  void Opened(bool Forwarding) const;
  // A channel thread whose work loop fails leaves a log line.
  void LogFailures(ssh::TSSHSubsystemThread& Thread) const;

  ssh::TSSHServer& FEngine;
  TChannelPolicy& FPolicy;
  TSettings FSettings;
  TAddThread FAddThread;
  TLogLine FLog;
  // The terminal each channel asked for, until its shell starts.
  std::map<const ssh::TSSHTunnelConnection*, ssh::TTerminalInfo> FTerminals;
  // The process slot each accepted shell or command holds until its thread ends.
  std::map<const ssh::TSSHTunnelConnection*, TAccountProcesses::TToken> FProcessSlots;
  // The destination just reached, until its channel opens (the same engine step).
  std::unique_ptr<platform::TSocket> FForwardConnection;
  std::vector<std::unique_ptr<TSSHServerForwardingListeningThread>> FServerForwardings;
};

}  // namespace corvane::server
