// Port forwarding on the test server, as a session serves it: "direct-tcpip" channels relayed
// by the client forwarding handler, and remote forwardings served by a listener per granted
// port whose accepted connections become "forwarded-tcpip" channels relayed by the server
// forwarding handler. Destinations and forwarding ports in the refused sets are refused; the
// ports bound are recorded for the tests.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHTCPForwardingHandler.h"

namespace corvane::ssh::test {

struct TForwardingPolicy {
  std::set<int32_t> RefusedDestinations;  // "direct-tcpip" ports refused
  std::set<int32_t> RefusedForwardings;   // "tcpip-forward" ports refused
};

// What the forwardings of every connection did, for the test to read.
struct TForwardingLog {
  std::mutex Lock;
  std::vector<int32_t> BoundPorts;  // each granted forwarding's port, in order
  int Cancelled = 0;

  std::vector<int32_t> Bound() {
    std::lock_guard Guard(Lock);
    return BoundPorts;
  }
};

// One accepted connection of a remote forwarding and its relay (the thread goes first).
struct TForwardedConnection {
  std::unique_ptr<platform::TSocket> Socket;
  std::unique_ptr<TSSHSubsystemThread> Relay;
};

// Accepts on one granted port until stopped, and asks the engine for a forwarded channel per
// connection. It reaches the engine through the endpoint link, so it never calls an engine
// that is going away.
class TTestForwardingListener {
public:
  TTestForwardingListener(std::shared_ptr<TSSHEndpointLink> Link, std::string Address, int32_t Port)
      : FLink(std::move(Link)), FAddress(std::move(Address)) {
    const std::string Bind = FAddress.empty() || FAddress == "localhost" ? "127.0.0.1" : FAddress;
    if (!FSocket.Bind(Bind, static_cast<uint16_t>(Port)) || !FSocket.Listen(16)) return;
    FPort = FSocket.BoundPort();
    FThread = std::jthread([this](std::stop_token Stop) { Accept(Stop); });
  }
  ~TTestForwardingListener() { Stop(); }

  int32_t Port() const noexcept { return FPort; }
  const std::string& Address() const noexcept { return FAddress; }
  void Stop() {
    if (FThread.joinable()) {
      FThread.request_stop();
      FThread.join();
    }
    FSocket.Close(false);
  }

  // The engine's answers for a connection of this listener (session thread).
  static void Opened(const TSSHChannel& Channel) {
    auto& Connection = *static_cast<TForwardedConnection*>(Channel->Data());
    Connection.Relay = std::make_unique<TSSHSubsystemThread>(
        TCustomSSHSubsystemHandler::ClassOf<TBuiltinServerTCPForwardingSSHSubsystemHandler>(), Channel, true);
    static_cast<TBuiltinServerTCPForwardingSSHSubsystemHandler&>(*Connection.Relay->Handler())
        .SetSocket(Connection.Socket.get());
    Connection.Relay->Start();
  }
  static void Failed(void* Data) { static_cast<TForwardedConnection*>(Data)->Socket->Shutdown(); }

private:
  void Accept(const std::stop_token& Stop) {
    while (!Stop.stop_requested()) {
      auto Socket = FSocket.Accept(20);
      if (!Socket) continue;
      const std::string Origin = Socket->RemoteAddress();
      const int32_t OriginPort = Socket->RemotePort();
      auto& Connection = FConnections.emplace_back();
      Connection.Socket = std::move(Socket);
      platform::TWriteLock Lock(FLink->Lock);
      auto* Engine = static_cast<TSSHServer*>(FLink->Endpoint);
      if (!Engine || !Engine->OpenServerForwarding(FAddress, FPort, Origin, OriginPort, &Connection))
        Connection.Socket->Shutdown();
    }
  }

  std::shared_ptr<TSSHEndpointLink> FLink;
  std::string FAddress;
  int32_t FPort = 0;
  platform::TSocket FSocket;
  std::list<TForwardedConnection> FConnections;  // stable addresses: the channels' Data
  std::jthread FThread;
};

inline void ServeForwardings(TSSHServer& Engine, TForwardingPolicy Policy, std::shared_ptr<TForwardingLog> Log) {
  struct TState {
    std::vector<std::unique_ptr<TSSHSubsystemThread>> Relays;
    std::vector<std::unique_ptr<TTestForwardingListener>> Listeners;
  };
  auto State = std::make_shared<TState>();
  Engine.OnBeforeOpenClientForwarding = [Policy](TSSHServer&, const std::string&, int32_t Port, const std::string&,
                                                 int32_t, bool& Accept) {
    Accept = !Policy.RefusedDestinations.contains(Port);
  };
  Engine.OnOpenClientForwarding = [State](TSSHServer&, const TSSHChannel& Channel, const std::string& Host,
                                          int32_t Port, const std::string&, int32_t) {
    auto Relay = std::make_unique<TSSHSubsystemThread>(
        TCustomSSHSubsystemHandler::ClassOf<TClientTCPForwardingSSHSubsystemHandler>(), Channel, true);
    auto& Handler = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(*Relay->Handler());
    Handler.SetHost(Host);
    Handler.SetPort(Port);
    Relay->Start();
    State->Relays.push_back(std::move(Relay));
  };
  Engine.OnServerForwardingRequest = [State, Policy, Log](TSSHServer& Sender, const std::string& Address,
                                                          int32_t Port, bool& Accept, int32_t& RealPort) {
    if (Policy.RefusedForwardings.contains(Port)) return;
    auto Listener = std::make_unique<TTestForwardingListener>(Sender.Link(), Address, Port);
    if (Listener->Port() == 0) return;
    Accept = true;
    RealPort = Listener->Port();
    State->Listeners.push_back(std::move(Listener));
    std::lock_guard Guard(Log->Lock);
    Log->BoundPorts.push_back(RealPort);
  };
  Engine.OnServerForwardingCancel = [State, Log](TSSHServer&, const std::string& Address, int32_t Port) {
    for (const auto& Listener : State->Listeners)
      if (Listener->Address() == Address && Listener->Port() == Port) Listener->Stop();
    std::lock_guard Guard(Log->Lock);
    ++Log->Cancelled;
  };
  Engine.OnOpenServerForwarding = [](TSSHServer&, const TSSHChannel& Channel) {
    TTestForwardingListener::Opened(Channel);
  };
  Engine.OnServerForwardingFailed = [](TSSHServer&, void* Data) { TTestForwardingListener::Failed(Data); };
}

}  // namespace corvane::ssh::test
