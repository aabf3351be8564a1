// The event types through which TSSHServer puts every decision of user authentication and of
// the connection protocol to its owner. Every var parameter starts with the value the engine
// documents before the handler runs, so an event left unassigned still gives a decision.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ssh/SSHKeys.h"
#include "ssh/SSHTerminalInfo.h"
#include "ssh/SSHTunnelConnection.h"

namespace corvane::ssh {

class TSSHServer;
using TSSHChannel = std::shared_ptr<TSSHTunnelConnection>;
using TSSHStringList = std::vector<std::string>;

// User authentication. AuthType is a method code: 0 "none", 2 "publickey", 4 "password",
// 8 "hostbased", 16 "keyboard-interactive", -1 any other name.
using TSSHAuthAttemptEvent =
    std::function<void(TSSHServer& Sender, const std::string& Username, int32_t AuthType, bool& Accept)>;
using TSSHAuthPasswordEvent = std::function<void(TSSHServer& Sender, const std::string& Username,
                                                 const std::string& Password, bool& Accept, bool& ForceChangePassword)>;
using TSSHAuthPasswordChangeEvent = std::function<void(TSSHServer& Sender, const std::string& Username,
                                                       const std::string& OldPassword, const std::string& NewPassword,
                                                       bool& Accept)>;
// What a "publickey" request proves of the key. A query (no signature) asks only whether the key
// would do: Accept answers it with PK_OK at most, never with success. A signed request reaches
// the owner after its signature over this session's data has been checked: pkpVerified (Accept
// then decides the method) or pkpRejected (the request fails whatever Accept says).
enum TSSHPublicKeyProof : uint8_t { pkpQuery, pkpVerified, pkpRejected };
using TSSHAuthPublicKeyEvent = std::function<void(TSSHServer& Sender, const std::string& Username, TSSHKey& Key,
                                                  TSSHPublicKeyProof Proof, bool& Accept)>;
using TSSHAuthHostbasedEvent =
    std::function<void(TSSHServer& Sender, const std::string& Username, const std::string& ClientUsername,
                       const std::string& ClientHostname, TSSHKey& Key, bool& Accept)>;
using TSSHAuthKeyboardEvent =
    std::function<void(TSSHServer& Sender, const std::string& Username, const TSSHStringList& Submethods,
                       std::string& Name, std::string& Instruction, TSSHStringList& Requests, std::vector<bool>& Echoes)>;
using TSSHAuthKeyboardResponseEvent =
    std::function<void(TSSHServer& Sender, const TSSHStringList& Requests, const TSSHStringList& Responses,
                       std::string& Name, std::string& Instruction, TSSHStringList& NewRequests,
                       std::vector<bool>& Echoes, bool& Accept)>;
// PassedMethods: the method codes (ORed) that have succeeded for this user name on this
// connection, the current one included; a request for another user name starts them over.
using TSSHFurtherAuthNeededEvent =
    std::function<void(TSSHServer& Sender, const std::string& Username, int32_t PassedMethods, bool& Needed)>;
using TSSHAuthBannerEvent = std::function<void(TSSHServer& Sender, const std::string& Username, int32_t AuthType,
                                               std::string& Banner, std::string& LanguageTag)>;
using TSSHAuthenticationFailedEvent = std::function<void(TSSHServer& Sender, int32_t AuthenticationType)>;

// Channels. Connection is the channel concerned; the owner keeps it (a worker holds it) as
// long as it serves it.
using TSSHBeforeOpenSessionEvent = std::function<void(TSSHServer& Sender, bool& Accept)>;
using TSSHOpenSessionEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection)>;
using TSSHBeforeOpenClientForwardingEvent =
    std::function<void(TSSHServer& Sender, const std::string& DestHost, int32_t DestPort, const std::string& SrcHost,
                       int32_t SrcPort, bool& Accept)>;
// After OnBeforeOpenClientForwarding accepted, before the channel is confirmed: the owner
// reaches the destination. Connected false refuses the open as "connect failed", with Error as
// the description the client sees.
using TSSHConnectClientForwardingEvent = std::function<void(TSSHServer& Sender, const std::string& DestHost,
                                                            int32_t DestPort, bool& Connected, std::string& Error)>;
using TSSHOpenClientForwardingEvent =
    std::function<void(TSSHServer& Sender, const TSSHChannel& Connection, const std::string& DestHost,
                       int32_t DestPort, const std::string& SrcHost, int32_t SrcPort)>;
using TSSHBeforeOpenX11ForwardingEvent =
    std::function<void(TSSHServer& Sender, const std::string& OrigIP, int32_t OrigPort, bool& Accept)>;
using TSSHOpenX11ForwardingEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection,
                                                      const std::string& OrigIP, int32_t OrigPort)>;
using TSSHTerminalRequestEvent =
    std::function<void(TSSHServer& Sender, const TSSHChannel& Connection, TTerminalInfo& Info, bool& Accept)>;
using TSSHX11ForwardingRequestEvent =
    std::function<void(TSSHServer& Sender, bool SingleConnection, const std::string& AuthProtocol,
                       const std::string& AuthCookie, int32_t ScreenNumber, bool& Accept)>;
using TSSHBeforeOpenShellEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection, bool& Accept)>;
using TSSHBeforeOpenCommandEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection,
                                                      const std::string& Command, bool& Accept)>;
using TSSHBeforeOpenSubsystemEvent = std::function<void(TSSHServer& Sender, const std::string& Subsystem,
                                                        const TSSHChannel& Connection, bool& Accept)>;
using TSSHOpenShellEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection)>;
using TSSHOpenCommandEvent =
    std::function<void(TSSHServer& Sender, const TSSHChannel& Connection, const std::string& Command)>;
using TSSHOpenSubsystemEvent =
    std::function<void(TSSHServer& Sender, const TSSHChannel& Connection, const std::string& Subsystem)>;

// Remote forwarding. RealPort starts as Port; the owner sets the port it bound (the system's
// choice when Port is 0). Data is the owner's pointer given to OpenServerForwarding.
using TSSHServerForwardingRequestEvent = std::function<void(TSSHServer& Sender, const std::string& Address,
                                                            int32_t Port, bool& Accept, int32_t& RealPort)>;
using TSSHServerForwardingCancelEvent =
    std::function<void(TSSHServer& Sender, const std::string& Address, int32_t Port)>;
using TSSHOpenServerForwardingEvent = std::function<void(TSSHServer& Sender, const TSSHChannel& Connection)>;
using TSSHServerForwardingFailedEvent = std::function<void(TSSHServer& Sender, void* Data)>;

}  // namespace corvane::ssh
