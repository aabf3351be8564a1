// The server's channel object: sends under the client's window, the receive window it grants,
// and what waits during a key re-exchange.
#include "ssh/SSHServerTunnelConnection.h"

#include "ssh/SSHServer.h"

namespace corvane::ssh {

void TSSHServerTunnelConnection::SendData(std::span<const uint8_t> Buffer) { Send(false, Buffer); }

void TSSHServerTunnelConnection::SendExtendedData(std::span<const uint8_t> Buffer) { Send(true, Buffer); }

void TSSHServerTunnelConnection::Send(bool Extended, std::span<const uint8_t> Buffer) {
  WithEndpoint([&](TSSHClass& Endpoint) {
    // Nothing goes out for a channel after its EOF (data) or its CLOSE.
    if (LocalChannelClosed() || RemoteChannelClosed() || (!Extended && EOFSent())) return;
    auto& Server = static_cast<TSSHServer&>(Endpoint);
    // The bytes join whatever the cache already holds, so their order survives, and the flag has
    // FlushAfterKeyExchange send them later. Nothing is refused here; a caller learns from CanSend
    // when to pause.
    if (Server.NegotiationInProgress()) {
      ByteArray& Cache = Extended ? ExtWindowBuffer() : WindowBuffer();
      Cache.insert(Cache.end(), Buffer.begin(), Buffer.end());
      FAppDataCachedDuringKeyRenegotiation = true;
      return;
    }
    SendWindowed(Endpoint, Extended, Buffer);
  });
}

bool TSSHServerTunnelConnection::CanSend() {
  bool Can = false;
  WithEndpoint([&](TSSHClass&) {
    Can = !LocalChannelClosed() && !RemoteChannelClosed() &&
          WindowBuffer().size() + ExtWindowBuffer().size() < SSH_SERVER_CHANNEL_CACHE_LIMIT;
  });
  return Can;
}

void TSSHServerTunnelConnection::DataConsumed(size_t Count) {
  WithEndpoint([&](TSSHClass& Endpoint) {
    // The sum is taken in 64 bits so that a large Count cannot wrap it before the cap is applied.
    const uint64_t Total = static_cast<uint64_t>(FConsumed) + Count;
    FConsumed = static_cast<uint32_t>(std::min<uint64_t>(Total, SSH_SERVER_CHANNEL_WINDOW));
    SendPendingAdjustment(static_cast<TSSHServer&>(Endpoint));
  });
}

void TSSHServerTunnelConnection::SendPendingAdjustment(TSSHServer& Server) {
  // Consumed bytes add up until they reach 1048576, which keeps the adjustments few. During a
  // re-exchange they stay in FConsumed, and FlushAfterKeyExchange calls here again.
  if (FConsumed < SSH_SERVER_CHANNEL_WINDOW / 2 || LocalChannelClosed() || RemoteChannelClosed() ||
      Server.NegotiationInProgress())
    return;
  // Never grant more than the announced window in all.
  const int64_t Room = static_cast<int64_t>(SSH_SERVER_CHANNEL_WINDOW) - LocalWindowSize();
  // With 597152 bytes of window left, Room is 1500000, so 1200000 consumed bytes are granted whole
  // and the window becomes 1797152.
  const uint32_t Grant = static_cast<uint32_t>(std::clamp<int64_t>(FConsumed, 0, Room));
  FConsumed = 0;
  if (Grant == 0) return;
  SetLocalWindowSize(LocalWindowSize() + static_cast<int32_t>(Grant));
  Server.SendWindowAdjust(RemoteChannel(), Grant);
}

bool TSSHServerTunnelConnection::TakeWindow(uint32_t Count) noexcept {
  // A negative window counts as zero; cast straight to unsigned it would look huge and let the
  // data through.
  if (Count > static_cast<uint32_t>(std::max(LocalWindowSize(), 0))) return false;
  SetLocalWindowSize(LocalWindowSize() - static_cast<int32_t>(Count));
  return true;
}

void TSSHServerTunnelConnection::FlushAfterKeyExchange(TSSHServer& Server) {
  if (FAppDataCachedDuringKeyRenegotiation) {
    FAppDataCachedDuringKeyRenegotiation = false;
    SendWindowed(Server, true, {});
    SendWindowed(Server, false, {});
  }
  SendPendingAdjustment(Server);
  // A close that waited for cached output happens here once the cache is empty; while bytes are
  // still held back, the request stays set.
  if (CloseWhenDataIsSent() && !HasCachedData() && !LocalChannelClosed()) {
    SetCloseWhenDataIsSent(false);
    Server.CloseTunnel(*this, false);
  }
}

}  // namespace corvane::ssh
