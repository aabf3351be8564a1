// Socket operations of the TCP forwarding handlers.
#include "ssh/SSHTCPForwardingHandler.h"

#include <limits>

#include "ssh/SSHUtils.h"

namespace corvane::ssh {

// Relays bytes between a channel and the TCP socket that FSocket points at, and treats a missing
// socket as a closed one: queries answer false, close and shutdown do nothing, send and receive
// throw. The client handler owns its socket in FClientSocket and keeps FSocket as a plain alias,
// so the two change together. InitializeHandler installs an unconnected socket and would replace
// one given earlier, so SetConnection has to come after it and before OpenSocket.
void TBuiltinTCPForwardingSSHSubsystemHandler::CloseSocket() {
  if (FSocket) FSocket->Close(false);
}

bool TBuiltinTCPForwardingSSHSubsystemHandler::SocketCanReceive(int32_t TimeoutMs) {
  return FSocket && FSocket->CanReceive(TimeoutMs);
}

bool TBuiltinTCPForwardingSSHSubsystemHandler::SocketConnected() { return FSocket && FSocket->Connected(); }

size_t TBuiltinTCPForwardingSSHSubsystemHandler::SocketSend(std::span<const uint8_t> Buffer) {
  const int64_t Sent = FSocket ? FSocket->Send(Buffer) : -1;
  if (Sent < 0) throw ESSHError("Socket send failed");
  return static_cast<size_t>(Sent);
}

size_t TBuiltinTCPForwardingSSHSubsystemHandler::SocketReceive(std::span<uint8_t> Buffer) {
  // No socket counts as a failure, while a result of 0 is returned as a count.
  const int64_t Received = FSocket ? FSocket->Receive(Buffer) : -1;
  if (Received < 0) throw ESSHError("Socket receive failed");
  return static_cast<size_t>(Received);
}

void TBuiltinTCPForwardingSSHSubsystemHandler::SocketShutdownSend() {
  if (FSocket) FSocket->ShutdownSend();
}

void TClientTCPForwardingSSHSubsystemHandler::InitializeHandler() {
  FClientSocket = std::make_unique<platform::TSocket>();
  FSocket = FClientSocket.get();
}

void TClientTCPForwardingSSHSubsystemHandler::FinalizeHandler() {
  TTCPForwardingSSHSubsystemHandler::FinalizeHandler();
  // The alias goes before the object it points at.
  FSocket = nullptr;
  FClientSocket.reset();
}

void TClientTCPForwardingSSHSubsystemHandler::SetConnection(std::unique_ptr<platform::TSocket> Connection) {
  FClientSocket = std::move(Connection);
  FSocket = FClientSocket.get();
}

void TClientTCPForwardingSSHSubsystemHandler::OpenSocket() {
  if (FClientSocket->Connected()) return;
  // Without this check the cast below would wrap: 65558 would connect to port 22.
  if (Port() < 0 || Port() > std::numeric_limits<uint16_t>::max()) {
    FConnectError = "connect: port " + std::to_string(Port()) + " is out of range";
  } else if (!FClientSocket->Connect(Host(), static_cast<uint16_t>(Port()), ConnectTimeoutMs)) {
    FConnectError = FClientSocket->LastError();
  }
  // The relay loop sees the socket unconnected and closes the channel.
}

}  // namespace corvane::ssh
