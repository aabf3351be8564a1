// Tells the service manager how the service stands, when the manager asked to be told: systemd
// passes the address of its notification socket in $NOTIFY_SOCKET to a unit of Type=notify.
// Without it (started by hand or by the tools' pid-file control) nothing is sent.
#pragma once

#include <string_view>

namespace corvane::server {

// Sends State ("READY=1", "STOPPING=1", ...) to the notification socket; false when there is
// none or the send failed.
bool NotifyServiceManager(std::string_view State);

}  // namespace corvane::server
