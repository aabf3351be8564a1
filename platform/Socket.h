// IPv4 TCP stream sockets over POSIX descriptors and poll(): the server's listening socket and
// the connections it accepts. Every wait has a limit in milliseconds, so no caller blocks
// without a bound.
//
// Threads: one thread owns a socket and does everything with it; another thread may only call
// Shutdown, which wakes the owner's waits and ends the connection without freeing the
// descriptor (only the owner closes it, so a descriptor number is never reused under a wait).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace corvane::platform {

class TSocket {
public:
  // A socket without a descriptor.
  TSocket() = default;
  // Takes an accepted connection's descriptor.
  explicit TSocket(int Handle);
  // Closes the descriptor (gracefully) when it is still open.
  ~TSocket();
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Listening. Bind makes a new stream socket (address reuse on) bound to Address ("0.0.0.0"
  // for every interface) and Port (0: the system picks one); false with LastError set when
  // the address is not IPv4 or the system refuses.
  bool Bind(const std::string& Address, uint16_t Port);
  bool Listen(int Backlog);
  // The next connection, waiting at most WaitMs; null when none came (LastError empty) or on
  // a failure (LastError describes it).
  std::unique_ptr<TSocket> Accept(int WaitMs);
  // The local port bound (the system's choice when 0 was asked).
  uint16_t BoundPort() const;

  // Connecting: a new stream socket connected to Host (an IPv4 address or a name that resolves
  // to one) and Port within WaitMs; false with LastError set when it cannot be reached.
  bool Connect(const std::string& Host, uint16_t Port, int WaitMs);

  // A connection. CanReceive and CanSend wait at most WaitMs (0: only look; -1: no limit, until
  // input comes or another thread shuts the connection down); input counts as
  // ready also at the end of the stream or on an error, so the next Receive reports it.
  bool CanReceive(int WaitMs) const;
  bool CanSend(int WaitMs) const;
  // Bytes received (0: the peer ended the stream; -1: a failure). Waits for input: call it
  // once CanReceive has said input is ready.
  int64_t Receive(std::span<uint8_t> Buffer);
  // Bytes sent without waiting (0 when the send buffer is full; -1: a failure). Never raises
  // SIGPIPE.
  int64_t Send(std::span<const uint8_t> Buffer);
  // The descriptor is open (Close has not run).
  bool Connected() const noexcept { return FHandle >= 0; }
  // Closes the descriptor: Forced drops the connection at once (a reset), otherwise the bytes
  // already sent still go out. Does nothing when closed already.
  void Close(bool Forced);
  // Ends this side's direction only: the peer reads the end of the stream and may still send.
  void ShutdownSend() noexcept;
  // From any thread: ends both directions of the connection; the owner's waits return and it
  // then sees the end of the stream (a send fails).
  void Shutdown() noexcept;

  // The peer's address and port (empty and 0 for a listening socket).
  const std::string& RemoteAddress() const noexcept { return FRemoteAddress; }
  uint16_t RemotePort() const noexcept { return FRemotePort; }
  // This side's address and port of a connection (those the peer connected to).
  std::string LocalAddress() const;
  uint16_t LocalPort() const { return BoundPort(); }
  // What the last failed call ran into.
  const std::string& LastError() const noexcept { return FLastError; }

private:
  bool Wait(short Events, int WaitMs) const;
  void SetLastError(const char* Operation);
  // Takes a connected descriptor: no delay on small writes, the peer's address read back.
  void Adopt(int Handle);

  // Written only by the owner (under FHandleLock); read by Shutdown and Connected anywhere.
  std::atomic<int> FHandle{-1};
  // Held by Close and Shutdown, so Shutdown never meets a descriptor being closed.
  std::mutex FHandleLock;
  std::string FRemoteAddress;
  uint16_t FRemotePort = 0;
  std::string FLastError;
};

}  // namespace corvane::platform
