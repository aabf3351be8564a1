// The listening socket and the accept loop.
#include "server/SFTPServerListeningThread.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/CoreLog.h"
#include "platform/Exceptions.h"
#include "platform/Socket.h"

namespace corvane::server {

namespace {

// Accept waits this long per pass, so a stop is noticed at once.
constexpr int AcceptWaitMs = 50;
// Pending connections the system queues while the admission step runs: as many as it allows
// (net.core.somaxconn), since each admission reads the database and a burst beyond the queue
// has its handshakes dropped and retried only seconds later.
constexpr int ListenBacklog = SOMAXCONN;
// The pauses after a failed accept (the connection waits in the queue meanwhile).
constexpr std::chrono::milliseconds MinAcceptPause{10};
constexpr std::chrono::milliseconds MaxAcceptPause{1000};

// The process's descriptor limit, for the line about a failed accept (nothing can be opened
// to count the descriptors in use when they have run out).
std::string DescriptorLimit() {
  rlimit Limit{};
  ::getrlimit(RLIMIT_NOFILE, &Limit);
  return "descriptor limit " + std::to_string(Limit.rlim_cur);
}

}  // namespace

TSSHServerListeningThread::TSSHServerListeningThread(std::string Address, int32_t Port)
    : FAddress(std::move(Address)), FPort(Port), FSocket(std::make_unique<platform::TSocket>()) {}

TSSHServerListeningThread::~TSSHServerListeningThread() { Terminate(); }

void TSSHServerListeningThread::Listen() {
  const bool Bound = FPort >= 0 && FPort <= 65535 && FSocket->Bind(FAddress, static_cast<uint16_t>(FPort)) &&
                     FSocket->Listen(ListenBacklog);
  if (!Bound) {
    const std::string Reason = FSocket->LastError().empty() ? "no valid port" : FSocket->LastError();
    FSocket->Close(true);
    throw platform::EBaseError("Failed to bind server socket [" + FAddress + ":" + std::to_string(FPort) +
                               "]: " + Reason);
  }
  FBoundPort = FPort != 0 ? FPort : FSocket->BoundPort();
}

void TSSHServerListeningThread::Start() {
  FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

void TSSHServerListeningThread::Terminate() {
  if (FThread.joinable()) {
    FThread.request_stop();
    FThread.join();
  }
  FSocket->Close(true);
}

void TSSHServerListeningThread::Execute(std::stop_token Stop) {
  // While accept fails (out of descriptors or memory) the thread backs off, doubling its pause
  // up to a second, and logs the cause once for the whole spell.
  std::chrono::milliseconds Pause{0};
  while (!Stop.stop_requested()) {
    std::unique_ptr<platform::TSocket> Socket = FSocket->Accept(AcceptWaitMs);
    if (Socket) {
      if (Pause.count() > 0) core::CoreLog(0, 0, "Accepting connections works again");
      Pause = std::chrono::milliseconds(0);
      Admit(std::move(Socket));
    } else if (!FSocket->LastError().empty()) {
      if (Pause.count() == 0) {
        core::CoreLog(0, 999, "Accepting connections failed: " + FSocket->LastError() + " [" + DescriptorLimit() +
                                  "]; retrying with pauses, without a line per failure");
      }
      Pause = std::clamp(Pause * 2, MinAcceptPause, MaxAcceptPause);
      std::this_thread::sleep_for(Pause);
    }
    if (OnIdle) OnIdle();
  }
}

void TSSHServerListeningThread::Admit(std::unique_ptr<platform::TSocket> Socket) {
  bool Reject = !OnNewConnection;
  const std::string Address = Socket->RemoteAddress();
  try {
    if (OnNewConnection) OnNewConnection(Socket, Reject);
  } catch (const std::exception& E) {
    core::CoreLog(0, 999, "Client connection from [" + Address + "] refused: " + std::string(E.what()));
    Reject = true;
  }
  if (Reject && Socket) Socket->Close(true);
}

}  // namespace corvane::server
