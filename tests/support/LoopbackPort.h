// Ports of 127.0.0.1 for tests: one that nothing holds right now, and a bounded wait until
// something accepts connections on one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace corvane::test {

namespace loopback_detail {

inline sockaddr_in Address(int32_t Port) {
  sockaddr_in Result{};
  Result.sin_family = AF_INET;
  Result.sin_port = htons(static_cast<uint16_t>(Port));
  Result.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Result;
}

}  // namespace loopback_detail

// A port that nothing on 127.0.0.1 holds right now (the kernel's pick for a socket bound to
// port 0); 0 when none could be had. Any other process may take it before the caller binds it.
inline int32_t UnusedPort() {
  const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Handle < 0) return 0;
  sockaddr_in Bound = loopback_detail::Address(0);
  socklen_t Size = sizeof(Bound);
  const bool Picked = ::bind(Handle, reinterpret_cast<const sockaddr*>(&Bound), sizeof(Bound)) == 0 &&
                      ::getsockname(Handle, reinterpret_cast<sockaddr*>(&Bound), &Size) == 0;
  ::close(Handle);
  return Picked ? ntohs(Bound.sin_port) : 0;
}

// Something accepts connections on the loopback port within Limit (each probe connection is
// closed at once, so a server sees a client that leaves without a word).
inline bool Listening(int32_t Port, std::chrono::milliseconds Limit) {
  using namespace std::chrono_literals;
  const sockaddr_in Target = loopback_detail::Address(Port);
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < Deadline) {
    const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool Connected =
        Handle >= 0 && ::connect(Handle, reinterpret_cast<const sockaddr*>(&Target), sizeof(Target)) == 0;
    if (Handle >= 0) ::close(Handle);
    if (Connected) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace corvane::test
