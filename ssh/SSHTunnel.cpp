// Tunnel components and the tunnel list.
#include "ssh/SSHTunnel.h"

#include <algorithm>

#include "platform/Text.h"
#include "ssh/SSHClass.h"

namespace corvane::ssh {

// --- TCustomSSHTunnel ---

TCustomSSHTunnel::~TCustomSSHTunnel() {
  SetTunnelList(nullptr);
  // The connections are shared and may outlive the tunnel; a link left in place would let
  // DoChannelClose call a destroyed object.
  for (const auto& Connection : FConnections) Connection->SetTunnel(nullptr);
}

void TCustomSSHTunnel::Open(void* Data) {
  TSSHClass* Endpoint = FTunnelList ? FTunnelList->SSHClass() : nullptr;
  if (!Endpoint) return DoError(SSH_TUNNEL_ERROR_NO_ENDPOINT, Data);
  if (!Endpoint->Active()) return DoError(SSH_TUNNEL_ERROR_NOT_ACTIVE, Data);
  platform::TWriteLock Lock(Endpoint->SharedResource());
  RequestOpen(Data, nullptr);
}

void TCustomSSHTunnel::RequestOpen(void* Data, void* Reserved) {
  // The endpoint is looked up again because RequestOpen can be called without Open's checks. With
  // no endpoint it does nothing and raises no error event.
  if (TSSHClass* Endpoint = FTunnelList ? FTunnelList->SSHClass() : nullptr) Endpoint->OpenTunnel(*this, Data, Reserved);
}

void TCustomSSHTunnel::DoOpen(TSSHTunnelConnection& Connection) {
  if (TSSHClass* Endpoint = FTunnelList ? FTunnelList->SSHClass() : nullptr) Endpoint->DoTunnelOpen(Connection);
  if (OnOpen) OnOpen(*this, Connection);
}

void TCustomSSHTunnel::DoClose(TSSHTunnelConnection& Connection) {
  if (OnClose) OnClose(*this, Connection);
}

void TCustomSSHTunnel::DoError(int32_t Error, void* Data) {
  if (OnError) OnError(*this, Error, Data);
}

void TCustomSSHTunnel::AddConnection(const std::shared_ptr<TSSHTunnelConnection>& Connection) {
  Connection->SetTunnel(this);
  FConnections.push_back(Connection);
}

void TCustomSSHTunnel::RemoveConnection(const TSSHTunnelConnection& Connection) {
  const auto Found = std::find_if(FConnections.begin(), FConnections.end(),
                                  [&](const auto& Entry) { return Entry.get() == &Connection; });
  // Returning here leaves the link of a connection that belongs to another tunnel untouched.
  if (Found == FConnections.end()) return;
  (*Found)->SetTunnel(nullptr);
  // This drops the tunnel's share of the ownership and may destroy the connection, so the link is
  // cleared first and Connection must not be used afterwards.
  FConnections.erase(Found);
}

TSSHTunnelConnection* TCustomSSHTunnel::Connections(size_t Index) const noexcept {
  return Index < FConnections.size() ? FConnections[Index].get() : nullptr;
}

void TCustomSSHTunnel::SetTunnelList(TSSHTunnelList* Value) {
  if (Value == FTunnelList) return;
  // FTunnelList is not assigned here: RemoveTunnel clears it and AddTunnel sets it. With a null
  // Value the tunnel just leaves its list.
  if (FTunnelList) FTunnelList->RemoveTunnel(*this);
  if (Value) Value->AddTunnel(*this);
}

// --- TTerminalSSHTunnel ---

TTerminalSSHTunnel::~TTerminalSSHTunnel() { SetTerminalInfo(nullptr); }

// The lambda captures nothing, so it converts to a plain function pointer, and the tunnel travels
// in Data. Each call builds an equal value, which is how SetTerminalInfo can remove the entry it
// added earlier.
TTerminalChangeNotification TTerminalSSHTunnel::Notification() noexcept {
  return {[](void* Data, TTerminalInfo&) { static_cast<TTerminalSSHTunnel*>(Data)->TerminalInfoChanged(); }, this};
}

void TTerminalSSHTunnel::SetTerminalInfo(TTerminalInfo* Value) {
  if (Value == FTerminalInfo) return;
  if (FTerminalInfo) FTerminalInfo->RemoveChangeNotification(Notification());
  FTerminalInfo = Value;
  if (FTerminalInfo) FTerminalInfo->AddChangeNotification(Notification());
}

void TTerminalSSHTunnel::TerminalInfoChanged() {
  // The list's endpoint only decides whether anything is sent. The messages go through each
  // connection's own Parent, and a connection without one is skipped.
  if (!FTerminalInfo || !TunnelList() || !TunnelList()->SSHClass()) return;
  for (const auto& Connection : ConnectionList())
    if (TSSHClass* Endpoint = Connection->Parent())
      Endpoint->SendWindowChange(Connection->RemoteChannel(), FTerminalInfo->Cols(), FTerminalInfo->Rows(),
                                 FTerminalInfo->Width(), FTerminalInfo->Height());
}

// --- TCommandSSHTunnel ---

void TCommandSSHTunnel::SetActiveCommand(int32_t Value) noexcept {
  // The index is checked against the commands present now; later changes made through Commands()
  // do not adjust it.
  if (Value >= 0 && static_cast<size_t>(Value) < FCommands.size()) FActiveCommand = Value;
}

// Reads the first command, whatever ActiveCommand says.
std::string TCommandSSHTunnel::Command() const { return FCommands.empty() ? std::string() : FCommands.front(); }

// Commands after the first are kept.
void TCommandSSHTunnel::SetCommand(std::string_view Value) {
  if (FCommands.empty())
    FCommands.emplace_back(Value);
  else
    FCommands.front() = Value;
}

ByteArray TCommandSSHTunnel::CommandB() const { return platform::BytesOf(Command()); }

void TCommandSSHTunnel::SetCommandB(std::span<const uint8_t> Value) { SetCommand(platform::StringOf(Value)); }

// --- TSubsystemSSHTunnel ---

std::string TSubsystemSSHTunnel::Subsystem() const { return platform::StringOf(FSubsystem); }

void TSubsystemSSHTunnel::SetSubsystem(std::string_view Value) { FSubsystem = platform::BytesOf(Value); }

// --- TSSHTunnelList ---

TSSHTunnelList::~TSSHTunnelList() {
  if (FSSHClass) FSSHClass->SetTunnelList(nullptr);
  // The pointers are reset directly because RemoveTunnel would erase from FList while this loop
  // walks it.
  for (TCustomSSHTunnel* Tunnel : FList) Tunnel->FTunnelList = nullptr;
}

TCustomSSHTunnel* TSSHTunnelList::Tunnels(size_t Index) const noexcept {
  return Index < FList.size() ? FList[Index] : nullptr;
}

int32_t TSSHTunnelList::AddTunnel(TCustomSSHTunnel& Tunnel) {
  if (std::find(FList.begin(), FList.end(), &Tunnel) != FList.end()) return -1;
  // Has to come before the assignment below: the old list's RemoveTunnel sets the link to null and
  // would wipe out the new one.
  if (Tunnel.FTunnelList) Tunnel.FTunnelList->RemoveTunnel(Tunnel);
  Tunnel.FTunnelList = this;
  FList.push_back(&Tunnel);
  return static_cast<int32_t>(FList.size() - 1);
}

void TSSHTunnelList::RemoveTunnel(TCustomSSHTunnel& Tunnel) {
  const auto Found = std::find(FList.begin(), FList.end(), &Tunnel);
  // A tunnel that is not in this list keeps its link to the list it is in.
  if (Found == FList.end()) return;
  FList.erase(Found);
  Tunnel.FTunnelList = nullptr;
}

// The name matters for subsystems alone; a shell or command search returns the first tunnel of
// that class or one derived from it. Searching for "SFTP" compares each Subsystem with "sftp".
TCustomSSHTunnel* TSSHTunnelList::FindTunnel(std::string_view SubSystemType, std::string_view SubSystemName) const {
  const std::string Type = platform::LowerCaseASCII(SubSystemType);
  const std::string Name = platform::LowerCaseASCII(SubSystemName);
  for (TCustomSSHTunnel* Tunnel : FList) {
    if (Type == "shell" && dynamic_cast<TShellSSHTunnel*>(Tunnel)) return Tunnel;
    if (Type == "command" && dynamic_cast<TCommandSSHTunnel*>(Tunnel)) return Tunnel;
    if (Type == "subsystem")
      if (const auto* Subsystem = dynamic_cast<TSubsystemSSHTunnel*>(Tunnel); Subsystem && Subsystem->Subsystem() == Name)
        return Tunnel;
  }
  return nullptr;
}

}  // namespace corvane::ssh
