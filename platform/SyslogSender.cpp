/*
 * Sends log messages as syslog datagrams to one host. The constructor resolves the target, fixes
 * the priority and local address and opens the socket; Send then puts a header with the current
 * time before each message. Without a resolved target or a socket, FSocket stays -1 and Send
 * returns false. Send looks up no names, so later address changes go unnoticed.
 */
#include "platform/SyslogSender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/Charset.h"
#include "platform/Clock.h"

namespace corvane::platform {

namespace {

// The first IPv4 address of Host; false when it has none.
bool ResolveIPv4(const std::string& Host, in_addr& Address) {
  if (Host.empty()) return false;
  if (::inet_pton(AF_INET, Host.c_str(), &Address) == 1) return true;
  addrinfo Hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_DGRAM;
  addrinfo* Found = nullptr;
  if (::getaddrinfo(Host.c_str(), nullptr, &Hints, &Found) != 0 || Found == nullptr) return false;
  Address = reinterpret_cast<const sockaddr_in*>(Found->ai_addr)->sin_addr;
  ::freeaddrinfo(Found);
  return true;
}

constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Facility 16 and Severity 6 give the priority 16 * 8 + 6 = 134, sent as "<134>".
TSyslogSender::TSyslogSender(const std::string& TargetHost, uint16_t Port, std::string Tag, int32_t Facility,
                             int32_t Severity)
    : FTargetHost(TargetHost),
      FPort(Port),
      FTag(std::move(Tag)),
      FPriority(Facility * 8 + Severity),
      FLocalAddress(LocalAddress()) {
  if (!ResolveIPv4(TargetHost, FTarget.sin_addr)) return;
  FTarget.sin_family = AF_INET;
  FTarget.sin_port = htons(Port);
  FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

TSyslogSender::~TSyslogSender() {
  if (FSocket >= 0) ::close(FSocket);
}

bool TSyslogSender::Send(std::string_view Message) {
  if (FSocket < 0) return false;
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
  DecodeDateTime(platform::Now(), Year, Month, Day, Hour, Minute, Second, Millisecond);
  char Head[96];
  const int HeadSize = std::snprintf(Head, sizeof(Head), "<%d>%s %2d %02d:%02d:%02d %s %s: ", FPriority,
                                     MonthNames[Month - 1], Day, Hour, Minute, Second,
                                     FLocalAddress.c_str(), FTag.c_str());
  // A header that was cut off is not sent. With priority 134 and a 15-character address, 39
  // characters are fixed, so a tag may have up to 56.
  if (HeadSize <= 0 || static_cast<size_t>(HeadSize) >= sizeof(Head)) return false;
  std::string Datagram(Head, static_cast<size_t>(HeadSize));
  Datagram += UTF8ToAnsi(Message);
  // Measured after the conversion, which can change the number of bytes.
  if (Datagram.size() > SyslogMaxDatagram) return false;
  return ::sendto(FSocket, Datagram.data(), Datagram.size(), 0, reinterpret_cast<const sockaddr*>(&FTarget),
                  sizeof(FTarget)) == static_cast<ssize_t>(Datagram.size());
}

std::string TSyslogSender::LocalAddress() {
  char Name[HOST_NAME_MAX + 1] = {};
  in_addr Address{};
  // Name starts zeroed and its last byte is never offered, so it stays terminated even if the host
  // name is cut.
  if (::gethostname(Name, sizeof(Name) - 1) != 0 || !ResolveIPv4(Name, Address)) return "0.0.0.0";
  char Text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &Address, Text, sizeof(Text)) != nullptr ? std::string(Text) : "0.0.0.0";
}

}  // namespace corvane::platform
