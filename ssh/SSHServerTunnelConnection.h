// TSSHServerTunnelConnection, the channel object of the SSH server engine: a channel the client
// opened ("session", "direct-tcpip", "x11"). It adds to the channel object what the server's
// side needs: which kind of channel it is, whether a shell, command or subsystem runs on it,
// the receive window this side grants (grown by what the owner has consumed, never beyond the
// window announced), and data held back while a key re-exchange runs.
#pragma once

#include <cstdint>
#include <span>

#include "ssh/SSHTunnelConnection.h"

namespace corvane::ssh {

class TSSHServer;

// The window the server grants every channel, and the largest data message it takes.
inline constexpr uint32_t SSH_SERVER_CHANNEL_WINDOW = 2 * 1024 * 1024;
inline constexpr uint32_t SSH_SERVER_CHANNEL_MAX_PACKET = 32768;
// Output a worker may leave waiting for the client's window before it is asked to pause.
inline constexpr size_t SSH_SERVER_CHANNEL_CACHE_LIMIT = 128 * 1024;

class TSSHServerTunnelConnection : public TSSHTunnelConnection {
public:
  // The client opened it as "session"; the server opened it for a remote forwarding.
  bool SessionRequested() const noexcept { return FSessionRequested; }
  void SetSessionRequested(bool Value) noexcept { FSessionRequested = Value; }
  bool ServerPF() const noexcept { return FServerPF; }
  void SetServerPF(bool Value) noexcept { FServerPF = Value; }
  // A shell, command or subsystem has been started on it (one per channel).
  bool SessionCompleted() const noexcept { return FSessionCompleted; }
  void SetSessionCompleted(bool Value) noexcept { FSessionCompleted = Value; }

  // Dropped once this side has sent EOF or CLOSE or the client has closed; held back while a
  // key re-exchange runs; otherwise sent as the client's window allows, the rest cached.
  void SendData(std::span<const uint8_t> Buffer) override;
  void SendExtendedData(std::span<const uint8_t> Buffer) override;
  // False while more than SSH_SERVER_CHANNEL_CACHE_LIMIT bytes wait for the client's window.
  bool CanSend() override;
  // Grants the client the consumed bytes again, in adjustments of at least half the window.
  void DataConsumed(size_t Count) override;

  // With the engine lock held: received data bytes are counted against the window granted;
  // false when the client sent more than it was granted.
  bool TakeWindow(uint32_t Count) noexcept;
  // With the engine lock held, once new keys are in use: what waited during the re-exchange
  // goes out (extended data first), then a pending window adjustment and close.
  void FlushAfterKeyExchange(TSSHServer& Server);

private:
  void Send(bool Extended, std::span<const uint8_t> Buffer);
  void SendPendingAdjustment(TSSHServer& Server);

  bool FServerPF = false;
  bool FSessionRequested = false;
  bool FSessionCompleted = false;
  bool FAppDataCachedDuringKeyRenegotiation = false;
  // Consumed bytes not yet granted back.
  uint32_t FConsumed = 0;
};

}  // namespace corvane::ssh
