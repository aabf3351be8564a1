// The SSH server's connection protocol (RFC 4254): channels the client opens, their requests,
// data both ways under the flow-control windows, EOF and close. Every decision is the owner's,
// through events; the replies are sent here.
#include <algorithm>

#include "platform/Text.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

// These reason codes go out in the open-failure message with the values set by RFC 4254, so they
// must not be renumbered.
constexpr uint32_t OpenAdministrativelyProhibited = 1;
constexpr uint32_t OpenConnectFailed = 2;
constexpr uint32_t OpenResourceShortage = 4;
constexpr uint32_t OpenUnknownChannelType = 3;

// Remembers which worker a request has earned, so that AnswerChannelRequest can send the reply
// before starting it.
enum class TStart : uint8_t { None, Shell, Command, Subsystem };

// Leaves a channel request whose handling has ended the connection: nothing more is done for
// it (HandleChannelRequest catches it).
[[noreturn]] void AbandonRequest() { throw ESSHSilentException(SSilentExceptionMessage); }

}  // namespace

// Reads the message number and passes the reader, standing just after it, to the handler. Payload
// must not be empty.
void TSSHServer::DispatchConnectionMessage(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  switch (Payload[0]) {
    case SSH_MSG_GLOBAL_REQUEST: return HandleGlobalRequest(Reader);
    case SSH_MSG_CHANNEL_OPEN: return HandleChannelOpen(Reader);
    case SSH_MSG_CHANNEL_OPEN_CONFIRMATION: return HandleChannelOpenConfirmation(Reader);
    case SSH_MSG_CHANNEL_OPEN_FAILURE: return HandleChannelOpenFailure(Reader);
    case SSH_MSG_CHANNEL_WINDOW_ADJUST: return HandleWindowAdjust(Reader);
    case SSH_MSG_CHANNEL_DATA: return HandleChannelData(Reader, false);
    case SSH_MSG_CHANNEL_EXTENDED_DATA: return HandleChannelData(Reader, true);
    case SSH_MSG_CHANNEL_EOF: return HandleChannelEOF(Reader);
    case SSH_MSG_CHANNEL_CLOSE: return HandleChannelClose(Reader);
    case SSH_MSG_CHANNEL_REQUEST: return HandleChannelRequest(Reader);
    case SSH_MSG_CHANNEL_SUCCESS:
      // A success message for a channel that does not exist is a protocol error, whereas a failure
      // message is read and ignored.
      if (!FindChannel(Reader.ReadUInt32())) Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
      return;
    case SSH_MSG_CHANNEL_FAILURE:
      Reader.ReadUInt32();
      return;
    case SSH_MSG_REQUEST_SUCCESS:
    case SSH_MSG_REQUEST_FAILURE:
      // Answers to global requests, which this server does not make.
      return;
    default:
      // An unknown message number does not end the connection; the client is told that the message
      // is not supported.
      SendUnimplemented();
      return;
  }
}

// --- opening ---

std::shared_ptr<TSSHServerTunnelConnection> TSSHServer::CreateChannel(uint32_t RemoteChannel, uint32_t Window,
                                                                      uint32_t MaxPacket) {
  // Builds a channel from the client's figures, registers it and confirms it. All checks and
  // refusals must come before this call, because the client holds an open channel once the
  // confirmation is sent.
  auto Channel = std::make_shared<TSSHServerTunnelConnection>();
  Channel->SetRemoteChannel(RemoteChannel);
  Channel->SetWindowSize(Window);
  Channel->SetMaxPacketSize(MaxPacket);
  // The same constant is announced to the client below. The two must agree, or TakeWindow would
  // measure incoming data against a window the client was not given.
  Channel->SetLocalWindowSize(static_cast<int32_t>(SSH_SERVER_CHANNEL_WINDOW));
  AttachChannel(Channel);
  auto Writer = BeginMessage(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
  // The client's number comes first so that it can match the answer to its request; the second is
  // the number it must use for this channel from now on.
  Writer.WriteUInt32(RemoteChannel).WriteUInt32(Channel->LocalChannel());
  Writer.WriteUInt32(SSH_SERVER_CHANNEL_WINDOW).WriteUInt32(SSH_SERVER_CHANNEL_MAX_PACKET);
  SendPacket(Writer.Length());
  return Channel;
}

// Refuses an open request. No channel exists at this point, so the client's own number is all that
// identifies the request.
void TSSHServer::SendOpenFailure(uint32_t RemoteChannel, uint32_t Reason, std::string_view Description) {
  auto Writer = BeginMessage(SSH_MSG_CHANNEL_OPEN_FAILURE);
  Writer.WriteUInt32(RemoteChannel).WriteUInt32(Reason).WriteString(Description).WriteString(std::string_view());
  SendPacket(Writer.Length());
}

// Each known type goes through the same steps: ask the owner, refuse or check the packet size,
// create and confirm the channel, then raise the open event. That event comes last so that its
// handler gets a channel the client already knows about.
void TSSHServer::HandleChannelOpen(TSSHReader& Reader) {
  const std::string Type = Reader.ReadStringBytes();
  const uint32_t Sender = Reader.ReadUInt32();
  const uint32_t Window = Reader.ReadUInt32();
  const uint32_t MaxPacket = Reader.ReadUInt32();
  // Zero or a negative maximum means no limit. With a maximum of 10 and 10 channels open, 10 >= 10
  // refuses the eleventh. The test precedes the type, so it counts sessions and forwardings
  // together.
  if (FMaxChannels > 0 && FChannels.size() >= static_cast<size_t>(FMaxChannels)) {
    if (OnChannelLimit) OnChannelLimit(*this, Type);
    return SendOpenFailure(Sender, OpenResourceShortage, "Too many channels");
  }
  if (Type == "session") {
    // Sessions are allowed unless a handler objects. The forwarding types below start from false
    // and need a handler that agrees.
    bool Accept = true;
    if (OnBeforeOpenSession) OnBeforeOpenSession(*this, Accept);
    if (!Accept) return SendOpenFailure(Sender, OpenAdministrativelyProhibited, "Forbidden");
    // A maximum packet size of zero would leave no room for a single byte of data, so such a
    // channel could not be used.
    if (MaxPacket == 0) return SendOpenFailure(Sender, OpenConnectFailed, "Invalid maximum packet size");
    const auto Channel = CreateChannel(Sender, Window, MaxPacket);
    Channel->SetSessionRequested(true);
    if (OnOpenSession) OnOpenSession(*this, Channel);
  } else if (Type == "direct-tcpip") {
    const std::string Host = Reader.ReadStringBytes();
    const auto Port = static_cast<int32_t>(Reader.ReadUInt32());
    const std::string Origin = Reader.ReadStringBytes();
    const auto OriginPort = static_cast<int32_t>(Reader.ReadUInt32());
    bool Accept = false;
    if (OnBeforeOpenClientForwarding) OnBeforeOpenClientForwarding(*this, Host, Port, Origin, OriginPort, Accept);
    if (!Accept) return SendOpenFailure(Sender, OpenAdministrativelyProhibited, "Forbidden");
    if (MaxPacket == 0) return SendOpenFailure(Sender, OpenConnectFailed, "Invalid maximum packet size");
    // The connection is attempted before the channel is confirmed, while a failure can still be
    // reported as a refused open together with the handler's error text. Without this handler the
    // channel is opened straight away.
    if (OnConnectClientForwarding) {
      bool Connected = false;
      std::string Error;
      OnConnectClientForwarding(*this, Host, Port, Connected, Error);
      if (!Connected) return SendOpenFailure(Sender, OpenConnectFailed, Error);
    }
    const auto Channel = CreateChannel(Sender, Window, MaxPacket);
    if (OnOpenClientForwarding) OnOpenClientForwarding(*this, Channel, Host, Port, Origin, OriginPort);
  } else if (Type == "x11") {
    const std::string Origin = Reader.ReadStringBytes();
    const auto OriginPort = static_cast<int32_t>(Reader.ReadUInt32());
    bool Accept = false;
    if (OnBeforeOpenX11Forwarding) OnBeforeOpenX11Forwarding(*this, Origin, OriginPort, Accept);
    if (!Accept) return SendOpenFailure(Sender, OpenAdministrativelyProhibited, "Forbidden");
    if (MaxPacket == 0) return SendOpenFailure(Sender, OpenConnectFailed, "Invalid maximum packet size");
    const auto Channel = CreateChannel(Sender, Window, MaxPacket);
    if (OnOpenX11Forwarding) OnOpenX11Forwarding(*this, Channel, Origin, OriginPort);
  } else {
    SendOpenFailure(Sender, OpenUnknownChannelType, "unknown channel type");
  }
}

// Gives null both for an unknown number and for a channel of another kind, so callers handle the
// two alike.
std::shared_ptr<TSSHServerTunnelConnection> TSSHServer::FindServerChannel(uint32_t LocalChannel) const {
  return std::dynamic_pointer_cast<TSSHServerTunnelConnection>(FindChannel(LocalChannel));
}

// --- requests ---

void TSSHServer::SendChannelReply(uint32_t RemoteChannel, bool Success) {
  // The reply carries the client's number for the channel, not the local one under which the
  // request arrived.
  SendPacket(BeginMessage(Success ? SSH_MSG_CHANNEL_SUCCESS : SSH_MSG_CHANNEL_FAILURE).WriteUInt32(RemoteChannel).Length());
}

// Catches only the exception that AbandonRequest throws; any other one, such as a decoding error,
// passes on to the caller.
void TSSHServer::HandleChannelRequest(TSSHReader& Reader) {
  try {
    AnswerChannelRequest(Reader);
  } catch (const ESSHSilentException&) {
    // The connection has ended; the request is over.
  }
}

// Works in three stages: the type's branch reads its fields and sets Result and Start, the reply
// goes out if one was asked for, and then the chosen worker is started. A missing channel is not
// an error in the first stage, so the branches test Channel before using it.
void TSSHServer::AnswerChannelRequest(TSSHReader& Reader) {
  const uint32_t Recipient = Reader.ReadUInt32();
  const std::string Type = Reader.ReadStringBytes();
  const bool WantReply = Reader.ReadBoolean();
  auto Channel = FindServerChannel(Recipient);
  // A channel this side has closed takes no more requests.
  if (Channel && Channel->LocalChannelClosed()) Channel.reset();
  // A session runs one program: the first shell, exec or subsystem that is accepted marks it
  // completed, and a later one on the same channel is answered with a failure.
  const bool Startable = Channel && Channel->SessionRequested() && !Channel->SessionCompleted();
  bool Result = false;
  TStart Start = TStart::None;
  std::string Argument;

  if (Type == "env") {
    // Environment requests are answered with success, but the variable is neither read nor kept.
    Result = true;
  } else if (Type == "shell") {
    // A shell request on a channel that is not a session ends the connection, while exec and
    // subsystem in the same place merely fail.
    if (Channel && !Channel->SessionRequested()) {
      DisconnectAndClose(SSH_ERROR_PROTOCOL_ERROR, "Invalid channel ID");
      AbandonRequest();
    }
    if (Startable) {
      Result = true;
      if (OnBeforeOpenShell) OnBeforeOpenShell(*this, Channel, Result);
      if (Result) Start = TStart::Shell;
    }
  } else if (Type == "exec") {
    Argument = RemoteToString(Reader.ReadStringView());
    if (Startable) {
      Result = true;
      if (OnBeforeOpenCommand) OnBeforeOpenCommand(*this, Channel, Argument, Result);
      if (Result) Start = TStart::Command;
    }
  } else if (Type == "subsystem") {
    Argument = RemoteToString(Reader.ReadStringView());
    // The list is consulted before the owner: a subsystem that is not on it fails without raising
    // OnBeforeOpenSubsystem.
    const bool Allowed = std::any_of(FAllowedSubsystems.begin(), FAllowedSubsystems.end(),
                                     [&](const std::string& Name) { return platform::SameTextASCII(Name, Argument); });
    if (Startable && Allowed) {
      Result = true;
      if (OnBeforeOpenSubsystem) OnBeforeOpenSubsystem(*this, Argument, Channel, Result);
      if (Result) Start = TStart::Subsystem;
    }
  } else if (Type == "window-change") {
    const auto Cols = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Rows = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Width = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Height = static_cast<int32_t>(Reader.ReadUInt32());
    if (Channel) Channel->DoWindowChanged(Cols, Rows, Width, Height);
    return;  // never answered
  } else if (Type == "signal") {
    // A signal request must not ask for a reply; one that does ends the connection.
    if (WantReply) {
      Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
      AbandonRequest();
    }
    Reader.ReadStringView();
    Result = Channel != nullptr;
  } else if (Type == "x11-req") {
    const bool Single = Reader.ReadBoolean();
    const std::string Protocol = Reader.ReadStringBytes();
    const std::string Cookie = Reader.ReadStringBytes();
    const auto Screen = static_cast<int32_t>(Reader.ReadUInt32());
    // Result is still false here, so X11 forwarding is refused unless a handler agrees.
    if (OnX11ForwardingRequest) OnX11ForwardingRequest(*this, Single, Protocol, Cookie, Screen, Result);
  } else if (Type == "pty-req") {
    const auto Terminal = Reader.ReadStringView();
    const auto Cols = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Rows = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Width = static_cast<int32_t>(Reader.ReadUInt32());
    const auto Height = static_cast<int32_t>(Reader.ReadUInt32());
    // The fields are read in wire order before this point because the terminal modes come last in
    // the message. The result goes into the server's FTerminalInfo, so a later pty-req overwrites
    // an earlier one.
    DecodeTerminalModes(Reader.ReadStringView(), FTerminalInfo);
    FTerminalInfo.SetCols(Cols);
    FTerminalInfo.SetRows(Rows);
    FTerminalInfo.SetWidth(Width);
    FTerminalInfo.SetHeight(Height);
    FTerminalInfo.SetTerminalType(platform::StringOf(Terminal));
    if (Channel && Channel->SessionRequested()) {
      // A terminal is granted on any open session channel unless the handler objects; on other
      // channels Result stays false.
      Result = true;
      if (OnTerminalRequest) OnTerminalRequest(*this, Channel, FTerminalInfo, Result);
    }
  }

  if (WantReply) {
    // Looked up again because an event handler may have removed the channel meanwhile, and because
    // the first lookup was reset for a channel closed on this side. The two cases differ here: a
    // channel that is gone ends the connection, a closed one that still waits for the client's
    // close is passed over in silence.
    Channel = FindServerChannel(Recipient);
    if (!Channel) {
      DoSSHError(SSH_ERROR_PROTOCOL_ERROR);
      DisconnectAndClose(SSH_ERROR_INVALID_PACKET, "Invalid packet");
      AbandonRequest();
    }
    if (Channel->LocalChannelClosed()) return;
    SendChannelReply(Channel->RemoteChannel(), Result);
  }
  // The worker starts once the client has its reply.
  if (Start == TStart::None || !Channel) return;
  // Set before the event, so that the session counts as started even while the handler is running
  // or when there is none.
  Channel->SetSessionCompleted(true);
  switch (Start) {
    case TStart::Shell:
      if (OnOpenShell) OnOpenShell(*this, Channel);
      break;
    case TStart::Command:
      if (OnOpenCommand) OnOpenCommand(*this, Channel, Argument);
      break;
    case TStart::Subsystem:
      if (OnOpenSubsystem) OnOpenSubsystem(*this, Channel, Argument);
      break;
    case TStart::None:
      break;
  }
}

// --- data, EOF, close ---

void TSSHServer::HandleChannelData(TSSHReader& Reader, bool Extended) {
  // Every byte that arrives is charged to the window, and the charge is given back through
  // DataConsumed once the data has been used. The path through this method decides who reports
  // that.
  const uint32_t Recipient = Reader.ReadUInt32();
  if (Extended) Reader.ReadUInt32();  // the data type: every kind is taken alike
  const uint32_t Length = Reader.ReadUInt32();
  const auto Data = Reader.ReadBytes(Length);
  const auto Channel = FindServerChannel(Recipient);
  // Data for an unknown channel is dropped without an error, unlike an EOF or a close.
  if (!Channel) return;
  // The client may send no more than the window it was granted.
  if (!Channel->TakeWindow(Length))
    return Fail(SSH_ERROR_PROTOCOL_ERROR, SSH_ERROR_PROTOCOL_ERROR, "Channel window exceeded");
  // Ordinary data goes to the reader only if somebody listens and this side has not closed the
  // channel.
  const bool Taken = !Channel->LocalChannelClosed() && !Extended && Channel->OnData;
  if (Taken) {
    // DataConsumed is not called on this path: the bytes are now with the reader, and reporting
    // them here would reopen the window before they are used.
    Channel->DoData(Data);
    return;
  }
  // Nobody keeps these bytes: they count as consumed at once.
  if (Extended && !Channel->LocalChannelClosed()) Channel->DoExtendedData(Data);
  // This also runs for a channel closed on this side, whose data is discarded but still has to be
  // accounted for.
  Channel->DataConsumed(Length);
}

void TSSHServer::HandleWindowAdjust(TSSHReader& Reader) {
  const uint32_t Recipient = Reader.ReadUInt32();
  const uint32_t Bytes = Reader.ReadUInt32();
  const auto Channel = FindServerChannel(Recipient);
  if (!Channel) return;
  // The window must grow first, or the sends below would find no room. They pass no new data and
  // only push out what is queued.
  Channel->AdjustWindow(Bytes);
  // What waited for window goes out, standard error first.
  Channel->SendExtendedData({});
  Channel->SendData({});
}

void TSSHServer::HandleChannelEOF(TSSHReader& Reader) {
  const auto Channel = FindServerChannel(Reader.ReadUInt32());
  if (!Channel) return Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
  // The client sends no more; it still takes what the worker sends until the worker ends.
  Channel->DoEOF();
}

void TSSHServer::HandleChannelClose(TSSHReader& Reader) {
  const auto Channel = FindServerChannel(Reader.ReadUInt32());
  if (!Channel) return Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
  // Completes the closing handshake. If this side has not closed yet, it answers with its own
  // close; if it has, the client's message was the answer and nothing is sent.
  Channel->SetRemoteChannelClosed(true);
  if (!Channel->LocalChannelClosed()) {
    // Marked before the message is sent, so that the channel already counts as closed here and no
    // second close follows.
    Channel->SetLocalChannelClosed(true);
    SendChannelClose(Channel->RemoteChannel());
  }
  // The event runs while the channel is still registered. The local shared pointer keeps the
  // object alive after its removal, which the test at the end needs.
  Channel->DoChannelClose(Channel->CloseType());
  RemoveChannel(*Channel);
  // Forwarding channels come and go under a client that may have no session at all
  // ("ssh -N"): only the end of the last session ends the connection.
  if (FCloseIfNoActiveTunnels && Channel->SessionRequested() && FChannels.empty()) DoCloseConnection();
}

void TSSHServer::FlushChannelsAfterKeyExchange() {
  // Forwarding opens that were held back are sent before the channels flush their data.
  SendForwardingOpens();
  // Iterates over a copy, because flushing may close a channel and change FChannels during the
  // loop. The copied pointers also keep each channel alive until its turn.
  const auto Channels = FChannels;
  for (const auto& Channel : Channels)
    if (const auto Server = std::dynamic_pointer_cast<TSSHServerTunnelConnection>(Channel))
      Server->FlushAfterKeyExchange(*this);
}

}  // namespace corvane::ssh
