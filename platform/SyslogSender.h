// BSD syslog messages (RFC 3164) over UDP: "<" priority ">" "Mmm dd hh:mm:ss" " " the local
// host's IPv4 address " " tag ": " message, in the ANSI code page, one message per datagram.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

inline constexpr size_t SyslogMaxDatagram = 1024;

class TSyslogSender {
public:
  // TargetHost is an IPv4 address or a host name; one that does not resolve sends nothing.
  TSyslogSender(const std::string& TargetHost, uint16_t Port, std::string Tag, int32_t Facility, int32_t Severity);
  ~TSyslogSender();
  TSyslogSender(const TSyslogSender&) = delete;
  TSyslogSender& operator=(const TSyslogSender&) = delete;

  const std::string& TargetHost() const noexcept { return FTargetHost; }
  uint16_t Port() const noexcept { return FPort; }

  // False when nothing was sent: no target, a datagram longer than SyslogMaxDatagram, or a
  // failed send.
  bool Send(std::string_view Message);

  // The first IPv4 address of the local host name; "0.0.0.0" when it has none.
  static std::string LocalAddress();

private:
  const std::string FTargetHost;
  const uint16_t FPort;
  const std::string FTag;
  const int32_t FPriority;
  const std::string FLocalAddress;
  sockaddr_in FTarget{};
  int FSocket = -1;
};

}  // namespace corvane::platform
