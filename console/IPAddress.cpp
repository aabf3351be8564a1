/*
 * Decides whether a text is an IP address, parsing IPv4 by hand and leaving IPv6 to inet_pton.
 */
#include "console/IPAddress.h"

#include <arpa/inet.h>

#include <QStringList>

namespace corvane::console {

bool IsIPv4Address(const QString& Text) {
  const QStringList Parts = Text.split(QLatin1Char('.'));
  if (Parts.size() != 4) return false;
  for (const QString& Part : Parts) {
    // "1..2.3" also splits into four parts, one of them empty. Three digits at most keep toInt
    // from overflowing.
    if (Part.isEmpty() || Part.size() > 3) return false;
    for (const QChar Digit : Part) {
      // toInt alone would accept a sign or spaces.
      if (Digit < QLatin1Char('0') || Digit > QLatin1Char('9')) return false;
    }
    if (Part.toInt() > 255) return false;
  }
  return true;
}

bool IsIPv6Address(const QString& Text) {
  // Characters outside Latin-1 become '?', which no address holds.
  in6_addr Address{};
  return ::inet_pton(AF_INET6, Text.toLatin1().constData(), &Address) == 1;
}

bool IsIPAddress(const QString& Text) { return IsIPv4Address(Text) || IsIPv6Address(Text); }

}  // namespace corvane::console
