// The listener module: start and stop, the admission step and the end of sessions.
#include "server/SFTPServerDM.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "core/CVDBObject.h"
#include "core/CoreLog.h"
#include "core/Helpers.h"
#include "core/LogDM.h"
#include "platform/Socket.h"
#include "server/SFTPServerListeningThread.h"
#include "server/SFTPServerThread.h"

namespace corvane::server {

namespace {

bool IsIPv4Address(const std::string& Text) {
  in_addr Address{};
  return ::inet_pton(AF_INET, Text.c_str(), &Address) == 1;
}

// The refusal lines of the admission step.
void LogLimitRefusal(const std::string& Address, const char* Limit, int32_t Value) {
  core::CoreLog(0, 304,
                "Client connection from [" + Address + "] refused because it exceeded current limit [" + Limit +
                    " -> " + std::to_string(Value) + "]");
}

}  // namespace

TSFTPSrvDM::TSFTPSrvDM() = default;

TSFTPSrvDM::~TSFTPSrvDM() { Stop(); }

int32_t TSFTPSrvDM::BoundPort() const noexcept { return FListeningThread ? FListeningThread->BoundPort() : 0; }

size_t TSFTPSrvDM::SessionCount() {
  std::lock_guard Guard(FThreadListAccess);
  return FThreadList.size();
}

TConnectionLimits TSFTPSrvDM::Limits() {
  const std::lock_guard Guard(FLimitsAccess);
  return FLimits;
}

void TSFTPSrvDM::SetLimits(const TConnectionLimits& Value) {
  const std::lock_guard Guard(FLimitsAccess);
  FLimits = Value;
}

void TSFTPSrvDM::Start(std::optional<uint16_t> ListenPort) {
  if (FActive) return;
  std::string Address, WebDAVAddress;
  int32_t Port = 0, WebDAVPort = 0;
  FAdmissionDBO = std::make_unique<core::TCVDBObj>();
  FRequests = std::make_unique<TRequestCounter>();
  FAdmissionDBO->ReadBindingConf(Address, WebDAVAddress, Port, WebDAVPort);
  if (!IsIPv4Address(Address)) Address = "0.0.0.0";
  if (ListenPort) Port = *ListenPort;
  rlimit Descriptors{};
  ::getrlimit(RLIMIT_NOFILE, &Descriptors);
  SetLimits(TConnectionLimits::ForDescriptors(Descriptors.rlim_cur));

  FFInalizing = false;
  auto Listener = std::make_unique<TSSHServerListeningThread>(Address, Port);
  Listener->Listen();
  Listener->OnNewConnection = [this](std::unique_ptr<platform::TSocket>& Socket, bool& Reject) {
    ListenerNewConnection(Socket, Reject);
  };
  Listener->OnIdle = [this] { ReapEndedSessions(); };
  FListeningThread = std::move(Listener);
  StoppingOrRestarting = false;
  FListeningThread->Start();
  FActive = true;
  core::CoreLog(0, 0, "# SSH/SFTP engine started");
}

void TSFTPSrvDM::ListenerNewConnection(std::unique_ptr<platform::TSocket>& Socket, bool& Reject) {
  if (StoppingOrRestarting) {
    Reject = true;
    return;
  }
  const std::string Address = Socket->RemoteAddress();
  // Before anything else, and without a line of its own: a flood is logged once per burst.
  const TConnectionLimits SessionLimits = Limits();
  std::unique_ptr<TStartupGate::TTicket> Startup = FStartups->Enter(Address, SessionLimits);
  if (!Startup) {
    Reject = true;
    return;
  }
  core::CoreLog(0, 111, "Incoming connection request from [" + Address + "]");
  FRequests->Count();

  int32_t MaxConn = 0, MaxSubConn = 0;
  std::string AllowedIPs;
  // Reads only: the request is written to the statistics by the counter's own thread, so a
  // write that waits its turn never holds up the listener. Without its limits and allow-list the server cannot judge the
  // client: refuse rather than let every address through.
  if (!FAdmissionDBO->GetConnLimits(MaxConn, MaxSubConn, AllowedIPs)) {
    core::CoreLog(0, 302,
                  "Client connection from [" + Address + "] was refused: the connection settings could not be read");
    Reject = true;
    return;
  }
  core::CoreLog(1, 108, "Checking remote connection request before accepting it");

  // Connections per address: the new one first, then every running session's.
  std::map<std::string, int32_t> Counts{{Address, 1}};
  {
    std::lock_guard Guard(FThreadListAccess);
    for (const auto& Session : FThreadList) ++Counts[Session->ClientIP()];
  }
  const size_t Distinct = Counts.size();
  const int32_t Own = Counts[Address];
  const bool NewAddress = Own == 1;
  const core::TLogDM* Logging = core::LogDM();
  if (Logging != nullptr && Logging->LogDepth() >= 1) {
    core::CoreLog(1, 109, "List of currently connected IP and count of per-IP connections:");
    for (const auto& [IP, Count] : Counts)
      core::CoreLog(1, 0, "        * " + IP + " -> " + std::to_string(Count) + " active connections");
  }

  if (NewAddress && Distinct > static_cast<size_t>(std::max(MaxConn, 0))) {
    LogLimitRefusal(Address, "MAXCONN", MaxConn);
    Reject = true;
    return;
  }
  if (Own > MaxSubConn) {
    LogLimitRefusal(Address, "MAXSUBCONN", MaxSubConn);
    Reject = true;
    return;
  }
  const std::vector<std::string> Allowed = core::SplitEntryList(AllowedIPs);
  if (!Allowed.empty() && !core::IPInList(Address, Allowed)) {
    core::CoreLog(0, 302, "Client connection from [" + Address + "] was refused due to IP security configuration");
    Reject = true;
    return;
  }

  auto Session = std::make_unique<TSSHServerSessionThread>(std::move(Socket), FTarpit, SessionLimits, std::move(Startup));
  Session->OnConnClosed = [this](TSSHServerSessionThread& Sender) { SessionConnClosed(Sender); };
  TSSHServerSessionThread& Started = *Session;
  {
    std::lock_guard Guard(FThreadListAccess);
    FThreadList.push_back(std::move(Session));
  }
  try {
    Started.Start();
  } catch (...) {
    // No thread for it (out of memory or tasks): the admission's caller refuses the connection.
    std::lock_guard Guard(FThreadListAccess);
    FThreadList.pop_back();
    throw;
  }
}

void TSFTPSrvDM::SessionConnClosed(TSSHServerSessionThread& Sender) {
  if (FFInalizing) return;
  size_t Left = 0;
  {
    std::lock_guard Guard(FThreadListAccess);
    const auto Found = std::find_if(FThreadList.rbegin(), FThreadList.rend(),
                                    [&](const auto& Session) { return Session.get() == &Sender; });
    if (Found == FThreadList.rend()) return;
    FEndedThreads.push_back(std::move(*Found));
    FThreadList.erase(std::next(Found).base());
    Left = FThreadList.size();
  }
  core::CoreLog(0, Sender.ThreadID(), 103, "thread is terminating [NTC -> " + std::to_string(Left) + "]", false);
  if (core::TLogDM* Logging = core::LogDM()) {
    Logging->RTM().RemoveSession(Sender.ThreadID());
    Logging->FlushLogs();
  }
}

void TSFTPSrvDM::ReapEndedSessions() {
  std::vector<std::unique_ptr<TSSHServerSessionThread>> Ended;
  {
    std::lock_guard Guard(FThreadListAccess);
    // Only those whose thread is through: a join must not hold up the listener while a session
    // still writes its last log lines.
    const auto Through = std::stable_partition(FEndedThreads.begin(), FEndedThreads.end(),
                                               [](const auto& Session) { return !Session->Finished(); });
    std::move(Through, FEndedThreads.end(), std::back_inserter(Ended));
    FEndedThreads.erase(Through, FEndedThreads.end());
  }
  // Destroying a session joins its thread, which has passed its last use of the module.
}

void TSFTPSrvDM::TerminateSessions() {
  std::vector<std::unique_ptr<TSSHServerSessionThread>> Sessions;
  {
    std::lock_guard Guard(FThreadListAccess);
    Sessions.swap(FThreadList);
    for (auto& Session : FEndedThreads) Sessions.push_back(std::move(Session));
    FEndedThreads.clear();
  }
  for (auto& Session : Sessions) Session->Terminate();

  const auto Deadline = std::chrono::steady_clock::now() + StopWaitLimit;
  const auto AllFinished = [&] {
    return std::all_of(Sessions.begin(), Sessions.end(), [](const auto& Session) { return Session->Finished(); });
  };
  while (!AllFinished() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  size_t Stuck = 0;
  for (auto& Session : Sessions) {
    if (Session->Finished()) continue;
    Session->ShutdownSocket();
    ++Stuck;
  }
  if (Stuck > 0)
    core::CoreLog(0, 0, std::to_string(Stuck) + " session(s) did not end in time: their connections were shut down");
  // Destroying them joins their threads.
  Sessions.clear();
}

void TSFTPSrvDM::Stop() {
  FFInalizing = true;
  StoppingOrRestarting = true;
  // The listening thread ends first, so no session is admitted while the others end.
  if (FListeningThread) FListeningThread->Terminate();
  TerminateSessions();
  FListeningThread.reset();
  FAdmissionDBO.reset();
  FRequests.reset();
  FActive = false;
}

}  // namespace corvane::server
