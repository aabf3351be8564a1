// The SSH server engine: lifecycle, identification lines, dispatch by message number and
// connection state, the transport's own messages and the channel sends.
#include "ssh/SSHServer.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace corvane::ssh {

namespace {

// Also the size of the first receive request, so bytes of the first binary packets may arrive
// together with the line.
constexpr int32_t IdentificationLineLimit = 255;
// With a two-byte line end, the longest line sent comes to 255 bytes.
constexpr size_t ServerVersionLimit = 253;
constexpr std::string_view DefaultSoftwareName = "Corvane";
constexpr std::string_view ServiceUserAuth = "ssh-userauth";

constexpr uint32_t SSH_EXTENDED_DATA_STDERR = 1;

std::span<const uint8_t> AsBytes(std::string_view Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

// The position of Needle in Haystack, or npos.
size_t Find(std::span<const uint8_t> Haystack, std::string_view Needle, size_t From = 0) {
  const auto Bytes = AsBytes(Needle);
  // Guards the iterator arithmetic below, which would be undefined for a start beyond the end.
  if (From > Haystack.size()) return std::string_view::npos;
  const auto At = std::search(Haystack.begin() + static_cast<std::ptrdiff_t>(From), Haystack.end(), Bytes.begin(),
                              Bytes.end());
  return At == Haystack.end() ? std::string_view::npos : static_cast<size_t>(At - Haystack.begin());
}

}  // namespace

TSSHServer::TSSHServer() {
  FAuthenticationTypes = SSH_AUTH_TYPE_PUBLICKEY | SSH_AUTH_TYPE_PASSWORD | SSH_AUTH_TYPE_HOSTBASED | SSH_AUTH_TYPE_KEYBOARD;
}

TSSHServer::~TSSHServer() {
  ReleaseLink();
  try {
    StopCompression();
  } catch (...) {
    // Ending a stream whose peer is gone has nothing to report.
  }
}

// --- lifecycle ---

void TSSHServer::Open() {
  platform::TWriteLock Lock(SharedResource());
  try {
    StopCompression();
  } catch (...) {
    // The previous connection's stream ends either way.
  }
  FInBufferIndex = 0;
  FInPacketStart = 0;
  // The first reads collect up to a full identification line; ProcessIdentificationLine later
  // switches this to packet block sizes.
  FInBufferNeeded = IdentificationLineLimit;
  FReceiveState = rsRecordHeaderWanted;
  FServerState = ssBefore;
  FClientSoftwareName.clear();
  FClientCloseReason.clear();
  FLastError = 0;
  FSSH2State = stNotEncrypted;
  ClearChannels();
  FLastChannelIndex = 0;
  // Both directions count from zero on a new connection; the client's number also appears in
  // UNIMPLEMENTED replies.
  FSSH2ClientSequenceNumber = 0;
  FSSH2ServerSequenceNumber = 0;
  FSSH2Params = TSSH2Params{};
  FSSH2AuthenticationPassed = false;
  ResetAuthentication();
  FActiveService = spsNone;
  FKexState = TSSHKexState::ksIdle;
  FKexInitSent = FAfterSendKexInit = FNegotiationInProgress = FIgnoreNextKexPacket = false;
  FHostKeyIndex = -1;
  FKexKeyIndex = -1;
  // Drops the ciphers, keys and MACs of the previous connection, because a new one starts in clear
  // until its own key exchange completes.
  FInputCrypto.reset();
  FOutputCrypto.reset();
  FInputKeyMaterial.reset();
  FOutputKeyMaterial.reset();
  FInputMAC.reset();
  FOutputMAC.reset();
  FInSpool.clear();
  FTotalBytesSent = 0;
  FTotalBytesReceived = 0;
  // Set before anything is sent: DisconnectAndClose does nothing while this is false, so a failure
  // during the first send could not be reported to the peer.
  FConnectionOpen = true;
  // Comes last because it moves FServerState on from ssBefore, after which incoming bytes are
  // parsed against the state reset above.
  SendIdentificationLine();
}

void TSSHServer::Close(int32_t ErrorCode, std::string_view Reason) {
  platform::TWriteLock Lock(SharedResource());
  DisconnectAndClose(ErrorCode, Reason);
  FServerState = ssBefore;
}

// Closes the channels and then the link without sending a DISCONNECT itself, unlike the overload
// that takes a reason.
void TSSHServer::Close(bool) {
  platform::TWriteLock Lock(SharedResource());
  // A copy: each close may change the list.
  for (const auto& Channel : std::vector(FChannels)) Channel->Close(false);
  DoCloseConnection();
  FServerState = ssBefore;
}

void TSSHServer::DoCloseConnection() {
  // Nothing more is read or sent for this connection.
  FConnectionOpen = false;
  // Zero makes DataAvailable return at once and ends the drain loop in ProcessIdentificationLine.
  FInBufferNeeded = 0;
  FInputMAC.reset();
  FOutputMAC.reset();
  TSSHClass::DoCloseConnection();
}

std::string TSSHServer::ClientSoftwareName() const {
  platform::TWriteLock Lock(SharedResource());
  return Latin1ToText(FClientSoftwareName);
}

// --- identification lines ---

void TSSHServer::SendIdentificationLine() {
  // The name is cut at the first space and then at the first hyphen, as both have a meaning in the
  // identification line: "My-Server 1.0" becomes "My-Server" and then "My".
  std::string Name = FSoftwareName.substr(0, FSoftwareName.find(' '));
  Name = Name.substr(0, Name.find('-'));
  // "SSH-2.0-" alone is no valid line: peers refuse it.
  if (std::all_of(Name.begin(), Name.end(), [](char C) { return std::isspace(static_cast<unsigned char>(C)); }))
    Name = DefaultSoftwareName;
  std::string Line = "SSH-2.0-" + Name;
  if (Line.size() > ServerVersionLimit) Line.resize(ServerVersionLimit);
  // Kept without the line end, because the key exchange hash covers the identification strings
  // without CR LF (RFC 4253 section 8).
  FHandshakeParams.ServerVersionString = platform::BytesOf(Line);
  ByteArray Wire = FHandshakeParams.ServerVersionString;
  Wire.insert(Wire.end(), FServerNewLine.begin(), FServerNewLine.end());
  // Set before the bytes go out, so that a reply handled during DoSend already finds the state in
  // which DataAvailable parses a line.
  FServerState = ssIdentificationLineSent;
  DoSend(Wire);
}

void TSSHServer::DataAvailable() {
  platform::TWriteLock Lock(SharedResource());
  // Nothing is wanted, as after DoCloseConnection, so arriving data is left unread.
  if (FInBufferNeeded <= 0) return;
  // Once the line is in, ReadPackets does its own buffering; the code below serves the
  // identification phase only.
  if (FServerState == ssIdentificationLineReceived) {
    ReadPackets();
    return;
  }
  const size_t Wanted = static_cast<size_t>(FInBufferIndex) + static_cast<size_t>(FInBufferNeeded);
  if (FInBuffer.size() < Wanted) FInBuffer.resize(Wanted);
  const int32_t Received =
      DoReceive(std::span(FInBuffer.data() + FInBufferIndex, static_cast<size_t>(FInBufferNeeded)));
  // No data or an error leaves index and need untouched, so the next call continues at the same
  // place.
  if (Received <= 0) return;
  FInBufferIndex += Received;
  // Index and need always add up to the limit in this phase: after 100 of 255 bytes, the next read
  // asks for 155 at offset 100.
  FInBufferNeeded -= Received;
  if (FServerState == ssIdentificationLineSent) ProcessIdentificationLine();
}

void TSSHServer::ProcessIdentificationLine() {
  // The whole of what has arrived is searched again on each call, so a line split over several
  // reads, even between CR and LF, is still found.
  const std::span<const uint8_t> Held(FInBuffer.data(), static_cast<size_t>(FInBufferIndex));
  size_t LineLength = Find(Held, "\r\n");
  size_t EndLength = 2;
  // Position 0 would be an empty line and is treated like a missing line end. The second search
  // accepts clients that end the line with a bare LF.
  if (LineLength == 0 || LineLength == std::string_view::npos) {
    LineLength = Find(Held, "\n");
    EndLength = 1;
    if (LineLength == 0 || LineLength == std::string_view::npos) {
      // Below four bytes there is no verdict yet. From four on the prefix must be present, so "GET
      // " ends the connection at once instead of waiting for a line end; a peer that does send the
      // prefix still gets no more than 255 bytes to finish its line.
      if ((Held.size() >= 4 && Find(Held, SSHIdentificationPrefix) == std::string_view::npos) ||
          Held.size() >= static_cast<size_t>(IdentificationLineLimit)) {
        DoSSHError(SSH_ERROR_INVALID_IDENTIFICATION_STRING);
        DoCloseConnection();
      }
      return;
    }
    FServerNewLine.assign(1, '\n');
  }
  // From here on DataAvailable hands over to ReadPackets, which the drain loop at the end of this
  // method depends on.
  FServerState = ssIdentificationLineReceived;
  if (const int32_t Error = ParseIdentificationLine(Held.first(LineLength))) {
    // No DISCONNECT: a peer that sent no valid line would not understand one.
    DoSSHError(Error);
    DoCloseConnection();
    return;
  }
  // Sent only after the parse has stored the client's version string and accepted its protocol
  // version.
  SendKexInit();
  // Whatever follows the line already belongs to binary packets. It is copied out before the index
  // reset below lets FInBuffer be overwritten: a 22-byte line with CR LF in 100 held bytes leaves
  // 76 for the spool.
  FInSpool.assign(Held.begin() + static_cast<std::ptrdiff_t>(LineLength + EndLength), Held.end());
  FReceiveState = rsRecordHeaderWanted;
  FInBufferIndex = 0;
  FInPacketStart = 0;
  // Must be set before the loop below, which feeds the spooled bytes through DataAvailable; the
  // transport need not signal again for bytes it has already delivered.
  FInBufferNeeded = FirstBlockSize();
  while (!FInSpool.empty() && FConnectionOpen && FInBufferNeeded > 0) DataAvailable();
}

int32_t TSSHServer::ParseIdentificationLine(std::span<const uint8_t> Line) {
  // Only a server may send other lines before its identification line (RFC 4253 4.2).
  if (Line.size() <= 7 || Find(Line, SSHIdentificationPrefix) != 0) return SSH_ERROR_INVALID_IDENTIFICATION_STRING;
  // The search starts behind the prefix so as not to find the prefix's own hyphen. In
  // "SSH-2.0-Foo" it stops at index 7, which makes the version the three bytes from index 4,
  // "2.0", and the software name "Foo".
  const size_t Dash = Find(Line, SSHVersionSeparator, SSHIdentificationPrefix.size());
  if (Dash == std::string_view::npos) return SSH_ERROR_INVALID_IDENTIFICATION_STRING;
  const std::string Version = platform::StringOf(Line.subspan(4, Dash - 4));
  // By convention 1.99 marks a peer that speaks 2.0 as well as an older protocol, so it is
  // accepted like 2.0.
  if (Version != "2.0" && Version != "1.99") return SSH_ERROR_UNSUPPORTED_VERSION;
  FClientSoftwareName.assign(Line.begin() + static_cast<std::ptrdiff_t>(Dash + 1), Line.end());
  // The line is stored exactly as received, without its line end, since both sides must feed
  // identical bytes to the key exchange hash.
  FHandshakeParams.ClientVersionString.assign(Line.begin(), Line.end());
  return 0;
}

// --- dispatch ---

void TSSHServer::DispatchPacket(std::span<const uint8_t> Payload) {
  if (DecompressesInput()) {
    try {
      DecompressPayload(Payload);
    } catch (const std::exception& Error) {
      // A compressed stream cannot be resumed after an error, as later packets build on its state,
      // so the connection ends here.
      Fail(SSH_ERROR_COMPRESSION_ERROR, SSH_ERROR_COMPRESSION_ERROR, Error.what());
      return;
    }
    // The payload now points into a member buffer, so handlers must not keep views of it beyond
    // this packet.
    Payload = FDecompressionBuffer;
  }
  if (!Payload.empty()) {
    try {
      DispatchMessage(Payload);
    } catch (const ESSHError&) {
      // A field that does not decode, whatever the message.
      if (FConnectionOpen) Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    }
  }
  // Counted after the dispatch, so SendUnimplemented names the very packet being refused: 3 for
  // the fourth one. Empty payloads and messages that raised ESSHError count as well.
  ++FSSH2ClientSequenceNumber;
}

void TSSHServer::DispatchMessage(std::span<const uint8_t> Payload) {
  const uint8_t Code = Payload[0];
  FSSH2ClientLastMessage = Code;
  // These three message types carry no progress, so a peer that sends nothing else leaves the
  // counter still.
  if (Code != SSH_MSG_IGNORE && Code != SSH_MSG_DEBUG && Code != SSH_MSG_UNIMPLEMENTED)
    FProgressMessages.fetch_add(1, std::memory_order_relaxed);
  const bool Encrypted = FSSH2State == stEncrypted;
  switch (Code) {
    case SSH_MSG_DISCONNECT:
      HandleDisconnect(Payload);
      return;
    case SSH_MSG_IGNORE:
    case SSH_MSG_UNIMPLEMENTED:
      if (OnSpecialMessageReceived) OnSpecialMessageReceived(*this, Code, Payload);
      return;
    case SSH_MSG_DEBUG:
      HandleDebug(Payload);
      return;
    case SSH_MSG_SERVICE_REQUEST:
      // A service before keys would carry passwords in clear and sign an empty session id.
      if (!Encrypted)
        Fail(SSH_ERROR_PROTOCOL_ERROR, SSH_ERROR_PROTOCOL_ERROR, "Service request before key exchange");
      else
        HandleServiceRequest(Payload);
      return;
    // Accepted with or without encryption: the first exchange runs in clear, later ones under the
    // current keys.
    case SSH_MSG_KEXINIT:
      HandleKexInit(Payload);
      return;
    case SSH_MSG_NEWKEYS:
    case SSH_MSG_KEXDH_INIT:
    case SSH_MSG_KEXDH_REPLY:
    case SSH_MSG_KEX_DH_GEX_INIT:
    case SSH_MSG_KEX_DH_GEX_REQUEST:
      HandleKexMessage(Code, Payload);
      return;
    default:
      break;
  }
  // RFC 4250 gives 50 to 79 to user authentication and 80 to 127 to the connection protocol. The
  // first range needs keys and an accepted service request; the second needs a completed
  // authentication too.
  if (Code >= 50 && Code <= 79) {
    if (Encrypted && FActiveService != spsNone)
      DispatchAuthMessage(Payload);
    else
      Fail(SSH_ERROR_PROTOCOL_ERROR, SSH_ERROR_PROTOCOL_ERROR, "Premature use of 'ssh-userauth'");
  } else if (Code >= 80 && Code <= 127) {
    if (Encrypted && FActiveService == spsConn && FSSH2AuthenticationPassed)
      DispatchConnectionMessage(Payload);
    else
      Fail(SSH_ERROR_PROTOCOL_ERROR, SSH_ERROR_PROTOCOL_ERROR, "Premature use of 'ssh-connection'");
  } else if (Encrypted && FSSH2AuthenticationPassed) {
    // An authenticated peer may speak extensions this server does not know (RFC 4253 11.4).
    SendUnimplemented();
  } else {
    // Before authentication an unknown number ends the connection rather than drawing an
    // UNIMPLEMENTED reply.
    Fail(SSH_ERROR_INVALID_MESSAGE_CODE, SSH_ERROR_INVALID_MESSAGE_CODE, "Invalid packet");
  }
}

// --- transport messages ---

void TSSHServer::HandleDisconnect(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  uint32_t Reason = 0;
  std::span<const uint8_t> Description;
  // All fields are decoded before any state changes, so a truncated message is handled purely as
  // an invalid packet.
  try {
    Reason = Reader.ReadUInt32();
    Description = Reader.ReadStringView();
    // The language tag is not used; reading it only checks that the message is complete.
    Reader.ReadStringView();
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  // Stored before the channel and error events below, so their handlers can already read the
  // peer's reason. No DISCONNECT is sent in return.
  FClientCloseReason = RemoteToString(Description);
  FailChannels();
  DoSSHError(static_cast<int32_t>(Reason));
  DoCloseConnection();
}

void TSSHServer::HandleDebug(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  std::span<const uint8_t> Message;
  try {
    // The always-display flag is read only to get past it to the message text.
    Reader.ReadBoolean();
    Message = Reader.ReadStringView();
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  DoDebugData(Message);
}

void TSSHServer::HandleServiceRequest(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  std::span<const uint8_t> Name;
  try {
    Name = Reader.ReadStringView();
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  // Clients may ask for the authentication service again before each attempt (paramiko
  // does): while it runs, that is answered again and its state (the methods a user name has
  // passed) stays. No other service is offered, and none once authentication has succeeded.
  if (platform::StringOf(Name) != ServiceUserAuth || FActiveService == spsConn) {
    Fail(SSH_ERROR_SERVICE_NOT_AVAILABLE, SSH_ERROR_SERVICE_NOT_AVAILABLE, "Bad service id");
    return;
  }
  // Set before the reply goes out, because authentication messages are refused while no service is
  // active.
  FActiveService = spsAuth;
  SendServiceAccept(ServiceUserAuth);
}

void TSSHServer::SendDisconnect(int32_t ReasonCode, std::span<const uint8_t> Description) {
  auto Writer = BeginMessage(SSH_MSG_DISCONNECT);
  Writer.WriteUInt32(static_cast<uint32_t>(ReasonCode));
  // A description longer than the packet allows is cut, never refused.
  Writer.WriteString(Description.first(std::min<size_t>(Description.size(), 1024)));
  // The empty language tag is still required: RFC 4253 gives DISCONNECT three fields after the
  // message number.
  Writer.WriteString(std::string_view());
  SendPacket(Writer.Length());
}

void TSSHServer::SendUnimplemented() {
  SendPacket(BeginMessage(SSH_MSG_UNIMPLEMENTED).WriteUInt32(FSSH2ClientSequenceNumber).Length());
}

void TSSHServer::SendServiceAccept(std::string_view Name) {
  SendPacket(BeginMessage(SSH_MSG_SERVICE_ACCEPT).WriteString(Name).Length());
}

void TSSHServer::DisconnectAndClose(int32_t ReasonCode, std::string_view Text) {
  // Makes a second close harmless, for example when an error handler called from Fail has already
  // closed the connection.
  if (!FConnectionOpen) return;
  // Run on both paths below, so the channels and the link are torn down even if the DISCONNECT
  // cannot be sent; that exception is then passed on to the caller.
  const auto EndConnection = [this] {
    FailChannels();
    DoCloseConnection();
  };
  try {
    SendDisconnect(ReasonCode, StringToRemote(Text));
  } catch (...) {
    EndConnection();
    throw;
  }
  EndConnection();
}

void TSSHServer::FailChannels() {
  // A copy: the close events may change the list.
  for (const auto& Channel : std::vector(FChannels)) Channel->DoChannelClose(ctError);
}

void TSSHServer::Fail(int32_t ErrorCode, int32_t ReasonCode, std::string_view Text) {
  // The error event comes first, while the connection is still open; the DISCONNECT and the
  // teardown follow.
  DoSSHError(ErrorCode);
  DisconnectAndClose(ReasonCode, Text);
}

// --- channel sends ---

void TSSHServer::CloseTunnel(TSSHTunnelConnection& Connection, bool FlushCachedData) {
  // A channel is closed once, and nothing goes out for it during a key exchange.
  if (Connection.LocalChannelClosed()) return;
  // The close is only noted here, to be carried out later. Without FlushCachedData, cached data
  // does not hold it back, but a running key exchange still does.
  if ((FlushCachedData && Connection.HasCachedData()) || FNegotiationInProgress) {
    Connection.SetCloseWhenDataIsSent(true);
    return;
  }
  // Set before the sends below, so a nested call for the same channel returns at the first check
  // instead of sending a second CLOSE.
  Connection.SetLocalChannelClosed(true);
  // The exit report must go out ahead of EOF and CLOSE, since nothing may follow CLOSE on a
  // channel. At most one report is sent, and the status wins if both are set.
  if (Connection.ReturnExitStatus())
    SendChannelRequestExitStatus(Connection);
  else if (Connection.ReturnExitSignal())
    SendChannelRequestExitSignal(Connection);
  // EOF may already have been sent on its own, and it must not be repeated.
  if (!Connection.EOFSent()) {
    SendTunnelEOF(Connection.RemoteChannel());
    Connection.SetEOFSent();
  }
  SendChannelClose(Connection.RemoteChannel());
}

void TSSHServer::SendTunnelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) {
  SendChannelData(RemoteChannel, Buffer, false);
}

void TSSHServer::SendTunnelExtendedData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) {
  SendChannelData(RemoteChannel, Buffer, true);
}

void TSSHServer::SendChannelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer, bool Extended) {
  // Long data is split into several messages, sent in order; an empty buffer sends none.
  while (!Buffer.empty()) {
    const auto Piece = Buffer.first(std::min<size_t>(Buffer.size(), SSH_MAX_CHANNEL_DATA_PIECE));
    // Message number, channel, data type code and the string's length before the data.
    constexpr size_t Fields = 1 + 4 + 4 + 4;
    // The size passed is an upper bound: plain data has no type code and uses 9 of the 13 field
    // bytes, extended data all of them.
    auto Writer = BeginBatchedMessage(Extended ? SSH_MSG_CHANNEL_EXTENDED_DATA : SSH_MSG_CHANNEL_DATA, Fields + Piece.size());
    Writer.WriteUInt32(RemoteChannel);
    if (Extended) Writer.WriteUInt32(SSH_EXTENDED_DATA_STDERR);
    Writer.WriteString(Piece);
    SendPacket(Writer.Length());
    Buffer = Buffer.subspan(Piece.size());
  }
}

void TSSHServer::SendTunnelEOF(uint32_t RemoteChannel) {
  SendPacket(BeginMessage(SSH_MSG_CHANNEL_EOF).WriteUInt32(RemoteChannel).Length());
}

void TSSHServer::SendWindowAdjust(uint32_t RemoteChannel, uint32_t Bytes) {
  SendPacket(BeginMessage(SSH_MSG_CHANNEL_WINDOW_ADJUST).WriteUInt32(RemoteChannel).WriteUInt32(Bytes).Length());
}

void TSSHServer::SendChannelClose(uint32_t RemoteChannel) {
  SendPacket(BeginMessage(SSH_MSG_CHANNEL_CLOSE).WriteUInt32(RemoteChannel).Length());
}

void TSSHServer::SendChannelRequestExitStatus(const TSSHTunnelConnection& Channel) {
  auto Writer = BeginMessage(SSH_MSG_CHANNEL_REQUEST);
  // The false is want-reply, which RFC 4254 fixes for exit reports, so no answer is expected
  // before the channel closes.
  Writer.WriteUInt32(Channel.RemoteChannel()).WriteString(std::string_view("exit-status")).WriteBoolean(false);
  // The wire field is unsigned, so a status of -1 travels as FF FF FF FF.
  Writer.WriteUInt32(static_cast<uint32_t>(Channel.ExitStatus()));
  SendPacket(Writer.Length());
}

void TSSHServer::SendChannelRequestExitSignal(const TSSHTunnelConnection& Channel) {
  auto Writer = BeginMessage(SSH_MSG_CHANNEL_REQUEST);
  Writer.WriteUInt32(Channel.RemoteChannel()).WriteString(std::string_view("exit-signal")).WriteBoolean(false);
  // Both texts are converted to the ANSI code page whatever remote character set is configured, as
  // neither UTF-8 nor a converter is passed. The false after the signal name says that no core was
  // dumped.
  Writer.WriteString(StringToRemoteBytes(Channel.ExitSignal(), false, nullptr)).WriteBoolean(false);
  // The closing empty string is the language tag of the message.
  Writer.WriteString(StringToRemoteBytes(Channel.ExitMessage(), false, nullptr)).WriteString(std::string_view());
  SendPacket(Writer.Length());
}

}  // namespace corvane::ssh
