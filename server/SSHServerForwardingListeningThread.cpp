// Remote forwarding: the listener of a granted port and the relays of its connections.
#include "server/SSHServerForwardingListeningThread.h"

#include <arpa/inet.h>

#include <algorithm>

#include "ssh/SSHServer.h"
#include "ssh/SSHSubsystemHandler.h"
#include "ssh/SSHTCPForwardingHandler.h"

namespace corvane::server {

namespace {

// Bounds each wait in Accept, and so how long an idle listener takes to notice a stop request or
// to reap ended relays.
constexpr int AcceptWaitMs = 20;
constexpr int Backlog = 16;

}  // namespace

TSSHServerForwardingThread::~TSSHServerForwardingThread() {
  if (State == fsRelaying) Relay->Terminate();
  Relay.reset();
}

bool TSSHServerForwardingListeningThread::IsLoopbackAddress(const std::string& Address) {
  if (Address == "localhost" || Address == "::1") return true;
  in_addr IPv4{};
  return ::inet_pton(AF_INET, Address.c_str(), &IPv4) == 1 && (ntohl(IPv4.s_addr) >> 24) == 127;
}

std::string TSSHServerForwardingListeningThread::BindAddress(const std::string& Address) {
  // As OpenSSH's server without GatewayPorts: a forwarded port is reachable from this machine
  // only, or any host could reach into the client's network through it.
  in_addr IPv4{};
  if (::inet_pton(AF_INET, Address.c_str(), &IPv4) == 1 && (ntohl(IPv4.s_addr) >> 24) == 127) return Address;
  return "127.0.0.1";
}

TSSHServerForwardingListeningThread::TSSHServerForwardingListeningThread(std::shared_ptr<ssh::TSSHEndpointLink> Link,
                                                                         std::string Address, int32_t Port)
    : FLink(std::move(Link)), FAddress(std::move(Address)), FPort(Port) {
  // Checked before the cast to 16 bits below, where 65536 would wrap to 0 and ask for a port of
  // the system's choice.
  if (FPort < 0 || FPort > 65535) {
    FLastError = "port out of range";
    return;
  }
  if (!FSocket.Bind(BindAddress(FAddress), static_cast<uint16_t>(FPort)) || !FSocket.Listen(Backlog)) {
    FLastError = FSocket.LastError();
    FSocket.Close(true);
    return;
  }
  FBoundPort = FSocket.BoundPort();
}

TSSHServerForwardingListeningThread::~TSSHServerForwardingListeningThread() {
  // The accepting thread is joined first, so nothing can add a connection while the list is being
  // cleared.
  Terminate();
  // Relays end here, before the sockets they use.
  const std::lock_guard Guard(FConnectionsAccess);
  FConnections.clear();
}

void TSSHServerForwardingListeningThread::Start() {
  if (Listening()) FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

void TSSHServerForwardingListeningThread::Terminate() {
  // A thread never started or already joined is not joinable, which lets the destructor call this
  // again after an explicit call. The join waits for the current pass of Execute, which may be
  // taking the link's lock, so the caller must not hold that lock.
  if (FThread.joinable()) {
    FThread.request_stop();
    FThread.join();
  }
  FSocket.Close(true);
}

size_t TSSHServerForwardingListeningThread::ConnectionCount() {
  const std::lock_guard Guard(FConnectionsAccess);
  return FConnections.size();
}

void TSSHServerForwardingListeningThread::ReapConnections() {
  const std::lock_guard Guard(FConnectionsAccess);
  // Removing an entry runs its destructor while the list is locked. Waiting entries stay, because
  // their address has been handed to the engine as the channel's data.
  FConnections.remove_if([](const TSSHServerForwardingThread& Connection) {
    switch (Connection.State.load()) {
      case TSSHServerForwardingThread::fsRelaying: return Connection.Relay->Finished();
      case TSSHServerForwardingThread::fsDropped: return true;
      case TSSHServerForwardingThread::fsWaiting: return false;
    }
    return false;
  });
}

void TSSHServerForwardingListeningThread::Execute(const std::stop_token& Stop) {
  while (!Stop.stop_requested()) {
    ReapConnections();
    auto Socket = FSocket.Accept(AcceptWaitMs);
    // Nothing accepted within the wait: go round again to test for a stop and reap.
    if (!Socket) continue;
    const std::string Origin = Socket->RemoteAddress();
    const int32_t OriginPort = Socket->RemotePort();
    TSSHServerForwardingThread* Connection;
    {
      const std::lock_guard Guard(FConnectionsAccess);
      // The pointer stays good after the lock is released: list nodes do not move, and entries are
      // removed only by this thread or by the destructor once this thread has been joined.
      Connection = &FConnections.emplace_back();
      Connection->Socket = std::move(Socket);
    }
    // The client matches the channel to its forwarding by the address it asked for and the
    // port granted, so those go out, not the accepted socket's own address.
    platform::TWriteLock Lock(FLink->Lock);
    // The pointer is read and used under the link's lock, and a null one means there is no engine
    // left to ask, so the connection is dropped like a refused one.
    auto* Engine = static_cast<ssh::TSSHServer*>(FLink->Endpoint);
    if (Engine == nullptr || !Engine->OpenServerForwarding(FAddress, FBoundPort, Origin, OriginPort, Connection)) {
      Connection->Socket->Close(true);
      Connection->State = TSSHServerForwardingThread::fsDropped;
    }
  }
}

void TSSHServerForwardingListeningThread::ConnectionOpened(const ssh::TSSHChannel& Channel) {
  auto& Connection = *static_cast<TSSHServerForwardingThread*>(Channel->Data());
  Connection.Relay = std::make_unique<ssh::TSSHSubsystemThread>(
      ssh::TCustomSSHSubsystemHandler::ClassOf<ssh::TBuiltinServerTCPForwardingSSHSubsystemHandler>(), Channel, true);
  // The handler needs its socket before Start sets the relay running. The entry keeps ownership;
  // the relay only borrows the pointer.
  static_cast<ssh::TBuiltinServerTCPForwardingSSHSubsystemHandler&>(*Connection.Relay->Handler())
      .SetSocket(Connection.Socket.get());
  Connection.Relay->Start();
  // Stored last: ReapConnections, on the listening thread, looks at Relay only after seeing this
  // state, and may free the entry as soon as the relay has finished. Nothing may touch Connection
  // afterwards.
  Connection.State = TSSHServerForwardingThread::fsRelaying;
}

void TSSHServerForwardingListeningThread::ConnectionFailed(void* Data) {
  auto& Connection = *static_cast<TSSHServerForwardingThread*>(Data);
  Connection.Socket->Shutdown();
  // The entry is only marked here and is freed by a later reaping pass or the destructor. That can
  // happen at once, so this has to remain the last access.
  Connection.State = TSSHServerForwardingThread::fsDropped;
}

}  // namespace corvane::server
