// A session's channels and forwardings: policy checks, channel threads, forwarding listeners.
#include "server/SessionChannels.h"

#include <limits>

#include "ssh/SSHServer.h"
#include "ssh/SSHShellHandler.h"
#include "ssh/SSHSubsystemHandler.h"
#include "ssh/SSHTCPForwardingHandler.h"

namespace corvane::server {

using ssh::TCustomSSHSubsystemHandler;
using ssh::TSSHChannel;
using ssh::TSSHServer;

// Engine and Policy are held by reference, so both must outlive this object; the settings and
// callbacks are owned. The engine calls nothing here until Bind has run.
TSessionChannels::TSessionChannels(TSSHServer& Engine, TChannelPolicy& Policy, TSettings Settings,
                                   TAddThread AddThread, TLogLine Log)
    : FEngine(Engine),
      FPolicy(Policy),
      FSettings(std::move(Settings)),
      FAddThread(std::move(AddThread)),
      FLog(std::move(Log)) {}

// Members go in reverse order of declaration, so the forwarding listeners end first, while the
// settings, the log callback and the engine reference still exist.
TSessionChannels::~TSessionChannels() = default;

// The handlers capture this, so the engine may raise none of these events once the object is gone.
// The OnBefore handlers only decide; the matching OnOpen handlers start the work and consume what
// was set aside for the channel.
void TSessionChannels::Bind() {
  // Keyed by the connection's address; a repeated request replaces the earlier terminal. The
  // accept flag stays as the engine passed it.
  FEngine.OnTerminalRequest = [this](TSSHServer&, const TSSHChannel& Channel, ssh::TTerminalInfo& Info, bool&) {
    FTerminals.insert_or_assign(Channel.get(), Info);
  };
  FEngine.OnBeforeOpenShell = [this](TSSHServer&, const TSSHChannel& Channel, bool& Accept) {
    // The order matters: the slot is taken last, so a request refused by the policy or for lack of
    // confinement uses none of the user's quota.
    Accept = FPolicy.AllowShell() && Confinable("shell") && TakeProcessSlot(Channel);
  };
  FEngine.OnBeforeOpenCommand = [this](TSSHServer&, const TSSHChannel& Channel, const std::string&, bool& Accept) {
    Accept = FPolicy.AllowCommand() && Confinable("command") && TakeProcessSlot(Channel);
  };
  FEngine.OnBeforeOpenClientForwarding = [this](TSSHServer&, const std::string& Host, int32_t Port,
                                                const std::string&, int32_t, bool& Accept) {
    // Only the policy's verdict is given here. A negative port turns into a huge unsigned number
    // (-1 becomes 4294967295); ConnectClientForwarding tests the signed value itself.
    Accept = FPolicy.AllowClientForwarding(Host, static_cast<uint32_t>(Port));
  };
  FEngine.OnConnectClientForwarding = [this](TSSHServer&, const std::string& Host, int32_t Port, bool& Connected,
                                             std::string& Error) {
    Connected = ConnectClientForwarding(Host, Port, Error);
  };
  FEngine.OnOpenShell = [this](TSSHServer&, const TSSHChannel& Channel) {
    FLog(0, 150, FSettings.LogUsername + " is opening a Shell");
    StartShell(Channel, "");
  };
  FEngine.OnOpenCommand = [this](TSSHServer&, const TSSHChannel& Channel, const std::string& Command) {
    FLog(0, 151, FSettings.LogUsername + " requests to open command " + Command);
    StartShell(Channel, Command);
  };
  FEngine.OnOpenClientForwarding = [this](TSSHServer&, const TSSHChannel& Channel, const std::string& Host,
                                          int32_t Port, const std::string&, int32_t) {
    OpenClientForwarding(Channel, Host, Port);
  };
  FEngine.OnServerForwardingRequest = [this](TSSHServer&, const std::string& Address, int32_t Port, bool& Accept,
                                             int32_t& RealPort) {
    ServerForwardingRequest(Address, Port, Accept, RealPort);
  };
  FEngine.OnServerForwardingCancel = [this](TSSHServer&, const std::string& Address, int32_t Port) {
    ServerForwardingCancel(Address, Port);
  };
  FEngine.OnOpenServerForwarding = [this](TSSHServer&, const TSSHChannel& Channel) {
    FLog(1, 153, FSettings.LogUsername + " is using a server forwarding channel");
    // The static call hands the channel to the listener class, whose relay serves it; no thread
    // passes through FAddThread here, unlike for shells and client forwardings.
    TSSHServerForwardingListeningThread::ConnectionOpened(Channel);
    Opened(true);
  };
  FEngine.OnServerForwardingFailed = [this](TSSHServer&, void* Data) {
    FLog(0, 353, FSettings.LogUsername + " failed opening server forwarding channel");
    TSSHServerForwardingListeningThread::ConnectionFailed(Data);
  };
}

// Either callback may be unset. A forwarding reports to both, the forwarding one first; a shell or
// command only to OnChannelOpened.
void TSessionChannels::Opened(bool Forwarding) const {
  if (Forwarding && OnForwardingOpened) OnForwardingOpened();
  if (OnChannelOpened) OnChannelOpened();
}

void TSessionChannels::LogFailures(ssh::TSSHSubsystemThread& Thread) const {
  // The log callback and the user name are captured by copy, so the handler does not reach back
  // into this object when the channel thread reports an error.
  Thread.OnError = [Log = FLog, User = FSettings.LogUsername](ssh::TSSHSubsystemThread&, const std::string& Message) {
    Log(0, 999, "Channel of " + User + " ended by an error: " + Message);
  };
}

bool TSessionChannels::Confinable(const char* What) const {
  if (ssh::ConfinementAvailable()) return true;
  // Run unconfined, a command would reach every file its account can read.
  FLog(0, 357, FSettings.LogUsername + "'s " + What +
                   " refused: the service cannot confine it to the account's folders (it needs root and mount "
                   "namespaces)");
  return false;
}

bool TSessionChannels::TakeProcessSlot(const TSSHChannel& Channel) {
  // An empty token means that the user already has MaxProcesses running. The count goes by log
  // user name, so sessions of the same user share it.
  TAccountProcesses::TToken Slot = TAccountProcesses::Enter(FSettings.LogUsername, FSettings.MaxProcesses);
  if (!Slot) {
    FLog(0, 349, FSettings.LogUsername + " may not run more than " + std::to_string(FSettings.MaxProcesses) +
                     " shells and commands at once: request refused");
    return false;
  }
  // The slot waits here from acceptance until StartShell moves it into the thread.
  FProcessSlots.insert_or_assign(Channel.get(), std::move(Slot));
  return true;
}

// Serves both kinds of request: an empty Command is a plain shell. The handler is configured
// completely before Start, because the thread works with it from then on, and ownership passes to
// the session only after that.
void TSessionChannels::StartShell(const TSSHChannel& Channel, const std::string& Command) {
  auto Thread = std::make_unique<ssh::TSSHSubsystemThread>(
      TCustomSSHSubsystemHandler::ClassOf<ssh::TShellSSHSubsystemHandler>(), Channel, true);
  LogFailures(*Thread);
  // The slot goes when the thread ends, its process with it.
  if (const auto Found = FProcessSlots.find(Channel.get()); Found != FProcessSlots.end()) {
    // The token moves into the callback, so the quota is given back when the thread terminates,
    // not when this method returns. With MaxProcesses at 3, a fourth request is refused until one
    // of the three threads has ended. The map entry left behind is empty and is erased.
    Thread->OnTerminate = [Slot = std::move(Found->second)](ssh::TSSHSubsystemThread&) mutable { Slot.reset(); };
    FProcessSlots.erase(Found);
  }
  auto& Handler = static_cast<ssh::TShellSSHSubsystemHandler&>(*Thread->Handler());
  Handler.SetAccountName(FSettings.ShellAccount);
  Handler.SetCommand(Command);
  // Typed input arrives in the wire's character set (UTF-8).
  Handler.SetUseUTF8(Channel->UseUTF8());
  // Both start at the view's root, the user's home folder.
  Handler.SetView(FSettings.View);
  // A channel that asked for no terminal has no entry, and the handler keeps its own default. The
  // entry is used once, then dropped.
  if (const auto Found = FTerminals.find(Channel.get()); Found != FTerminals.end()) {
    Handler.SetTerminal(Found->second);
    FTerminals.erase(Found);
  }
  Thread->Start();
  FAddThread(std::move(Thread));
  Opened(false);
}

bool TSessionChannels::ConnectClientForwarding(const std::string& Host, int32_t Port, std::string& Error) {
  auto Connection = std::make_unique<platform::TSocket>();
  // Tested before the cast, which would wrap: 70000 would become port 4464 and reach a different
  // service than the one requested.
  if (Port < 0 || Port > std::numeric_limits<uint16_t>::max()) {
    Error = "port " + std::to_string(Port) + " is out of range";
  } else if (Connection->Connect(Host, static_cast<uint16_t>(Port), ForwardConnectTimeoutMs)) {
    // Parked for OpenClientForwarding, which takes it in the same engine step. There is room for
    // one connection only, so a second success before that would replace the first.
    FForwardConnection = std::move(Connection);
    return true;
  } else {
    Error = Connection->LastError();
  }
  // Both failures, a bad port and a failed connection, end here; Error also goes back to the
  // engine through the reference.
  FLog(0, 356, FSettings.LogUsername + " cannot reach " + Host + ":" + std::to_string(Port) +
                   " for a client forwarding: " + Error);
  return false;
}

void TSessionChannels::OpenClientForwarding(const TSSHChannel& Channel, const std::string& Host, int32_t Port) {
  FLog(0, 154, "establishing client TCP forwarding to " + Host + ":" + std::to_string(Port));
  auto Thread = std::make_unique<ssh::TSSHSubsystemThread>(
      TCustomSSHSubsystemHandler::ClassOf<ssh::TClientTCPForwardingSSHSubsystemHandler>(), Channel, true);
  LogFailures(*Thread);
  auto& Handler = static_cast<ssh::TClientTCPForwardingSSHSubsystemHandler&>(*Thread->Handler());
  Handler.SetHost(Host);
  Handler.SetPort(Port);
  // Hands over the socket that ConnectClientForwarding opened, leaving the member null for the
  // next forwarding. Without one, the handler gets just the host and port.
  if (FForwardConnection) Handler.SetConnection(std::move(FForwardConnection));
  Thread->Start();
  FAddThread(std::move(Thread));
  Opened(true);
}

void TSessionChannels::ServerForwardingRequest(const std::string& Address, int32_t Port, bool& Accept,
                                               int32_t& RealPort) {
  // Set first, so each early return below refuses the request; RealPort is then left untouched.
  Accept = false;
  if (!FPolicy.AllowServerForwarding(Address, static_cast<uint32_t>(Port))) return;
  // The listener has already tried to bind when its constructor returns, so a failure can still be
  // answered with a refusal.
  auto Listener = std::make_unique<TSSHServerForwardingListeningThread>(FEngine.Link(), Address, Port);
  if (!Listener->Listening()) {
    FLog(0, 354, FSettings.LogUsername + " cannot listen on " + Address + ":" + std::to_string(Port) +
                     " for a server forwarding channel: " + Listener->LastError());
    return;
  }
  // The client may name a wider address, but the listener binds to loopback; the log line records
  // the difference along with the port actually bound.
  if (!TSSHServerForwardingListeningThread::IsLoopbackAddress(Address))
    FLog(0, 157, FSettings.LogUsername + " asked to listen on \"" + Address + "\":" + std::to_string(Port) +
                     " for a server forwarding channel; listening on loopback only (" +
                     TSSHServerForwardingListeningThread::BindAddress(Address) + ":" +
                     std::to_string(Listener->BoundPort()) + ")");
  Listener->Start();
  Accept = true;
  // The client learns the bound port, which can differ from the requested one, and must name it
  // when it cancels.
  RealPort = Listener->BoundPort();
  FServerForwardings.push_back(std::move(Listener));
}

void TSessionChannels::ServerForwardingCancel(const std::string& Address, int32_t Port) {
  FLog(0, 155, FSettings.LogUsername + " is canceling server forwarding channels");
  for (const auto& Listener : FServerForwardings) {
    // Compares the address as requested but the port as bound. If a request for port 0 was
    // answered with 40123, only a cancel for 40123 matches. No match changes nothing.
    if (Listener->Address() == Address && Listener->BoundPort() == Port) {
      // Its relays go on until their channels end.
      Listener->Terminate();
      return;
    }
  }
}

}  // namespace corvane::server
