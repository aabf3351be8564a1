// The service manager's notification socket: one datagram per state change.
#include "server/ServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane::server {

bool NotifyServiceManager(std::string_view State) {
  const char* Path = std::getenv("NOTIFY_SOCKET");
  if (Path == nullptr) return false;
  const size_t Length = std::strlen(Path);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // A leading "@" names an abstract socket, whose name starts with a zero byte instead.
  if (Length < 2 || Length >= sizeof(Address.sun_path) || (Path[0] != '/' && Path[0] != '@')) return false;
  std::memcpy(Address.sun_path, Path, Length);
  if (Address.sun_path[0] == '@') Address.sun_path[0] = '\0';

  const int Handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (Handle < 0) return false;
  const ssize_t Sent = ::sendto(Handle, State.data(), State.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&Address),
                                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Length));
  ::close(Handle);
  return Sent == static_cast<ssize_t>(State.size());
}

}  // namespace corvane::server
