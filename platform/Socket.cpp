// IPv4 TCP stream sockets over POSIX descriptors and poll().
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {

namespace {

std::string AddressText(const in_addr& Address) {
  char Text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &Address, Text, sizeof(Text)) != nullptr ? Text : "";
}

}  // namespace

TSocket::TSocket(int Handle) { Adopt(Handle); }

// Takes ownership of Handle without closing a descriptor held before, so Connect closes the old
// one first. The remote address and port change only when the peer is known and IPv4.
void TSocket::Adopt(int Handle) {
  {
    std::lock_guard Guard(FHandleLock);
    FHandle = Handle;
  }
  // Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
  // acknowledged.
  const int On = 1;
  ::setsockopt(Handle, IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On));
  sockaddr_in Peer{};
  socklen_t Length = sizeof(Peer);
  if (::getpeername(FHandle, reinterpret_cast<sockaddr*>(&Peer), &Length) == 0 && Peer.sin_family == AF_INET) {
    FRemoteAddress = AddressText(Peer.sin_addr);
    FRemotePort = ntohs(Peer.sin_port);
  }
}

TSocket::~TSocket() { Close(false); }

// Reads errno, so it must run before any other call that can change it; the failure paths below
// call it ahead of close().
void TSocket::SetLastError(const char* Operation) {
  FLastError = std::string(Operation) + ": " + std::strerror(errno);
}

// Drops any descriptor held so far, even when the new address then proves invalid. Port 0 lets the
// system choose a port, which BoundPort then reports.
bool TSocket::Bind(const std::string& Address, uint16_t Port) {
  Close(true);
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  Local.sin_port = htons(Port);
  if (::inet_pton(AF_INET, Address.c_str(), &Local.sin_addr) != 1) {
    FLastError = "bind: [" + Address + "] is not an IPv4 address";
    return false;
  }
  const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Handle < 0) {
    SetLastError("socket");
    return false;
  }
  // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
  const int On = 1;
  ::setsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On));
  if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Local), sizeof(Local)) != 0) {
    SetLastError("bind");
    ::close(Handle);
    return false;
  }
  std::lock_guard Guard(FHandleLock);
  FHandle = Handle;
  return true;
}

bool TSocket::Listen(int Backlog) {
  if (::listen(FHandle, Backlog) == 0) return true;
  SetLastError("listen");
  return false;
}

// Null with an empty last error means that no connection was ready within WaitMs; null with a text
// means that accept itself failed.
std::unique_ptr<TSocket> TSocket::Accept(int WaitMs) {
  FLastError.clear();
  if (!Wait(POLLIN, WaitMs)) return nullptr;
  const int Handle = ::accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC);
  if (Handle < 0) {
    SetLastError("accept");
    return nullptr;
  }
  return std::make_unique<TSocket>(Handle);
}

bool TSocket::Connect(const std::string& Host, uint16_t Port, int WaitMs) {
  Close(true);
  FLastError.clear();
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  if (const int Failed = ::getaddrinfo(Host.c_str(), nullptr, &Hints, &Found); Failed != 0 || Found == nullptr) {
    FLastError = "connect: [" + Host + "] does not resolve to an IPv4 address";
    return false;
  }
  sockaddr_in Remote{};
  // The first address found is the one tried. No service was given to the lookup, so the port is
  // filled in below.
  std::memcpy(&Remote, Found->ai_addr, sizeof(Remote));
  ::freeaddrinfo(Found);
  Remote.sin_port = htons(Port);
  const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Handle < 0) {
    SetLastError("socket");
    return false;
  }
  // Connect without blocking, so the wait has its limit; the descriptor then blocks again.
  int Result = ::connect(Handle, reinterpret_cast<const sockaddr*>(&Remote), sizeof(Remote));
  if (Result != 0 && errno == EINPROGRESS) {
    pollfd Entry{Handle, POLLOUT, 0};
    // This value stands when poll runs out of time, so the failure reads as a timeout. Otherwise
    // SO_ERROR replaces it: 0 when connected, or for instance ECONNREFUSED, which goes into errno
    // for SetLastError.
    int Error = ETIMEDOUT;
    socklen_t Length = sizeof(Error);
    if (::poll(&Entry, 1, WaitMs) > 0) ::getsockopt(Handle, SOL_SOCKET, SO_ERROR, &Error, &Length);
    errno = Error;
    Result = Error == 0 ? 0 : -1;
  }
  if (Result != 0) {
    SetLastError("connect");
    ::close(Handle);
    return false;
  }
  ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
  Adopt(Handle);
  return true;
}

std::string TSocket::LocalAddress() const {
  sockaddr_in Local{};
  socklen_t Length = sizeof(Local);
  if (::getsockname(FHandle, reinterpret_cast<sockaddr*>(&Local), &Length) != 0) return {};
  return AddressText(Local.sin_addr);
}

uint16_t TSocket::BoundPort() const {
  sockaddr_in Local{};
  socklen_t Length = sizeof(Local);
  if (::getsockname(FHandle, reinterpret_cast<sockaddr*>(&Local), &Length) != 0) return 0;
  return ntohs(Local.sin_port);
}

// False covers a closed socket, a timeout and a failed or interrupted poll alike. True may also
// mean an error or hang-up, which poll reports unasked; the next receive or send then shows it. A
// negative WaitMs waits without limit.
bool TSocket::Wait(short Events, int WaitMs) const {
  if (FHandle < 0) return false;
  pollfd Entry{FHandle, Events, 0};
  const int Ready = ::poll(&Entry, 1, WaitMs);
  return Ready > 0 && Entry.revents != 0;
}

bool TSocket::CanReceive(int WaitMs) const { return Wait(POLLIN, WaitMs); }

bool TSocket::CanSend(int WaitMs) const { return Wait(POLLOUT, WaitMs); }


// Gives the bytes read, 0 once the peer has ended its side, or -1 on failure. On a closed socket
// the last error is left as it was.
int64_t TSocket::Receive(std::span<uint8_t> Buffer) {
  if (FHandle < 0) return -1;
  ssize_t Got;
  do {
    Got = ::recv(FHandle, Buffer.data(), Buffer.size(), 0);
  } while (Got < 0 && errno == EINTR);
  if (Got < 0) SetLastError("recv");
  return Got;
}

// Does not block: it may take just part of Buffer, and 0 means that the send buffer is full, so
// the caller can wait with CanSend and go on from there. MSG_NOSIGNAL turns a broken connection
// into an EPIPE error instead of a SIGPIPE.
int64_t TSocket::Send(std::span<const uint8_t> Buffer) {
  if (FHandle < 0) return -1;
  ssize_t Sent;
  do {
    Sent = ::send(FHandle, Buffer.data(), Buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (Sent < 0 && errno == EINTR);
  if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (Sent < 0) SetLastError("send");
  return Sent;
}

void TSocket::Close(bool Forced) {
  std::lock_guard Guard(FHandleLock);
  if (FHandle < 0) return;
  if (Forced) {
    // Lingering for zero seconds makes close() discard unsent data and reset the connection
    // instead of ending it in order.
    const linger Reset{1, 0};
    ::setsockopt(FHandle, SOL_SOCKET, SO_LINGER, &Reset, sizeof(Reset));
  }
  ::close(FHandle);
  FHandle = -1;
}

// The peer sees end of input while this side can still receive.
void TSocket::ShutdownSend() noexcept {
  std::lock_guard Guard(FHandleLock);
  if (FHandle >= 0) ::shutdown(FHandle, SHUT_WR);
}

// Wakes a thread blocked in recv() but keeps the descriptor open, so its number cannot be reused
// under that thread; Close is still needed to release it.
void TSocket::Shutdown() noexcept {
  std::lock_guard Guard(FHandleLock);
  if (FHandle >= 0) ::shutdown(FHandle, SHUT_RDWR);
}

}  // namespace corvane::platform
