// One SSH channel (RFC 4254) as the endpoint and its owner see it: both channel numbers, the
// flow-control windows and the peer's maximum packet size, the data waiting for window, the
// EOF and close state, the exit status or signal to report, and the events through which
// received data reach the owner.
//
// Ownership and threads: the endpoint's channel list holds each channel by shared_ptr; worker
// threads (shells, commands, SFTP, forwarding) keep a weak_ptr, or a shared_ptr for as long
// as they use it, so a worker never touches a freed channel. A channel reaches its endpoint
// only through TSSHEndpointLink, whose lock outlives the endpoint: every operation that sends
// takes that lock for writing and then re-checks, under it, that the channel is still attached
// (not released by the endpoint) and the endpoint still exists; otherwise it does nothing.
// Received-data events fire on the thread that feeds the endpoint, inside its lock; owners set
// and clear the events under the same lock (or before the channel is shared).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/SharedResource.h"

namespace corvane::ssh {

using platform::ByteArray;

class TSSHClass;
class TCustomSSHTunnel;

// What a channel keeps of its endpoint: the endpoint's reader/writer lock (re-entrant for its
// write holder) and the endpoint itself, null once the endpoint is destroyed. Shared by the
// endpoint and its channels.
struct TSSHEndpointLink {
  platform::TSharedResource Lock;
  TSSHClass* Endpoint = nullptr;  // guarded by Lock
};

// How a channel ended.
enum TSSHCloseType : uint8_t { ctReturn, ctSignal, ctError };

class TSSHTunnelConnection;
using TSSHDataEvent = std::function<void(TSSHTunnelConnection& Sender, std::span<const uint8_t> Data)>;
using TSSHChannelCloseEvent = std::function<void(TSSHTunnelConnection& Sender, TSSHCloseType CloseType)>;
using TSSHWindowChangedEvent =
    std::function<void(TSSHTunnelConnection& Sender, int32_t Cols, int32_t Rows, int32_t Width, int32_t Height)>;
using TSSHChannelErrorEvent = std::function<void(TSSHTunnelConnection& Sender, int32_t ErrorCode)>;
using TSSHChannelNotifyEvent = std::function<void(TSSHTunnelConnection& Sender)>;

class TSSHTunnelConnection {
public:
  TSSHTunnelConnection() = default;
  virtual ~TSSHTunnelConnection() = default;
  TSSHTunnelConnection(const TSSHTunnelConnection&) = delete;
  TSSHTunnelConnection& operator=(const TSSHTunnelConnection&) = delete;

  // The endpoint that attached the channel; null before that and once the endpoint is gone.
  // Read it on the endpoint's own thread; other threads go through the send operations.
  TSSHClass* Parent() const noexcept { return FLink ? FLink->Endpoint : nullptr; }
  // The endpoint has let go of the channel (closed it or ended the connection): nothing more
  // is sent for it. Guarded by the endpoint lock.
  bool Released() const noexcept { return FReleased; }

  uint32_t LocalChannel() const noexcept { return FLocalChannel; }
  void SetLocalChannel(uint32_t Value) noexcept { FLocalChannel = Value; }
  // The peer's number: the recipient of every message this side sends.
  uint32_t RemoteChannel() const noexcept { return FRemoteChannel; }
  void SetRemoteChannel(uint32_t Value) noexcept { FRemoteChannel = Value; }
  // This side, respectively the peer, has sent CHANNEL_CLOSE.
  bool LocalChannelClosed() const noexcept { return FLocalChannelClosed; }
  void SetLocalChannelClosed(bool Value) noexcept { FLocalChannelClosed = Value; }
  bool RemoteChannelClosed() const noexcept { return FRemoteChannelClosed; }
  void SetRemoteChannelClosed(bool Value) noexcept { FRemoteChannelClosed = Value; }

  // What to report when the channel closes: the status when ReturnExitStatus, else the
  // signal and message when ReturnExitSignal. The Close overloads set them.
  int32_t ExitStatus() const noexcept { return FExitStatus; }
  const std::string& ExitSignal() const noexcept { return FExitSignal; }
  const std::string& ExitMessage() const noexcept { return FExitMessage; }
  bool ReturnExitStatus() const noexcept { return FReturnExitStatus; }
  void SetReturnExitStatus(bool Value) noexcept { FReturnExitStatus = Value; }
  bool ReturnExitSignal() const noexcept { return FReturnExitSignal; }
  void SetReturnExitSignal(bool Value) noexcept { FReturnExitSignal = Value; }
  TSSHCloseType CloseType() const noexcept { return FCloseType; }
  void SetCloseType(TSSHCloseType Value) noexcept { FCloseType = Value; }

  // Flow control. WindowSize: bytes this side may still send (the peer's window);
  // MaxPacketSize: the peer's limit of data bytes per message; LocalWindowSize: the window
  // this side has granted to the peer.
  uint32_t WindowSize() const noexcept { return FWindowSize; }
  void SetWindowSize(uint32_t Value) noexcept { FWindowSize = Value; }
  // A WINDOW_ADJUST: the window grows by Bytes, saturating at 2^32 - 1 (RFC 4254 5.2).
  void AdjustWindow(uint32_t Bytes) noexcept;
  uint32_t MaxPacketSize() const noexcept { return FMaxPacketSize; }
  void SetMaxPacketSize(uint32_t Value) noexcept { FMaxPacketSize = Value; }
  int32_t LocalWindowSize() const noexcept { return FLocalWindowSize; }
  void SetLocalWindowSize(int32_t Value) noexcept { FLocalWindowSize = Value; }

  // Data and extended data accepted from the owner and not yet sent for lack of window.
  ByteArray& WindowBuffer() noexcept { return FWindowBuffer; }
  ByteArray& ExtWindowBuffer() noexcept { return FExtWindowBuffer; }
  // Either cache holds bytes: a close that flushes waits for both. With the endpoint lock held.
  bool HasCachedData() const noexcept { return !FWindowBuffer.empty() || !FExtWindowBuffer.empty(); }
  // Data or extended data the owner sent still wait for the peer's window; for owners on any
  // thread (it takes the endpoint lock).
  virtual bool HasUnsentData();
  // Send EOF as soon as the data cache has gone out, respectively close the channel as soon as
  // both caches have.
  bool CloseWhenDataIsSent() const noexcept { return FCloseWhenDataIsSent; }
  void SetCloseWhenDataIsSent(bool Value) noexcept { FCloseWhenDataIsSent = Value; }
  bool SendEOFWhenDataIsSent() const noexcept { return FSendEOFWhenDataIsSent; }
  void SetSendEOFWhenDataIsSent(bool Value) noexcept { FSendEOFWhenDataIsSent = Value; }
  // EOF has gone out; only ever goes from false to true.
  bool EOFSent() const noexcept { return FEOFSent; }
  void SetEOFSent() noexcept { FEOFSent = true; }

  // The tunnel component the channel was opened for (client side); null for the server's
  // channels. Not owned: the tunnel clears it when it lets go of the channel.
  TCustomSSHTunnel* Tunnel() const noexcept { return FTunnel; }
  void SetTunnel(TCustomSSHTunnel* Value) noexcept { FTunnel = Value; }

  // Free for the owner.
  void* Data() const noexcept { return FData; }
  void SetData(void* Value) noexcept { FData = Value; }
  // SendText and SendExtendedText send UTF-8 instead of Windows-1252; copied from the
  // endpoint when it attaches the channel.
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }

  TSSHDataEvent OnData;
  TSSHDataEvent OnExtendedData;
  TSSHChannelCloseEvent OnClose;
  TSSHWindowChangedEvent OnWindowChanged;
  // Fired by no code of the engine; channel handlers assign it.
  TSSHChannelErrorEvent OnError;
  // The peer sent EOF: it sends no more data, but still takes what this side sends.
  TSSHChannelNotifyEvent OnEOF;

  // Fire the events (received data, close, a window-change request).
  void DoData(std::span<const uint8_t> Buffer);
  void DoExtendedData(std::span<const uint8_t> Buffer);
  void DoChannelClose(TSSHCloseType CloseType);
  void DoWindowChanged(int32_t Cols, int32_t Rows, int32_t Width, int32_t Height);
  void DoEOF();

  // Runs Action under the endpoint lock (directly when the channel was never attached), also
  // once the channel has been released: owners on other threads set and clear the events
  // through it, so no event fires half-replaced.
  void WithLock(const std::function<void()>& Action);
  // The owner has taken Count of the received bytes: the endpoint may grant the peer that much
  // more window. Nothing in the base.
  virtual void DataConsumed(size_t Count) { (void)Count; }

  // Sending, from any thread: the endpoint's implementation appends to the cache and sends
  // what the window allows.
  virtual void SendData(std::span<const uint8_t> Buffer) = 0;
  virtual void SendExtendedData(std::span<const uint8_t> Buffer) = 0;
  virtual bool CanSend() { return true; }
  // Runs Sends, which send through this channel, as one send batch of the endpoint: the data
  // packets they make are MACed together and leave in one write (TSSHClass::SendBatched). For a
  // worker with several replies ready. Sends runs alone when the channel has no endpoint.
  void SendBatched(const std::function<void()>& Sends);
  // S as UTF-8 when UseUTF8, else in Windows-1252.
  void SendText(std::string_view S);
  void SendExtendedText(std::string_view S);
  void SendSignal(std::span<const uint8_t> Signal);

  // EOF now, or (FlushCachedData with data cached) once the data cache has gone out.
  void CloseLocal(bool FlushCachedData);
  // Closes the channel: at once, or (FlushCachedData with data cached) after the caches have
  // gone out, when the endpoint fires the close event. The other forms first store an exit
  // status, respectively an exit signal and message, to report. Only the first close of a
  // channel counts; the close event fires once.
  void Close(bool FlushCachedData);
  void Close(int32_t ExitStatus, bool FlushCachedData);
  void Close(std::string_view ExitSignal, std::string_view ExitMessage, bool FlushCachedData);

protected:
  // Runs Action(Endpoint) under the endpoint's write lock when the channel is attached, not
  // released and its endpoint exists; false when it did not run.
  bool WithEndpoint(const std::function<void(TSSHClass& Endpoint)>& Action);

  // The window bookkeeping, with the endpoint lock held. Sends the cache of that kind first,
  // then Buffer, in pieces of at most the smallest of what is left, WindowSize and
  // MaxPacketSize (nothing while MaxPacketSize is 0), shrinking WindowSize by every byte sent;
  // what the window does not take joins the cache, so order is kept. Bytes sent straight
  // from Buffer are never copied into the cache. Once the data cache is empty a pending EOF
  // is sent, and once both are, a pending close runs.
  void SendWindowed(TSSHClass& Endpoint, bool Extended, std::span<const uint8_t> Buffer);

private:
  // Under the endpoint lock, unless the channel is closed already: SetOutcome, then the close.
  void CloseWith(const std::function<void()>& SetOutcome, bool FlushCachedData);

private:
  friend class TSSHClass;  // attaches and releases channels

  std::shared_ptr<TSSHEndpointLink> FLink;
  bool FReleased = false;
  uint32_t FLocalChannel = 0;
  uint32_t FRemoteChannel = 0;
  bool FLocalChannelClosed = false;
  bool FRemoteChannelClosed = false;
  int32_t FExitStatus = 0;
  std::string FExitSignal;
  std::string FExitMessage;
  TSSHCloseType FCloseType = ctReturn;
  uint32_t FWindowSize = 0;
  uint32_t FMaxPacketSize = 0;
  ByteArray FWindowBuffer;
  ByteArray FExtWindowBuffer;
  int32_t FLocalWindowSize = 0;
  void* FData = nullptr;
  TCustomSSHTunnel* FTunnel = nullptr;
  bool FCloseWhenDataIsSent = false;
  bool FSendEOFWhenDataIsSent = false;
  bool FUseUTF8 = false;
  bool FReturnExitStatus = false;
  bool FReturnExitSignal = false;
  bool FEOFSent = false;
  bool FCloseNotified = false;
};

}  // namespace corvane::ssh
