// TSFTPSrvDM, the listener module: it owns the listening thread and the list of running
// sessions. Its admission step logs each connection request, applies the distinct-address and
// per-address limits and the server's address allow-list, and starts a session thread for an
// admitted connection; when a session ends it leaves the list, its end is logged and its
// live-monitor row removed. Stop ends the listening thread and every session, and waits for
// them: no session outlives the module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "server/ConnectionLimits.h"
#include "server/RequestCounter.h"
#include "server/TarpitLedger.h"

namespace corvane::platform {
class TSocket;
}

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::server {

class TSSHServerListeningThread;
class TSSHServerSessionThread;

// How long Stop waits for sessions to end by themselves before it shuts their connections down.
inline constexpr std::chrono::milliseconds SessionStopWaitLimit{5000};

class TSFTPSrvDM {
public:
  TSFTPSrvDM();
  // Stops when started.
  ~TSFTPSrvDM();
  TSFTPSrvDM(const TSFTPSrvDM&) = delete;
  TSFTPSrvDM& operator=(const TSFTPSrvDM&) = delete;

  // Reads the binding (ListenPort, when given, replaces the stored port), binds, listens and
  // starts accepting; logs "# SSH/SFTP engine started". Nothing when active already. A bind or
  // listen failure raises (the service logs it): the module stays inactive.
  void Start(std::optional<uint16_t> ListenPort = std::nullopt);
  // Refuses new connections, stops the listening thread, ends every session (its connection is
  // shut down), waits up to StopWaitLimit for them, then shuts down what they still hold and
  // waits until every one has ended.
  void Stop();

  bool Active() const noexcept { return FActive; }
  // The port listened on (0 when inactive).
  int32_t BoundPort() const noexcept;
  // Sessions running now.
  size_t SessionCount();
  // Connections not yet authenticated.
  size_t StartupCount() { return FStartups->Count(); }
  // The limits against floods (from Start on: for the descriptors the process may hold).
  // A change applies to connections accepted after it.
  TConnectionLimits Limits();
  void SetLimits(const TConnectionLimits& Value);

  std::chrono::milliseconds StopWaitLimit = SessionStopWaitLimit;

private:
  // The admission step, on the listening thread.
  void ListenerNewConnection(std::unique_ptr<platform::TSocket>& Socket, bool& Reject);
  // A session's last step, on its own thread.
  void SessionConnClosed(TSSHServerSessionThread& Sender);
  // Joins the sessions that have ended (on the listening thread, between accepts).
  void ReapEndedSessions();
  void TerminateSessions();

  // Outlives every session, which uses it until its end.
  TTarpitLedger FTarpit;
  std::mutex FLimitsAccess;
  TConnectionLimits FLimits;
  std::shared_ptr<TStartupGate> FStartups = std::make_shared<TStartupGate>();
  std::atomic<bool> FActive{false};
  std::atomic<bool> FFInalizing{false};
  // While set every new connection is refused without a log line.
  std::atomic<bool> StoppingOrRestarting{true};
  std::mutex FThreadListAccess;
  std::vector<std::unique_ptr<TSSHServerSessionThread>> FThreadList;
  // Sessions past their end notification, waiting to be joined.
  std::vector<std::unique_ptr<TSSHServerSessionThread>> FEndedThreads;
  // The admission's connection to the configuration database, used on the listening thread
  // only (and by Start before it runs), so admitting a connection opens no file.
  std::unique_ptr<core::TCVDBObj> FAdmissionDBO;
  // Counts every connection request, refused ones too, while the module is started.
  std::unique_ptr<TRequestCounter> FRequests;
  std::unique_ptr<TSSHServerListeningThread> FListeningThread;
};

}  // namespace corvane::server
