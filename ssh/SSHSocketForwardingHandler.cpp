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
  std::array<uint8_t, RelayBufferSize> FromSocket{};
  std::array<uint8_t, RelayBufferSize> ToSocket{};
  // Client bytes taken from the spool and not yet taken by the socket.
  std::span<const uint8_t> Pending;
  bool SocketInputEnded = false;
  bool SocketOutputEnded = false;
  SetFlushCachedData(true);
  try {
    OpenSocket();
    uint32_t IdlePasses = 0;
    while (!IsTerminated() && SocketConnected()) {
      bool Activity = false;
      if (!SocketInputEnded && Connected() && CanSendOutput() && SocketCanReceive(0)) {
        const size_t Count = SocketReceive(FromSocket);
        if (Count == 0) {
          SocketInputEnded = true;
          SendEOF();
        } else {
          WriteOutput(std::span<const uint8_t>(FromSocket).first(Count));
        }
        Activity = true;
      }
      if (Pending.empty() && !SocketOutputEnded) Pending = std::span<const uint8_t>(ToSocket).first(ReadInput(ToSocket));
      if (!Pending.empty()) {
        const size_t Count = SocketSend(Pending);
        Pending = Pending.subspan(Count);
        Activity = Activity || Count > 0;
      } else if (!SocketOutputEnded && (InputEnded() || !Connected())) {
        // Everything the client sent has reached the socket.
        SocketShutdownSend();
        SocketOutputEnded = true;
        Activity = true;
      }
      if (SocketOutputEnded && (SocketInputEnded || !Connected())) break;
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
