// Tunnel components: on the side that opens channels, what kind of channel to open (a shell,
// a command or a subsystem, with environment and terminal). A TSSHTunnelList links a set of
// them to an endpoint; each channel opened for a tunnel is recorded in its connection list, and
// the tunnel reports openings, closings and errors through its events. The server never opens
// channels itself: its OpenTunnel does nothing, so here these classes give the endpoint's and
// the channel's tunnel links a defined other end.
//
// Links are plain pointers cleared from both sides: a tunnel leaves its list when either is
// destroyed, a list leaves its endpoint likewise, and a terminal record forgets the tunnel's
// change notification when the tunnel goes (the record must outlive the tunnel or be reset).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ssh/SSHTerminalInfo.h"
#include "ssh/SSHTunnelConnection.h"

namespace corvane::ssh {

class TSSHTunnelList;
class TCustomSSHTunnel;

using TTunnelEvent = std::function<void(TCustomSSHTunnel& Sender, TSSHTunnelConnection& TunnelConnection)>;
using TTunnelErrorEvent = std::function<void(TCustomSSHTunnel& Sender, int32_t Error, void* Data)>;

// Errors given to OnError by Open: no endpoint linked through the tunnel list; the endpoint is
// not active.
inline constexpr int32_t SSH_TUNNEL_ERROR_NO_ENDPOINT = 701;
inline constexpr int32_t SSH_TUNNEL_ERROR_NOT_ACTIVE = 702;

class TCustomSSHTunnel {
public:
  TCustomSSHTunnel() = default;
  // Leaves its list and lets go of its channels (the endpoint owns them).
  virtual ~TCustomSSHTunnel();
  TCustomSSHTunnel(const TCustomSSHTunnel&) = delete;
  TCustomSSHTunnel& operator=(const TCustomSSHTunnel&) = delete;

  // Asks the linked endpoint, under its lock, to open a channel for this tunnel; OnError with
  // 701 or 702 instead when there is no endpoint or it is not active.
  void Open(void* Data);
  // The endpoint's OpenTunnel.
  virtual void RequestOpen(void* Data, void* Reserved);
  // A channel of this tunnel opened (the endpoint's DoTunnelOpen, then OnOpen), closed, or
  // could not be opened.
  void DoOpen(TSSHTunnelConnection& Connection);
  void DoClose(TSSHTunnelConnection& Connection);
  void DoError(int32_t Error, void* Data);

  // The channels opened for this tunnel. Adding one links it to the tunnel.
  void AddConnection(const std::shared_ptr<TSSHTunnelConnection>& Connection);
  void RemoveConnection(const TSSHTunnelConnection& Connection);
  // The channel at Index, or null at or beyond the count.
  TSSHTunnelConnection* Connections(size_t Index) const noexcept;
  size_t ConnectionCount() const noexcept { return FConnections.size(); }

  // Kept for an endpoint that opens channels itself; nothing here reads it.
  bool AutoOpen() const noexcept { return FAutoOpen; }
  void SetAutoOpen(bool Value) noexcept { FAutoOpen = Value; }
  TSSHTunnelList* TunnelList() const noexcept { return FTunnelList; }
  // Leaves the old list and joins the new one (nothing when unchanged).
  void SetTunnelList(TSSHTunnelList* Value);

  TTunnelEvent OnOpen;
  TTunnelEvent OnClose;
  TTunnelErrorEvent OnError;

protected:
  const std::vector<std::shared_ptr<TSSHTunnelConnection>>& ConnectionList() const noexcept { return FConnections; }

private:
  friend class TSSHTunnelList;

  std::vector<std::shared_ptr<TSSHTunnelConnection>> FConnections;
  bool FAutoOpen = true;
  TSSHTunnelList* FTunnelList = nullptr;
};

// What the shell and command tunnels share: the environment, whether to ask for a terminal,
// and the terminal record, whose size changes are sent for each channel of the tunnel.
class TTerminalSSHTunnel : public TCustomSSHTunnel {
public:
  ~TTerminalSSHTunnel() override;

  TTerminalInfo* TerminalInfo() const noexcept { return FTerminalInfo; }
  // Moves the change notification from the old record to the new one.
  void SetTerminalInfo(TTerminalInfo* Value);
  std::vector<std::string>& Environment() noexcept { return FEnvironment; }
  bool RequestTerminal() const noexcept { return FRequestTerminal; }
  void SetRequestTerminal(bool Value) noexcept { FRequestTerminal = Value; }

  // The record changed: a window change for every channel of the tunnel, through the
  // endpoint, when the tunnel is linked to one.
  void TerminalInfoChanged();

protected:
  TTerminalSSHTunnel() = default;

private:
  TTerminalChangeNotification Notification() noexcept;

  TTerminalInfo* FTerminalInfo = nullptr;
  std::vector<std::string> FEnvironment;
  bool FRequestTerminal = true;
};

class TShellSSHTunnel : public TTerminalSSHTunnel {};

class TCommandSSHTunnel : public TTerminalSSHTunnel {
public:
  std::vector<std::string>& Commands() noexcept { return FCommands; }
  // Ignored unless 0 <= Value < the number of commands.
  int32_t ActiveCommand() const noexcept { return FActiveCommand; }
  void SetActiveCommand(int32_t Value) noexcept;
  // The first command ("" when there is none); setting it replaces or adds the first line.
  std::string Command() const;
  void SetCommand(std::string_view Value);
  // Command as bytes.
  ByteArray CommandB() const;
  void SetCommandB(std::span<const uint8_t> Value);

private:
  std::vector<std::string> FCommands;
  int32_t FActiveCommand = 0;
};

class TSubsystemSSHTunnel : public TCustomSSHTunnel {
public:
  const ByteArray& SubsystemB() const noexcept { return FSubsystem; }
  void SetSubsystemB(ByteArray Value) { FSubsystem = std::move(Value); }
  std::string Subsystem() const;
  void SetSubsystem(std::string_view Value);
  std::vector<std::string>& Environment() noexcept { return FEnvironment; }

private:
  ByteArray FSubsystem;
  std::vector<std::string> FEnvironment;
};

class TSSHTunnelList {
public:
  TSSHTunnelList() = default;
  // Every tunnel is left without a list, and the endpoint without this list.
  ~TSSHTunnelList();
  TSSHTunnelList(const TSSHTunnelList&) = delete;
  TSSHTunnelList& operator=(const TSSHTunnelList&) = delete;

  // The endpoint, set by its SetTunnelList.
  TSSHClass* SSHClass() const noexcept { return FSSHClass; }
  size_t Count() const noexcept { return FList.size(); }
  // The tunnel at Index, or null at or beyond Count.
  TCustomSSHTunnel* Tunnels(size_t Index) const noexcept;
  // -1 when the list holds it already; otherwise the tunnel leaves any other list, joins this
  // one at the end, and its index is returned.
  int32_t AddTunnel(TCustomSSHTunnel& Tunnel);
  void RemoveTunnel(TCustomSSHTunnel& Tunnel);
  // The first tunnel of the kind SubSystemType names ("shell", "command" or "subsystem", any
  // letter case); for "subsystem" the one whose Subsystem equals the lower-cased name.
  TCustomSSHTunnel* FindTunnel(std::string_view SubSystemType, std::string_view SubSystemName) const;

private:
  friend class TSSHClass;

  std::vector<TCustomSSHTunnel*> FList;
  TSSHClass* FSSHClass = nullptr;
};

}  // namespace corvane::ssh
