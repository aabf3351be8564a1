// The SSH channel object.
#include "ssh/SSHTunnelConnection.h"

#include <algorithm>
#include <limits>

#include "ssh/SSHClass.h"
#include "ssh/SSHRemoteText.h"
#include "ssh/SSHTunnel.h"

namespace corvane::ssh {

// Passes a channel's events to its tunnel and handlers, and its sends and closes to the endpoint.
// Calls that need the endpoint go through WithEndpoint, which holds the link's lock while they
// run. SendWindowed sends what the peer's window and packet limit allow and caches the rest in
// order; an EOF or close that must wait for cached data is marked by a flag, which SendWindowed
// acts on once the caches allow it. AdjustWindow enlarges the window and stops at the largest
// uint32_t, where wrapping would leave a small one.
void TSSHTunnelConnection::AdjustWindow(uint32_t Bytes) noexcept {
  FWindowSize = Bytes > std::numeric_limits<uint32_t>::max() - FWindowSize ? std::numeric_limits<uint32_t>::max()
                                                                             : FWindowSize + Bytes;
}

void TSSHTunnelConnection::DoData(std::span<const uint8_t> Buffer) {
  if (OnData) OnData(*this, Buffer);
}

void TSSHTunnelConnection::DoExtendedData(std::span<const uint8_t> Buffer) {
  if (OnExtendedData) OnExtendedData(*this, Buffer);
}

void TSSHTunnelConnection::DoChannelClose(TSSHCloseType CloseType) {
  // The close event fires once, whichever side closes first.
  if (FCloseNotified) return;
  // Set before the calls below, so a close event raised again from inside a handler returns at
  // once.
  FCloseNotified = true;
  if (FTunnel) FTunnel->DoClose(*this);
  // A handler lets go of the channel here, replacing the event while it runs: call a copy.
  if (const auto Handler = OnClose) Handler(*this, CloseType);
}

void TSSHTunnelConnection::DoWindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height) {
  if (OnWindowChanged) OnWindowChanged(*this, Cols, Rows, Width, Height);
}

void TSSHTunnelConnection::DoEOF() {
  if (OnEOF) OnEOF(*this);
}

void TSSHTunnelConnection::WithLock(const std::function<void()>& Action) {
  // Without a link there is no lock to take, and the action runs unguarded.
  if (!FLink) {
    Action();
    return;
  }
  platform::TWriteLock Lock(FLink->Lock);
  Action();
}

bool TSSHTunnelConnection::HasUnsentData() {
  bool Unsent = false;
  // WithLock instead of WithEndpoint, so a released channel still gives its answer.
  WithLock([&] { Unsent = HasCachedData(); });
  return Unsent;
}

void TSSHTunnelConnection::SendText(std::string_view S) { SendData(StringToRemoteBytes(S, FUseUTF8, nullptr)); }

void TSSHTunnelConnection::SendExtendedText(std::string_view S) {
  SendExtendedData(StringToRemoteBytes(S, FUseUTF8, nullptr));
}

void TSSHTunnelConnection::SendSignal(std::span<const uint8_t> Signal) {
  WithEndpoint([&](TSSHClass& Endpoint) { Endpoint.SendTunnelSignal(FRemoteChannel, Signal); });
}

void TSSHTunnelConnection::CloseLocal(bool FlushCachedData) {
  WithEndpoint([&](TSSHClass& Endpoint) {
    // Only the data cache delays the EOF; extended data may still follow it.
    if (FlushCachedData && !FWindowBuffer.empty()) {
      // SendWindowed sends the EOF when FWindowBuffer has drained.
      FSendEOFWhenDataIsSent = true;
      return;
    }
    Endpoint.SendTunnelEOF(FRemoteChannel);
    FEOFSent = true;
  });
}

void TSSHTunnelConnection::Close(bool FlushCachedData) {
  CloseWith([] {}, FlushCachedData);
}

void TSSHTunnelConnection::Close(int32_t ExitStatus, bool FlushCachedData) {
  CloseWith(
      [&] {
        FExitStatus = ExitStatus;
        FReturnExitStatus = true;
      },
      FlushCachedData);
}

void TSSHTunnelConnection::Close(std::string_view ExitSignal, std::string_view ExitMessage, bool FlushCachedData) {
  CloseWith(
      [&] {
        FExitSignal = ExitSignal;
        FExitMessage = ExitMessage;
        FReturnExitSignal = true;
      },
      FlushCachedData);
}

void TSSHTunnelConnection::CloseWith(const std::function<void()>& SetOutcome, bool FlushCachedData) {
  // When the endpoint is gone or the channel released, the whole close is skipped, including the
  // outcome and the event.
  WithEndpoint([&](TSSHClass& Endpoint) {
    // A channel is closed once: later calls change nothing.
    if (FLocalChannelClosed || FCloseWhenDataIsSent) return;
    // Runs after the check, so a second Close cannot replace the first outcome, and before the
    // event, so handlers find it stored.
    SetOutcome();
    // With data to flush first, the endpoint fires the close event once it has gone out.
    if (!FlushCachedData || !HasCachedData()) DoChannelClose(ctReturn);
    Endpoint.CloseTunnel(*this, FlushCachedData);
  });
}

void TSSHTunnelConnection::SendBatched(const std::function<void()>& Sends) {
  // Without an endpoint Sends still runs, but unbatched and without the lock.
  if (!WithEndpoint([&](TSSHClass& Endpoint) { Endpoint.SendBatched(Sends); })) Sends();
}

bool TSSHTunnelConnection::WithEndpoint(const std::function<void(TSSHClass& Endpoint)>& Action) {
  if (!FLink) return false;
  platform::TWriteLock Lock(FLink->Lock);
  // Read under the lock. True means that Action ran, not that data went out.
  if (FReleased || FLink->Endpoint == nullptr) return false;
  Action(*FLink->Endpoint);
  return true;
}

void TSSHTunnelConnection::SendWindowed(TSSHClass& Endpoint, bool Extended, std::span<const uint8_t> Buffer) {
  ByteArray& Cache = Extended ? FExtWindowBuffer : FWindowBuffer;
  // One piece at the front of Data as the window and the peer's packet limit allow; the
  // count sent.
  const auto SendPiece = [&](std::span<const uint8_t> Data) -> size_t {
    // With a window of 100 and a packet limit of 32, a Buffer of 250 bytes leaves as 32, 32, 32
    // and 4; the window is then 0 and the other 150 bytes are cached. A count of 0 ends the loops
    // below.
    const size_t Count = std::min<size_t>({Data.size(), FWindowSize, FMaxPacketSize});
    if (Count == 0) return 0;
    const auto Piece = Data.first(Count);
    if (Extended)
      Endpoint.SendTunnelExtendedData(FRemoteChannel, Piece);
    else
      Endpoint.SendTunnelData(FRemoteChannel, Piece);
    // Charged after the send, so a send that throws costs no window. Count never exceeds
    // FWindowSize, so this cannot wrap.
    FWindowSize -= static_cast<uint32_t>(Count);
    return Count;
  };

  // The pieces that the window allows leave as one burst.
  Endpoint.SendBatched([&] {
    size_t CacheSent = 0;
    try {
      while (CacheSent < Cache.size()) {
        const size_t Count = SendPiece(std::span<const uint8_t>(Cache).subspan(CacheSent));
        if (Count == 0) break;
        CacheSent += Count;
      }
    } catch (...) {
      // Bytes already sent leave the cache even on failure, or a later pass would send them twice.
      Cache.erase(Cache.begin(), Cache.begin() + static_cast<std::ptrdiff_t>(CacheSent));
      throw;
    }
    Cache.erase(Cache.begin(), Cache.begin() + static_cast<std::ptrdiff_t>(CacheSent));

    // New bytes may go out only when no older ones wait, or they would overtake them.
    if (Cache.empty()) {
      while (!Buffer.empty()) {
        const size_t Count = SendPiece(Buffer);
        if (Count == 0) break;
        Buffer = Buffer.subspan(Count);
      }
    }
    Cache.insert(Cache.end(), Buffer.begin(), Buffer.end());
  });

  // Waiting extended data does not hold back the EOF, but it does hold back the close.
  if (!FWindowBuffer.empty()) return;
  if (FSendEOFWhenDataIsSent && !FEOFSent) {
    Endpoint.SendTunnelEOF(FRemoteChannel);
    FEOFSent = true;
  }
  if (FCloseWhenDataIsSent && FExtWindowBuffer.empty()) {
    FCloseWhenDataIsSent = false;
    DoChannelClose(ctReturn);
    Endpoint.CloseTunnel(*this, false);
  }
}

}  // namespace corvane::ssh
