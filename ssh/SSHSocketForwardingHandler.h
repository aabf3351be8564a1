// TCustomSocketForwardingSSHSubsystemHandler relays one channel to one socket. The socket
// operations are left to the forwarding handlers that derive from it; this class runs the relay
// loop between them and the channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ssh/SSHSubsystemHandler.h"

namespace corvane::ssh {

class TCustomSocketForwardingSSHSubsystemHandler : public TCustomSSHSubsystemHandler {
public:
  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }

  const std::string& Host() const noexcept { return FHost; }
  void SetHost(std::string Value) { FHost = std::move(Value); }
  int32_t Port() const noexcept { return FPort; }
  void SetPort(int32_t Value) noexcept { FPort = Value; }

  // Idle passes of the relay loop beyond which it sleeps longer, and how much longer.
  struct TBackOff {
    uint32_t IdlePassesAbove;
    int32_t ExtraSleepMs;
  };
  static constexpr TBackOff BackOffTable[] = {{65536, 50}, {65768, 200}, {65968, 400}, {66018, 512}};
  // The extra sleep after IdlePasses idle passes.
  static int32_t BackOffDelay(uint32_t IdlePasses) noexcept;

protected:
  TCustomSocketForwardingSSHSubsystemHandler() = default;

  // Relays while connected, not terminated and the socket is connected; every failure ends the
  // relay, and the channel is then closed.
  void WorkLoop() override;

  // The socket, filled in by the forwarding handlers.
  virtual void OpenSocket() {}
  virtual void CloseSocket() {}
  virtual bool SocketCanReceive(int32_t TimeoutMs) {
    (void)TimeoutMs;
    return false;
  }
  virtual bool SocketConnected() { return false; }
  virtual void SocketSend(std::span<const uint8_t> Buffer) { (void)Buffer; }
  virtual size_t SocketReceive(std::span<uint8_t> Buffer) {
    (void)Buffer;
    return 0;
  }

private:
  std::string FHost;
  int32_t FPort = 0;
};

}  // namespace corvane::ssh
