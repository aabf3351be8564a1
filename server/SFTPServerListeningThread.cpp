// The listening socket and the accept loop.
#include "server/SFTPServerListeningThread.h"

#include <sys/socket.h>

#include <chrono>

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
  while (!Stop.stop_requested()) {
    std::unique_ptr<platform::TSocket> Socket = FSocket->Accept(AcceptWaitMs);
    if (Socket) {
      Admit(std::move(Socket));
    } else if (!FSocket->LastError().empty()) {
      // Out of descriptors or memory: say so, and give the system a moment before retrying.
      core::CoreLog(0, 999, "Accepting a connection failed: " + FSocket->LastError());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
