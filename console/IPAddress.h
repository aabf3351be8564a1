// Address texts that the console accepts in its tarpit list and address dialogs.
#pragma once

#include <QString>

namespace corvane::console {

// Four dot-separated decimal numbers from 0 to 255.
bool IsIPv4Address(const QString& Text);
// An IPv6 address in any of its text forms.
bool IsIPv6Address(const QString& Text);
bool IsIPAddress(const QString& Text);

}  // namespace corvane::console
