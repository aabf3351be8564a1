// The relay loop between a channel and a socket.
#include "ssh/SSHSocketForwardingHandler.h"

#include <array>
#include <chrono>
#include <thread>

namespace corvane::ssh {

namespace {
constexpr size_t RelayBufferSize = 32768;
constexpr auto IdleSleep = std::chrono::milliseconds(10);
}  // namespace

int32_t TCustomSocketForwardingSSHSubsystemHandler::BackOffDelay(uint32_t IdlePasses) noexcept {
  for (auto Row = std::rbegin(BackOffTable); Row != std::rend(BackOffTable); ++Row)
    if (IdlePasses > Row->IdlePassesAbove) return Row->ExtraSleepMs;
  return 0;
}

void TCustomSocketForwardingSSHSubsystemHandler::WorkLoop() {
  std::array<uint8_t, RelayBufferSize> Buffer{};
  try {
    OpenSocket();
    uint32_t IdlePasses = 0;
    while (!IsTerminated() && Connected() && SocketConnected()) {
      bool Activity = false;
      if (CanSendOutput() && SocketCanReceive(0)) {
        const size_t Count = SocketReceive(Buffer);
        WriteOutput(std::span<const uint8_t>(Buffer).first(Count));
        Activity = Count > 0;
      }
      if (InputSize() > 0) {
        if (IsTerminated() || !SocketConnected() || !Connected()) break;
        const size_t Count = ReadInput(Buffer);
        SocketSend(std::span<const uint8_t>(Buffer).first(Count));
        Activity = true;
      }
      if (Activity) {
        IdlePasses = 0;
        continue;
      }
      std::this_thread::sleep_for(IdleSleep);
      if (IdlePasses < UINT32_MAX) ++IdlePasses;
      if (const int32_t Extra = BackOffDelay(IdlePasses)) std::this_thread::sleep_for(std::chrono::milliseconds(Extra));
    }
  } catch (...) {
    // A socket failure ends the relay like a closed socket; the channel closes below.
  }
  try {
    if (Connected()) Disconnect();
    if (SocketConnected()) CloseSocket();
  } catch (...) {
    // Closing a failed socket has nothing left to report.
  }
}

}  // namespace corvane::ssh
