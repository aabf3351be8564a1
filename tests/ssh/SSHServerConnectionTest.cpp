/*
 * Drives an SSH server engine through a client that has already logged in, checking channel opens,
 * requests, data flow, closing and protocol errors. A test sends a hand-built message, the engine
 * handles it and raises its events before Send returns, and the test then reads the answers from
 * the client's queue. Reading removes a payload, so a test has to take what earlier steps produced
 * before it can compare the next answers exactly. Server channel numbers count up from 0 in the
 * order of opening, which is why the tests address channels as 0, 1, 2 while the client's own
 * numbers are 5, 10 or 40.
 */
#include <gtest/gtest.h>

#include "tests/ssh/TestSSHSession.h"

namespace corvane::ssh::test {
namespace {

// A logged-in client with every channel event recorded.
struct TConnectionClient : TAuthClient {
  // Logging in comes first, so the handlers below see connection traffic only, and the login
  // replies are out of the way before a test starts reading.
  explicit TConnectionClient(const TClientAlgorithms& Algorithms = {}) : TAuthClient(Algorithms) {
    LogIn();
    Server.OnOpenSession = [this](TSSHServer&, const TSSHChannel& Channel) { Channels.push_back(Channel); };
    Server.OnOpenCommand = [this](TSSHServer&, const TSSHChannel&, const std::string& Command) {
      // The client has its CHANNEL_SUCCESS before the worker starts.
      Events.push_back("command " + Command + (SawSuccessBefore() ? " after success" : ""));
    };
    Server.OnOpenSubsystem = [this](TSSHServer&, const TSSHChannel&, const std::string& Name) {
      Events.push_back("subsystem " + Name);
    };
  }
  // Takes payloads off the queue up to and including the first CHANNEL_SUCCESS. Because the
  // OnOpenCommand handler calls this, the success of an accepted "exec" is already gone when a
  // test later calls Codes. If no success is found, the whole queue has been emptied.
  bool SawSuccessBefore() {
    while (auto Payload = NextPayload())
      if ((*Payload)[0] == SSH_MSG_CHANNEL_SUCCESS) return true;
    return false;
  }
  // Opens a session channel as client channel Sender; the confirmation's fields.
  std::vector<uint32_t> OpenSession(uint32_t Sender, uint32_t Window = 1 << 20, uint32_t MaxPacket = 32768) {
    Send(TMessage(SSH_MSG_CHANNEL_OPEN).Str("session").U32(Sender).U32(Window).U32(MaxPacket));
    const auto Payload = NextPayload();
    // Only the very next payload is looked at, so an unread earlier reply would be mistaken for a
    // failed open. An empty result means the channel was not confirmed, and callers must not index
    // it then.
    if (!Payload || (*Payload)[0] != SSH_MSG_CHANNEL_OPEN_CONFIRMATION) return {};
    TSSHReader Reader(*Payload);
    Reader.ReadByte();
    // The order is the client's channel number, the server's channel number, the server's window
    // and its packet size. A braced list evaluates its elements left to right, so the reads follow
    // the wire order; as function arguments they could be reordered.
    return {Reader.ReadUInt32(), Reader.ReadUInt32(), Reader.ReadUInt32(), Reader.ReadUInt32()};
  }
  // Fields carries the part that depends on the request type, already encoded, and goes in
  // unchanged after the want-reply flag.
  void Request(uint32_t Channel, std::string_view Type, bool WantReply, const ByteArray& Fields = {}) {
    Send(TMessage(SSH_MSG_CHANNEL_REQUEST).U32(Channel).Str(Type).Bool(WantReply).Raw(Fields));
  }
  void Data(uint32_t Channel, const ByteArray& Bytes) { Send(TMessage(SSH_MSG_CHANNEL_DATA).U32(Channel).Str(Bytes)); }
  // Everything sent until nothing is left: message numbers, and the data of CHANNEL_DATA.
  std::vector<uint8_t> Codes(ByteArray* Data = nullptr) {
    std::vector<uint8_t> Result;
    while (auto Payload = NextPayload()) {
      Result.push_back((*Payload)[0]);
      if (Data && (*Payload)[0] == SSH_MSG_CHANNEL_DATA) {
        TSSHReader Reader(*Payload);
        // Five bytes are the message number and the four-byte channel number; the length-prefixed
        // data follows. Data from several packets is appended to whatever the caller's array
        // already holds.
        Reader.Skip(5);
        const auto Bytes = Reader.ReadStringView();
        Data->insert(Data->end(), Bytes.begin(), Bytes.end());
      }
    }
    return Result;
  }

  // Filled by the session event alone, in order of opening, so an index here equals the server's
  // channel number as long as a test opens its sessions before other channels.
  std::vector<TSSHChannel> Channels;
  std::vector<std::string> Events;
};

TEST(SSHServerConnection, OpeningChannels) {
  TConnectionClient Client;
  // The server announces its own window and packet size, whatever the client's.
  EXPECT_EQ(Client.OpenSession(5, 100, 50), (std::vector<uint32_t>{5, 0, 2 * 1024 * 1024, 32768}));
  EXPECT_EQ(Client.OpenSession(6)[1], 1u);
  ASSERT_EQ(Client.Channels.size(), 2u);
  // The window and packet size in the client's OPEN limit what the server may send, so they end up
  // on the channel object and not in the confirmation.
  EXPECT_EQ(Client.Channels[0]->WindowSize(), 100u);
  EXPECT_EQ(Client.Channels[0]->MaxPacketSize(), 50u);
  // Channel 1 is still open, so this close is answered with a CLOSE and the connection stays up.
  // Closing the last channel would end it.
  Client.Send(TMessage(SSH_MSG_CHANNEL_CLOSE).U32(0));
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{SSH_MSG_CHANNEL_CLOSE});
  EXPECT_EQ(Client.OpenSession(7)[1], 2u);  // numbers are never reused

  struct TRefusal {
    ByteArray Open;
    uint32_t Reason;
    std::string Text;
  };
  // No handler accepts forwarding at this point, so the known type is turned down with reason 1,
  // while a type the server does not know gets reason 3. Both carry client channel 9, which the
  // failure must name.
  const TRefusal Refusals[] = {
      {TMessage(SSH_MSG_CHANNEL_OPEN).Str("direct-tcpip").U32(9).U32(1000).U32(1000).Str("host").U32(22).Str("1.2.3.4")
           .U32(5).Bytes(),
       1, "Forbidden"},
      {TMessage(SSH_MSG_CHANNEL_OPEN).Str("auth-agent@openssh.com").U32(9).U32(1000).U32(1000).Bytes(), 3,
       "unknown channel type"},
  };
  for (const auto& Refusal : Refusals) {
    Client.Send(Refusal.Open);
    const auto Payload = Client.NextPayload();
    ASSERT_TRUE(Payload);
    TSSHReader Reader(*Payload);
    EXPECT_EQ(Reader.ReadByte(), SSH_MSG_CHANNEL_OPEN_FAILURE);
    EXPECT_EQ(Reader.ReadUInt32(), 9u);
    EXPECT_EQ(Reader.ReadUInt32(), Refusal.Reason);
    EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), Refusal.Text);
  }

  // An accepted destination that the owner cannot reach: "connect failed" with its reason, and
  // no channel.
  Client.Server.OnBeforeOpenClientForwarding = [](TSSHServer&, const std::string&, int32_t, const std::string&,
                                                  int32_t, bool& Accept) { Accept = true; };
  std::string Asked;
  // The handler reports its outcome through the two reference parameters: Connected false turns
  // the open into reason 2, and Error becomes the text the client reads.
  Client.Server.OnConnectClientForwarding = [&](TSSHServer&, const std::string& Host, int32_t Port, bool& Connected,
                                                std::string& Error) {
    Asked = Host + ":" + std::to_string(Port);
    Connected = false;
    Error = "connect: Connection refused";
  };
  bool Opened = false;
  Client.Server.OnOpenClientForwarding = [&](TSSHServer&, const TSSHChannel&, const std::string&, int32_t,
                                             const std::string&, int32_t) { Opened = true; };
  Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN).Str("direct-tcpip").U32(9).U32(1000).U32(1000).Str("host").U32(22)
                  .Str("1.2.3.4").U32(5));
  const auto Payload = Client.NextPayload();
  ASSERT_TRUE(Payload);
  TSSHReader Reader(*Payload);
  EXPECT_EQ(Reader.ReadByte(), SSH_MSG_CHANNEL_OPEN_FAILURE);
  EXPECT_EQ(Reader.ReadUInt32(), 9u);
  EXPECT_EQ(Reader.ReadUInt32(), 2u);
  EXPECT_EQ(platform::StringOf(Reader.ReadStringView()), "connect: Connection refused");
  EXPECT_EQ(Asked, "host:22");
  EXPECT_FALSE(Opened);
  EXPECT_TRUE(Client.Errors.empty());
}

TEST(SSHServerConnection, RequestsAndTheirReplies) {
  TConnectionClient Client;
  // The list holds "sftp" in lower case. The request for "SFTP" below still matches, and the event
  // passes on the name as the client spelled it.
  Client.Server.AllowedSubsystems().push_back("sftp");
  for (uint32_t Sender : {10, 11, 12}) Client.OpenSession(Sender);
  Client.Request(0, "exec", true, TMessage(0).Str("ls -l").Fields());
  EXPECT_EQ(Client.Events, std::vector<std::string>{"command ls -l after success"});
  // Channel 0 already has its command, so a second "exec" is refused and raises no new event. The
  // first request's success was consumed inside the handler, which leaves a single FAILURE to
  // read.
  Client.Request(0, "exec", true, TMessage(0).Str("again").Fields());
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{SSH_MSG_CHANNEL_FAILURE});
  // A refused subsystem does not use up the channel: the next request on channel 1 succeeds.
  Client.Request(1, "subsystem", true, TMessage(0).Str("scp").Fields());
  Client.Request(1, "subsystem", true, TMessage(0).Str("SFTP").Fields());
  EXPECT_EQ(Client.Codes(), (std::vector<uint8_t>{SSH_MSG_CHANNEL_FAILURE, SSH_MSG_CHANNEL_SUCCESS}));
  EXPECT_EQ(Client.Events.back(), "subsystem SFTP");

  bool Resized = false;
  Client.Channels[2]->OnWindowChanged = [&](TSSHTunnelConnection&, int32_t Cols, int32_t Rows, int32_t, int32_t) {
    Resized = Cols == 100 && Rows == 40;
  };
  // All three requests ask for a reply, yet just two come back, so the expected list is shorter
  // than the number of requests.
  Client.Request(2, "window-change", true, TMessage(0).U32(100).U32(40).U32(0).U32(0).Fields());
  Client.Request(2, "keepalive@openssh.com", true);
  Client.Request(2, "env", true, TMessage(0).Str("LANG").Str("C").Fields());
  EXPECT_EQ(Client.Codes(), (std::vector<uint8_t>{SSH_MSG_CHANNEL_FAILURE, SSH_MSG_CHANNEL_SUCCESS}));
  EXPECT_TRUE(Resized);

  // "pty-req" fills the connection's terminal record even where it is refused.
  Client.Server.OnBeforeOpenClientForwarding = [](TSSHServer&, const std::string&, int32_t, const std::string&,
                                                  int32_t, bool& Accept) { Accept = true; };
  // This becomes server channel 3, after the three sessions. It is a forwarding channel, so it can
  // never be given a terminal.
  Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN).Str("direct-tcpip").U32(13).U32(1000).U32(1000).Str("h").U32(1)
                  .Str("o").U32(2));
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{SSH_MSG_CHANNEL_OPEN_CONFIRMATION});
  int TerminalEvents = 0;
  Client.Server.OnTerminalRequest = [&](TSSHServer&, const TSSHChannel&, TTerminalInfo&, bool&) { ++TerminalEvents; };
  // The last string is the encoded terminal modes: opcode 53 with a four-byte value of 0, then a 0
  // byte that ends the list.
  Client.Request(3, "pty-req", true,
                 TMessage(0).Str("xterm").U32(132).U32(43).U32(0).U32(0).Str(ByteArray{53, 0, 0, 0, 0, 0}).Fields());
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{SSH_MSG_CHANNEL_FAILURE});
  EXPECT_EQ(TerminalEvents, 0);
  EXPECT_EQ(Client.Server.TerminalInfo().TerminalType(), "xterm");
  EXPECT_EQ(Client.Server.TerminalInfo().Cols(), 132);
  // A mode sent as 0 must stay distinct from one that was not sent, which reads as -32768.
  EXPECT_EQ(Client.Server.TerminalInfo().GetOpcodes(53), 0);
  EXPECT_EQ(Client.Server.TerminalInfo().GetOpcodes(1), -32768);

  // A "signal" that wants a reply is a protocol error.
  Client.Request(2, "signal", true, TMessage(0).Str("INT").Fields());
  const auto Disconnect = Client.Disconnect();
  ASSERT_TRUE(Disconnect);
  EXPECT_EQ(Disconnect->Reason, 6u);
}

// Requests that end the connection part-way end it quietly: one DISCONNECT, nothing after it,
// nothing raised out of the engine, and no event for the request.
TEST(SSHServerConnection, RequestsThatEndTheConnection) {
  // The channel numbers rely on the setup in the loop: 0 is the session, 1 the forwarding channel,
  // and 5 was never opened. An empty Errors list means the connection ends without OnError being
  // raised.
  const struct {
    const char* Case;
    uint32_t Channel;
    const char* Type;
    std::vector<int32_t> Errors;
    uint32_t Reason;
    const char* Description;
  } Cases[] = {
      {"shell on a forwarding channel", 1, "shell", {}, 102, "Invalid channel ID"},
      {"signal wanting a reply", 0, "signal", {SSH_ERROR_INVALID_PACKET}, 6, "Invalid packet"},
      {"a reply owed on no channel", 5, "exec", {SSH_ERROR_PROTOCOL_ERROR}, 6, "Invalid packet"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    TConnectionClient Client;
    bool Asked = false;
    Client.Server.OnBeforeOpenShell = [&](TSSHServer&, const TSSHChannel&, bool&) { Asked = true; };
    Client.Server.OnBeforeOpenCommand = [&](TSSHServer&, const TSSHChannel&, const std::string&, bool&) { Asked = true; };
    Client.Server.OnBeforeOpenClientForwarding = [](TSSHServer&, const std::string&, int32_t, const std::string&,
                                                    int32_t, bool& Accept) { Accept = true; };
    Client.OpenSession(10);
    Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN).Str("direct-tcpip").U32(11).U32(1000).U32(1000).Str("h").U32(1)
                    .Str("o").U32(2));
    // OpenSession has read its own confirmation, so only the forwarding one is left. Emptying the
    // queue here ensures that what follows was caused by the request under test.
    EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{SSH_MSG_CHANNEL_OPEN_CONFIRMATION});
    // Type is a plain C string, so it is wrapped in a string_view to compare the text; a bare ==
    // would compare pointers. "shell" has no fields of its own, while the other types get one
    // string.
    ASSERT_NO_THROW(Client.Request(C.Channel, C.Type, true,
                                   std::string_view(C.Type) == "shell" ? ByteArray() : TMessage(0).Str("x").Fields()));
    const auto Disconnect = Client.Disconnect();
    ASSERT_TRUE(Disconnect);
    EXPECT_EQ(Disconnect->Reason, C.Reason);
    EXPECT_EQ(Disconnect->Description, C.Description);
    EXPECT_FALSE(Client.NextPayload());
    EXPECT_EQ(Client.Errors, C.Errors);
    EXPECT_FALSE(Asked);
    EXPECT_TRUE(Client.Closed);
  }
}

// After login a message number nobody assigned is answered with UNIMPLEMENTED naming its
// packet, in order, and the connection goes on; replies to global requests are dropped.
TEST(SSHServerConnection, UnassignedNumbersAreUnimplementedAfterLogin) {
  TConnectionClient Client;
  std::vector<uint32_t> Rejected;
  for (const uint8_t Code : {uint8_t{110}, uint8_t{SSH_MSG_REQUEST_SUCCESS}, uint8_t{0}, uint8_t{7}, uint8_t{200}}) {
    // The count is taken before Send because sequence numbers start at 0: with n packets already
    // sent, the next one is number n. REQUEST_SUCCESS is left out since it gets no answer, so five
    // messages yield four replies.
    if (Code != SSH_MSG_REQUEST_SUCCESS) Rejected.push_back(Client.SentPackets());
    Client.Send(TMessage(Code).U32(1));
  }
  std::vector<uint32_t> Answered;
  while (const auto Payload = Client.NextPayload()) {
    TSSHReader Reader(*Payload);
    EXPECT_EQ(Reader.ReadByte(), SSH_MSG_UNIMPLEMENTED);
    Answered.push_back(Reader.ReadUInt32());
    EXPECT_TRUE(Reader.AtEnd());
  }
  EXPECT_EQ(Answered, Rejected);
  EXPECT_FALSE(Client.Closed);
  EXPECT_TRUE(Client.Errors.empty());
  // Four fields mean a confirmation, which shows that the connection still works after the
  // rejected messages.
  EXPECT_EQ(Client.OpenSession(1).size(), 4u);
}

TEST(SSHServerConnection, EOFIsAHalfCloseAndAChannelClosesOnce) {
  TConnectionClient Client;
  Client.OpenSession(20);
  const TSSHChannel Channel = Client.Channels.at(0);
  int EOFs = 0, Closes = 0;
  Channel->OnEOF = [&](TSSHTunnelConnection&) { ++EOFs; };
  Channel->OnClose = [&](TSSHTunnelConnection&, TSSHCloseType) { ++Closes; };
  Client.Send(TMessage(SSH_MSG_CHANNEL_EOF).U32(0));
  EXPECT_EQ(EOFs, 1);
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{});  // nothing closes yet
  Channel->SendData(platform::BytesOf("late output"));
  // The exit status travels as the CHANNEL_REQUEST in the list below, ahead of EOF and CLOSE. The
  // second Close changes nothing, so the status stays 3, and data sent afterwards is dropped.
  Channel->Close(3, true);
  Channel->Close(4, true);  // closed once
  Channel->SendData(platform::BytesOf("after close"));
  ByteArray Data;
  EXPECT_EQ(Client.Codes(&Data), (std::vector<uint8_t>{SSH_MSG_CHANNEL_DATA, SSH_MSG_CHANNEL_REQUEST,
                                                       SSH_MSG_CHANNEL_EOF, SSH_MSG_CHANNEL_CLOSE}));
  EXPECT_EQ(platform::StringOf(Data), "late output");
  EXPECT_EQ(Channel->ExitStatus(), 3);
  // The client's CLOSE of the last channel ends the connection, without DISCONNECT.
  Client.Send(TMessage(SSH_MSG_CHANNEL_CLOSE).U32(0));
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{});
  // Counted after both the local Close and the client's CLOSE, so the two ends together raise one
  // event.
  EXPECT_EQ(Closes, 1);
  EXPECT_TRUE(Client.Closed);
  EXPECT_TRUE(Client.Errors.empty());
}

TEST(SSHServerConnection, OutputWaitsForTheClientsWindow) {
  TConnectionClient Client;
  Client.OpenSession(30, 0, 32768);
  const TSSHChannel Channel = Client.Channels.at(0);
  Channel->SendData(ByteArray(10000, 'a'));
  // With a window of 0 nothing may leave, so all 10000 bytes are held. That is still little enough
  // for CanSend to let the worker go on.
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{});
  EXPECT_TRUE(Channel->CanSend());
  Client.Send(TMessage(SSH_MSG_CHANNEL_WINDOW_ADJUST).U32(0).U32(4000));
  ByteArray Data;
  EXPECT_EQ(Client.Codes(&Data), std::vector<uint8_t>{SSH_MSG_CHANNEL_DATA});
  // The adjustment frees exactly 4000 bytes, which fit in one packet. The other 6000 stay queued
  // and the window is back at 0, so the next SendData adds its whole size to the backlog and
  // pushes it past the limit.
  EXPECT_EQ(Data.size(), 4000u);
  // A worker is asked to pause while much waits for window.
  Channel->SendData(ByteArray(SSH_SERVER_CHANNEL_CACHE_LIMIT, 'b'));
  EXPECT_FALSE(Channel->CanSend());
}

TEST(SSHServerConnection, WindowIsGrantedBackAsTheWorkerConsumes) {
  TConnectionClient Client;
  Client.OpenSession(40);
  const TSSHChannel Channel = Client.Channels.at(0);
  size_t Received = 0;
  // The handler only counts. Receiving data does not reopen the window; the worker has to call
  // DataConsumed for that.
  Channel->OnData = [&](TSSHTunnelConnection&, std::span<const uint8_t> Data) { Received += Data.size(); };
  const ByteArray Piece(32768, 'x');
  for (int I = 0; I < 32; ++I) Client.Data(0, Piece);  // 1 MiB, half the window
  EXPECT_EQ(Received, 1u << 20);
  EXPECT_EQ(Client.Codes(), std::vector<uint8_t>{});  // nothing consumed yet: no adjustment
  Channel->DataConsumed(1 << 20);
  auto Adjust = Client.NextPayload();
  ASSERT_TRUE(Adjust);
  EXPECT_EQ(*Adjust, TMessage(SSH_MSG_CHANNEL_WINDOW_ADJUST).U32(40).U32(1 << 20).Bytes());
  // Beyond the window granted the client breaks the protocol.
  for (int I = 0; I < 64; ++I) Client.Data(0, Piece);
  // The 1 MiB granted back restores the full 2 MiB window, and 64 pieces of 32768 bytes use it up
  // exactly. The connection therefore survives until the single extra byte.
  EXPECT_FALSE(Client.Closed);
  Client.Data(0, ByteArray(1, 'y'));
  EXPECT_TRUE(Client.Closed);
}

TEST(SSHServerConnection, DataWaitsDuringKeyReExchange) {
  TClientAlgorithms Algorithms;
  Algorithms.Mac = "none";
  TConnectionClient Client(Algorithms);
  Client.OpenSession(50);
  const TSSHChannel Channel = Client.Channels.at(0);
  // Both KEXINIT payloads enter the exchange hash, so the client keeps its own and then the
  // server's before it completes the exchange.
  Client.ClientKexInit = Client.KexInit(Algorithms);
  Client.Send(Client.ClientKexInit);
  auto KexInit = Client.PayloadOf(SSH_MSG_KEXINIT);
  ASSERT_TRUE(KexInit);
  Client.ServerKexInit = *KexInit;
  // Sent first but delivered second: held standard error goes out before held data. The close
  // waits too, so it cannot overtake either of them.
  Channel->SendData(platform::BytesOf("out"));
  Channel->SendExtendedData(platform::BytesOf("err"));
  Channel->Close(0, true);
  ASSERT_TRUE(Client.CompleteFixedGroupExchange(Algorithms));
  // After NEWKEYS: standard error, data, then the close sequence.
  EXPECT_EQ(Client.Codes(), (std::vector<uint8_t>{SSH_MSG_CHANNEL_EXTENDED_DATA, SSH_MSG_CHANNEL_DATA,
                                                  SSH_MSG_CHANNEL_REQUEST, SSH_MSG_CHANNEL_EOF,
                                                  SSH_MSG_CHANNEL_CLOSE}));
}

TEST(SSHServerConnection, MalformedChannelMessagesEndTheConnection) {
  // In order: an open without window and packet size, data that declares 100 bytes but holds 9, an
  // EOF for a channel that is not open, an "exec" without its command, and a request wanting a
  // reply on an unknown channel.
  const ByteArray Cases[] = {
      TMessage(SSH_MSG_CHANNEL_OPEN).Str("session").U32(1).Bytes(),
      TMessage(SSH_MSG_CHANNEL_DATA).U32(0).U32(100).Str("short").Bytes(),
      TMessage(SSH_MSG_CHANNEL_EOF).U32(77).Bytes(),
      TMessage(SSH_MSG_CHANNEL_REQUEST).U32(0).Str("exec").Bool(true).Bytes(),
      TMessage(SSH_MSG_CHANNEL_REQUEST).U32(77).Str("env").Bool(true).Bytes(),
  };
  for (const auto& Case : Cases) {
    // Each case ends its connection, so each needs a fresh client; its session is channel 0, the
    // one the valid channel numbers refer to.
    TConnectionClient Client;
    Client.OpenSession(1);
    Client.Send(Case);
    const auto Disconnect = Client.Disconnect();
    ASSERT_TRUE(Disconnect);
    EXPECT_EQ(Disconnect->Reason, 6u);
    EXPECT_TRUE(Client.Closed);
  }
}

}  // namespace
}  // namespace corvane::ssh::test
