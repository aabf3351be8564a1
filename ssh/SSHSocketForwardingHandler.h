// TCustomSocketForwardingSSHSubsystemHandler relays one channel to one socket. The socket
// operations are left to the forwarding handlers that derive from it; this class runs the relay
// loop between them and the channel.
//
// Flow control: the relay reads the socket only while the channel can take more output (the
// client's window), and takes the client's next bytes only once the socket has taken the
// previous ones, which is what grants the client more window. So a slow reader on either side
// slows the writer on the other, and at most one relay buffer per direction waits here.
// Each direction ends on its own: the socket's end of stream becomes the channel's EOF, the
// client's EOF ends the socket's sending side; the relay ends when both have.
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

  // Relays until both directions have ended, the socket is gone, the channel is lost (the bytes
  // the client sent before are still delivered) or the handler is terminated; every failure
  // ends the relay. Then the channel is closed after its queued output, and the socket.
  void WorkLoop() override;

  // The socket, filled in by the forwarding handlers. SocketReceive is called once
  // SocketCanReceive has answered true: 0 then means the socket's input has ended. SocketSend
  // takes what the socket takes without waiting and answers the count (0 when it is full);
  // failures raise. SocketShutdownSend ends the socket's sending side only.
  virtual void OpenSocket() {}
  virtual void CloseSocket() {}
  virtual bool SocketCanReceive(int32_t TimeoutMs) {
    (void)TimeoutMs;
    return false;
  }
  virtual bool SocketConnected() { return false; }
  virtual size_t SocketSend(std::span<const uint8_t> Buffer) {
    (void)Buffer;
    return 0;
  }
  virtual size_t SocketReceive(std::span<uint8_t> Buffer) {
    (void)Buffer;
    return 0;
  }
  virtual void SocketShutdownSend() {}

private:
  std::string FHost;
  int32_t FPort = 0;
};

}  // namespace corvane::ssh
