// One granted remote forwarding ("tcpip-forward"): a socket listening on the port the client
// asked for, and a thread that asks the engine for a "forwarded-tcpip" channel for every
// connection it accepts. The socket is bound before the request is answered, so the answer can
// carry the port actually bound (the system's choice for port 0) and a bind failure becomes a
// refusal instead of a forwarding that silently never accepts.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "ssh/SSHServerEvents.h"
#include "ssh/SSHTunnelConnection.h"

namespace corvane::ssh {
class TSSHSubsystemThread;
}

namespace corvane::server {

// One accepted connection: its socket and, once the client has confirmed the channel, the
// relay between them. The relay is declared last so that it ends before the socket goes.
struct TSSHServerForwardingThread {
  enum TState : uint8_t { fsWaiting, fsRelaying, fsDropped };
  std::unique_ptr<platform::TSocket> Socket;
  // Set once, by the session thread, before State becomes fsRelaying.
  std::unique_ptr<ssh::TSSHSubsystemThread> Relay;
  std::atomic<TState> State{fsWaiting};
  ~TSSHServerForwardingThread();
};

class TSSHServerForwardingListeningThread {
public:
  // Binds and listens on BindAddress(Address) and Port; Listening() tells whether
  // that worked, LastError() why not. The engine is reached through Link, so the listener never
  // calls an engine that is going away.
  TSSHServerForwardingListeningThread(std::shared_ptr<ssh::TSSHEndpointLink> Link, std::string Address,
                                      int32_t Port);
  // Stops accepting, ends the relays and waits for them.
  ~TSSHServerForwardingListeningThread();
  TSSHServerForwardingListeningThread(const TSSHServerForwardingListeningThread&) = delete;
  TSSHServerForwardingListeningThread& operator=(const TSSHServerForwardingListeningThread&) = delete;

  bool Listening() const noexcept { return FBoundPort != 0; }
  const std::string& LastError() const noexcept { return FLastError; }
  const std::string& Address() const noexcept { return FAddress; }
  int32_t Port() const noexcept { return FPort; }
  // The port bound: Port, or the system's choice when Port is 0; 0 when the bind failed.
  int32_t BoundPort() const noexcept { return FBoundPort; }
  size_t ConnectionCount();

  // Starts accepting (only when listening).
  void Start();
  // Stops accepting and closes the listening socket; connections already relayed go on until
  // their channels or sockets end, or the listener goes.
  void Terminate();

  // The client confirmed the forwarded channel (session thread): its relay starts.
  static void ConnectionOpened(const ssh::TSSHChannel& Channel);
  // The client refused it: that one connection is dropped.
  static void ConnectionFailed(void* Data);

  // The loopback address a client's bind address is served on: the one asked for when it is a
  // loopback address, else 127.0.0.1, whatever the client named.
  static std::string BindAddress(const std::string& Address);
  // Whether Address names this machine's loopback (so binding it changes nothing).
  static bool IsLoopbackAddress(const std::string& Address);

private:
  void Execute(const std::stop_token& Stop);
  // Frees the connections whose relays have ended or whose sockets were dropped.
  void ReapConnections();

  std::shared_ptr<ssh::TSSHEndpointLink> FLink;
  std::string FAddress;
  int32_t FPort;
  int32_t FBoundPort = 0;
  std::string FLastError;
  platform::TSocket FSocket;
  std::mutex FConnectionsAccess;
  std::list<TSSHServerForwardingThread> FConnections;  // stable addresses: the channels' Data
  std::jthread FThread;
};

}  // namespace corvane::server
