// The TCP forwarding handlers: the socket relay over a TCP connection. The client handler
// ("direct-tcpip") connects to the destination the client named, in its own thread once the
// channel is open; the server handler ("forwarded-tcpip") relays a connection that the
// session's forwarding listener has already accepted.
//
// On this platform the component sockets and the kit's sockets are one class
// (platform::TSocket), so TTCPForwardingSSHSubsystemHandler and
// TBuiltinTCPForwardingSSHSubsystemHandler are one set of socket operations.
#pragma once

#include <memory>
#include <string>

#include "platform/Socket.h"
#include "ssh/SSHSocketForwardingHandler.h"

namespace corvane::ssh {

// The socket operations over a connected platform socket, which the subclass provides.
class TBuiltinTCPForwardingSSHSubsystemHandler : public TCustomSocketForwardingSSHSubsystemHandler {
protected:
  void CloseSocket() override;
  bool SocketCanReceive(int32_t TimeoutMs) override;
  bool SocketConnected() override;
  size_t SocketSend(std::span<const uint8_t> Buffer) override;
  size_t SocketReceive(std::span<uint8_t> Buffer) override;
  void SocketShutdownSend() override;

  platform::TSocket* FSocket = nullptr;
};

using TTCPForwardingSSHSubsystemHandler = TBuiltinTCPForwardingSSHSubsystemHandler;

// Relays an accepted connection. The owner sets Socket before Run and keeps it alive until the
// handler is freed; the relay's end closes it but never frees it.
class TBuiltinServerTCPForwardingSSHSubsystemHandler : public TBuiltinTCPForwardingSSHSubsystemHandler {
public:
  platform::TSocket* Socket() const noexcept { return FSocket; }
  void SetSocket(platform::TSocket* Value) noexcept { FSocket = Value; }
};

// Connects to Host:Port when the relay starts and owns that socket. A destination that cannot
// be reached ends the relay at once: the client sees its channel closed.
class TClientTCPForwardingSSHSubsystemHandler : public TTCPForwardingSSHSubsystemHandler {
public:
  // How long a connection attempt may take.
  static constexpr int ConnectTimeoutMs = 30000;
  // Why the connection attempt failed (empty when it did not).
  const std::string& ConnectError() const noexcept { return FConnectError; }
  // A connection to the destination that the owner made already (before the channel was
  // confirmed): the relay uses it instead of connecting. Before the relay starts.
  void SetConnection(std::unique_ptr<platform::TSocket> Connection);

protected:
  void InitializeHandler() override;
  void FinalizeHandler() override;
  void OpenSocket() override;

private:
  std::unique_ptr<platform::TSocket> FClientSocket;
  std::string FConnectError;
};

}  // namespace corvane::ssh
