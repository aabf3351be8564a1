// Global requests and remote port forwarding (RFC 4254 sections 4 and 7): "tcpip-forward" and
// "cancel-tcpip-forward", decided by the owner through events, and the "forwarded-tcpip"
// channels the server opens for connections the owner accepted on a granted port.
#include <algorithm>
#include <limits>

#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

constexpr uint32_t LargestPort = std::numeric_limits<uint16_t>::max();

}  // namespace

void TSSHServer::HandleGlobalRequest(TSSHReader& Reader) {
  const std::string Name = Reader.ReadStringBytes();
  const bool WantReply = Reader.ReadBoolean();
  bool Success = false;
  std::optional<uint32_t> BoundPort;
  if (Name == "tcpip-forward" || Name == "cancel-tcpip-forward") {
    const std::string Address = Reader.ReadStringBytes();
    const uint32_t Port = Reader.ReadUInt32();
    Success = Name == "tcpip-forward" ? RequestServerForwarding(Address, Port, BoundPort)
                                      : CancelServerForwarding(Address, Port);
  }
  // Every other request is refused, OpenSSH's keep-alive among them: an answer is all that a
  // keep-alive asks for.
  if (!WantReply) return;
  auto Writer = BeginMessage(Success ? SSH_MSG_REQUEST_SUCCESS : SSH_MSG_REQUEST_FAILURE);
  if (BoundPort) Writer.WriteUInt32(*BoundPort);
  SendPacket(Writer.Length());
}

bool TSSHServer::RequestServerForwarding(const std::string& Address, uint32_t Port,
                                         std::optional<uint32_t>& BoundPort) {
  if (!OnServerForwardingRequest || Port > LargestPort) return false;
  const auto Listed = [&](int32_t ListedPort) {
    return std::any_of(FAllowedServerForwardings.begin(), FAllowedServerForwardings.end(),
                       [&](const TSSHServerForwarding& F) { return F.Host == Address && F.Port == ListedPort; });
  };
  if (Listed(static_cast<int32_t>(Port))) return false;
  bool Accept = false;
  int32_t RealPort = static_cast<int32_t>(Port);
  OnServerForwardingRequest(*this, Address, static_cast<int32_t>(Port), Accept, RealPort);
  // A port no listener can have bound is no grant.
  if (!Accept || RealPort <= 0 || RealPort > static_cast<int32_t>(LargestPort)) return false;
  FAllowedServerForwardings.push_back({Address, RealPort});
  if (Port == 0) BoundPort = static_cast<uint32_t>(RealPort);
  return true;
}

bool TSSHServer::CancelServerForwarding(const std::string& Address, uint32_t Port) {
  if (Port > LargestPort) return false;
  if (OnServerForwardingCancel) OnServerForwardingCancel(*this, Address, static_cast<int32_t>(Port));
  const auto Found = std::find_if(
      FAllowedServerForwardings.begin(), FAllowedServerForwardings.end(),
      [&](const TSSHServerForwarding& F) { return F.Host == Address && F.Port == static_cast<int32_t>(Port); });
  if (Found == FAllowedServerForwardings.end()) return false;
  FAllowedServerForwardings.erase(Found);
  return true;
}

bool TSSHServer::OpenServerForwarding(const std::string& Address, int32_t Port, const std::string& SrcHost,
                                      int32_t SrcPort, void* Data) {
  platform::TWriteLock Lock(SharedResource());
  if (!FConnectionOpen || !Active()) return false;
  auto Channel = std::make_shared<TSSHServerTunnelConnection>();
  Channel->SetRemoteChannel(std::numeric_limits<uint32_t>::max());
  Channel->SetLocalWindowSize(static_cast<int32_t>(SSH_SERVER_CHANNEL_WINDOW));
  Channel->SetServerPF(true);
  Channel->SetData(Data);
  AttachChannel(Channel);
  FPendingForwardings.push_back({Channel->LocalChannel(), Address, Port, SrcHost, SrcPort, false});
  // No message but key exchange's may go out while one runs: the open then waits for it.
  if (!FNegotiationInProgress) SendForwardingOpens();
  return true;
}

void TSSHServer::SendForwardingOpens() {
  for (auto& Pending : FPendingForwardings) {
    if (Pending.Sent) continue;
    Pending.Sent = true;
    auto Writer = BeginMessage(SSH_MSG_CHANNEL_OPEN);
    Writer.WriteString(std::string_view("forwarded-tcpip")).WriteUInt32(Pending.LocalChannel);
    Writer.WriteUInt32(SSH_SERVER_CHANNEL_WINDOW).WriteUInt32(SSH_SERVER_CHANNEL_MAX_PACKET);
    Writer.WriteString(std::string_view(Pending.Address)).WriteUInt32(static_cast<uint32_t>(Pending.Port));
    Writer.WriteString(std::string_view(Pending.SrcHost)).WriteUInt32(static_cast<uint32_t>(Pending.SrcPort));
    SendPacket(Writer.Length());
  }
}

std::shared_ptr<TSSHServerTunnelConnection> TSSHServer::TakePendingForwarding(uint32_t LocalChannel) {
  const auto Found = std::find_if(FPendingForwardings.begin(), FPendingForwardings.end(),
                                  [&](const TSSHPendingForwarding& P) { return P.LocalChannel == LocalChannel && P.Sent; });
  if (Found == FPendingForwardings.end()) return nullptr;
  FPendingForwardings.erase(Found);
  return FindServerChannel(LocalChannel);
}

void TSSHServer::HandleChannelOpenConfirmation(TSSHReader& Reader) {
  const uint32_t Recipient = Reader.ReadUInt32();
  const uint32_t Sender = Reader.ReadUInt32();
  const uint32_t Window = Reader.ReadUInt32();
  const uint32_t MaxPacket = Reader.ReadUInt32();
  // Only a channel this side opened, and only once.
  const auto Channel = TakePendingForwarding(Recipient);
  if (!Channel) return Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
  Channel->SetRemoteChannel(Sender);
  Channel->SetWindowSize(Window);
  Channel->SetMaxPacketSize(MaxPacket);
  if (OnOpenServerForwarding) OnOpenServerForwarding(*this, Channel);
}

void TSSHServer::HandleChannelOpenFailure(TSSHReader& Reader) {
  const uint32_t Recipient = Reader.ReadUInt32();
  Reader.ReadUInt32();  // the reason code: the description says it for people
  const auto Description = Reader.ReadStringView();
  if (!Description.empty()) DoDebugData(Description);
  const auto Channel = TakePendingForwarding(Recipient);
  if (!Channel) return Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
  // The channel never opened: it leaves without a close event.
  RemoveChannel(*Channel);
  if (OnServerForwardingFailed) OnServerForwardingFailed(*this, Channel->Data());
}

}  // namespace corvane::ssh
