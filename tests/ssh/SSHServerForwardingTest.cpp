// Global requests and the channels the server opens for remote forwarding, in memory.
#include <gtest/gtest.h>

#include "tests/ssh/TestSSHSession.h"

namespace corvane::ssh::test {
namespace {

// Writes only the two fields that every global request starts with, so a caller appends its own
// fields to the returned message.
TMessage GlobalRequest(std::string_view Name, bool WantReply) {
  TMessage M(SSH_MSG_GLOBAL_REQUEST);
  M.Str(Name).Bool(WantReply);
  return M;
}
// Serves both "tcpip-forward" and "cancel-tcpip-forward", which carry the same address and port.
// Port keeps its full 32 bits so that a test can send a value such as 70000, which is no port.
TMessage Forward(std::string_view Name, bool WantReply, std::string_view Address, uint32_t Port) {
  TMessage M = GlobalRequest(Name, WantReply);
  M.Str(Address).U32(Port);
  return M;
}

// A logged-in client whose owner grants forwardings as Grant says and records the events.
struct TForwardingClient : TAuthClient {
  // Logging in comes first because the engine grants nothing to an unauthenticated client. The
  // handlers capture this, so the object must stay where it was built.
  explicit TForwardingClient(const TClientAlgorithms& Algorithms = {}) : TAuthClient(Algorithms) {
    LogIn();
    Server.OnServerForwardingRequest = [this](TSSHServer&, const std::string& Address, int32_t Port, bool& Accept,
                                              int32_t& RealPort) {
      // Records the port as the client asked for it, before any replacement: a request for port 0
      // is kept as "localhost:0" although the forwarding is later listed with port 40000.
      Requests.push_back(Address + ":" + std::to_string(Port));
      Accept = Grant;
      // Only a request for port 0 needs a port from the owner. For others RealPort stays as the
      // engine passed it.
      if (Port == 0) RealPort = 40000;
    };
    Server.OnServerForwardingCancel = [this](TSSHServer&, const std::string& Address, int32_t Port) {
      Cancels.push_back(Address + ":" + std::to_string(Port));
    };
  }
  // The reply to a request ("success", with the port it carries, or "failure"), or "none" when
  // the engine sent nothing: a want-reply request of an unknown name follows, and only its
  // FAILURE comes then.
  std::string Reply(std::span<const uint8_t> Request) {
    // The probe goes out right behind the request, so its answer marks the end of whatever the
    // request caused and no timeout is needed to tell silence from delay.
    Send(Request);
    Send(GlobalRequest("probe@corvane", true));
    // Takes everything the engine has queued, so a test must read earlier payloads itself before
    // it calls Reply, or they are counted as part of the answer.
    std::vector<ByteArray> Payloads;
    while (auto Payload = NextPayload()) Payloads.push_back(*Payload);
    // The probe's answer has to be the last payload and exactly one byte long.
    if (Payloads.empty() || Payloads.back() != ByteArray{SSH_MSG_REQUEST_FAILURE}) return "no reply to the probe";
    if (Payloads.size() == 1) return "none";
    const ByteArray& First = Payloads.front();
    std::string Text = First[0] == SSH_MSG_REQUEST_SUCCESS   ? "success"
                       : First[0] == SSH_MSG_REQUEST_FAILURE ? "failure"
                                                             : "message " + std::to_string(First[0]);
    // Five bytes are the message number and a uint32 port, giving "success 40000". A one-byte
    // SUCCESS stays "success".
    if (First.size() == 5) Text += " " + std::to_string(TSSHReader(std::span(First).subspan(1)).ReadUInt32());
    if (Payloads.size() > 2) Text += " and more";
    return Text;
  }
  // Keeps the engine's order, and the tests compare whole vectors, so a change of that order fails
  // them.
  std::vector<std::string> Listed() const {
    std::vector<std::string> Out;
    for (const auto& F : Server.AllowedServerForwardings()) Out.push_back(F.Host + ":" + std::to_string(F.Port));
    return Out;
  }

  // Read at each request, so a test may change it at any time after construction.
  bool Grant = true;
  std::vector<std::string> Requests, Cancels;
};

TEST(SSHServerForwarding, EveryGlobalRequestThatWantsAReplyGetsOne) {
  TForwardingClient Client;
  Client.Grant = false;
  struct TCase {
    TMessage Request;
    std::string Reply;
  };
  const std::vector<TCase> Refused = {
      {Forward("tcpip-forward", true, "0.0.0.0", 8080), "failure"},  // the owner refuses
      {Forward("tcpip-forward", false, "0.0.0.0", 8080), "none"},
      {Forward("tcpip-forward", true, "0.0.0.0", 70000), "failure"},  // no such port: no event
      {GlobalRequest("keepalive@openssh.com", true), "failure"},
      {GlobalRequest("keepalive@openssh.com", false), "none"},
      {GlobalRequest("user@example.com", true), "failure"},
      {Forward("cancel-tcpip-forward", true, "0.0.0.0", 8080), "failure"},  // nothing to cancel
  };
  // All the cases share one connection, which shows as well that a refusal does not end it.
  for (const auto& Case : Refused) EXPECT_EQ(Client.Reply(Case.Request), Case.Reply);
  // Two events for seven requests: the owner was asked for port 8080 with and without a reply
  // wanted, and for nothing else.
  EXPECT_EQ(Client.Requests, (std::vector<std::string>{"0.0.0.0:8080", "0.0.0.0:8080"}));
  EXPECT_TRUE(Client.Listed().empty());
  EXPECT_TRUE(Client.Errors.empty());
  EXPECT_FALSE(Client.Closed);
}

TEST(SSHServerForwarding, GrantedForwardingsAreListedOnceAndCancelled) {
  TForwardingClient Client;
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", true, "0.0.0.0", 8080)), "success");
  // Port 0: the reply carries the port the owner bound.
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", true, "localhost", 0)), "success 40000");
  // Without a wanted reply the owner is still asked and the grant still counts, as the list below
  // shows.
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", false, "127.0.0.1", 9000)), "none");
  // The same address and port again: refused without asking the owner.
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", true, "0.0.0.0", 8080)), "failure");
  // Three entries for four requests, since the repeated one never reached the owner.
  EXPECT_EQ(Client.Requests, (std::vector<std::string>{"0.0.0.0:8080", "localhost:0", "127.0.0.1:9000"}));
  EXPECT_EQ(Client.Listed(), (std::vector<std::string>{"0.0.0.0:8080", "localhost:40000", "127.0.0.1:9000"}));

  // A forwarding asked for with port 0 is cancelled by the port the reply carried, here 40000.
  EXPECT_EQ(Client.Reply(Forward("cancel-tcpip-forward", true, "localhost", 40000)), "success");
  EXPECT_EQ(Client.Reply(Forward("cancel-tcpip-forward", false, "0.0.0.0", 8080)), "none");
  EXPECT_EQ(Client.Cancels, (std::vector<std::string>{"localhost:40000", "0.0.0.0:8080"}));
  EXPECT_EQ(Client.Listed(), std::vector<std::string>{"127.0.0.1:9000"});
  // Cancelled, it can be asked for again.
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", true, "0.0.0.0", 8080)), "success");
  EXPECT_FALSE(Client.Closed);
}

TEST(SSHServerForwarding, UndecodableGlobalRequestsEndTheConnection) {
  // The first message lacks even a name and the second stops before the port. In the third, 99
  // stands where the address belongs and is read as a string length with no bytes behind it.
  for (const auto& Request : {TMessage(SSH_MSG_GLOBAL_REQUEST),
                              TMessage(SSH_MSG_GLOBAL_REQUEST).Str("tcpip-forward").Bool(true).Str("0.0.0.0"),
                              TMessage(SSH_MSG_GLOBAL_REQUEST).Str("cancel-tcpip-forward").Bool(true).U32(99)}) {
    // Each message ends its connection, so each needs a new client.
    TForwardingClient Client;
    Client.Send(Request);
    EXPECT_TRUE(Client.Closed);
    const auto Disconnect = Client.Disconnect();
    ASSERT_TRUE(Disconnect);
    EXPECT_EQ(Disconnect->Reason, 6u);
    EXPECT_TRUE(Client.Requests.empty());
  }
}

// The CHANNEL_OPEN "forwarded-tcpip" the engine sent: its fields after the number.
struct TForwardedOpen {
  std::string Type;
  // Sender is the engine's own number for the channel, which the client must put first in every
  // message about it.
  uint32_t Sender = 0, Window = 0, MaxPacket = 0;
  std::string Address;
  uint32_t Port = 0;
  std::string Origin;
  uint32_t OriginPort = 0;
};
// Consumes one payload whatever it is, and gives nothing when none is waiting or it is another
// message.
std::optional<TForwardedOpen> ForwardedOpen(TAuthClient& Client) {
  const auto Payload = Client.NextPayload();
  if (!Payload || Payload->empty() || (*Payload)[0] != SSH_MSG_CHANNEL_OPEN) return std::nullopt;
  // Skips the message number. The reads below each move the reader on, so they must stay in wire
  // order.
  TSSHReader Reader(std::span<const uint8_t>(*Payload).subspan(1));
  TForwardedOpen Open;
  Open.Type = Reader.ReadStringBytes();
  Open.Sender = Reader.ReadUInt32();
  Open.Window = Reader.ReadUInt32();
  Open.MaxPacket = Reader.ReadUInt32();
  Open.Address = Reader.ReadStringBytes();
  Open.Port = Reader.ReadUInt32();
  Open.Origin = Reader.ReadStringBytes();
  Open.OriginPort = Reader.ReadUInt32();
  return Open;
}

TEST(SSHServerForwarding, ForwardedChannelsOpenOnConfirmationOrGoOnFailure) {
  TForwardingClient Client;
  // Only the addresses of these two matter: they are the owner's data, by which the events tell
  // one open from the other.
  int First = 0, Second = 0;
  std::vector<TSSHChannel> Opened;
  std::vector<void*> Failed;
  std::string Debug;
  Client.Server.OnOpenServerForwarding = [&](TSSHServer&, const TSSHChannel& Channel) { Opened.push_back(Channel); };
  Client.Server.OnServerForwardingFailed = [&](TSSHServer&, void* Data) { Failed.push_back(Data); };
  Client.Server.OnDebugData = [&](TSSHClass&, std::span<const uint8_t> Text) { Debug = platform::StringOf(Text); };
  EXPECT_EQ(Client.Reply(Forward("tcpip-forward", true, "localhost", 0)), "success 40000");

  // True means the open was accepted for sending, not that the client agreed.
  // OnOpenServerForwarding comes with the confirmation.
  ASSERT_TRUE(Client.Server.OpenServerForwarding("localhost", 40000, "127.0.0.1", 5555, &First));
  const auto Open = ForwardedOpen(Client);
  ASSERT_TRUE(Open);
  EXPECT_EQ(Open->Type, "forwarded-tcpip");
  EXPECT_EQ(Open->Window, SSH_SERVER_CHANNEL_WINDOW);
  EXPECT_EQ(Open->MaxPacket, SSH_SERVER_CHANNEL_MAX_PACKET);
  EXPECT_EQ(Open->Address, "localhost");
  EXPECT_EQ(Open->Port, 40000u);
  EXPECT_EQ(Open->Origin, "127.0.0.1");
  EXPECT_EQ(Open->OriginPort, 5555u);
  Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN_CONFIRMATION).U32(Open->Sender).U32(3).U32(1000).U32(500));
  ASSERT_EQ(Opened.size(), 1u);
  // The channel takes over the client's values: its number 3, a window of 1000 bytes and packets
  // of at most 500.
  EXPECT_EQ(Opened[0]->RemoteChannel(), 3u);
  EXPECT_EQ(Opened[0]->WindowSize(), 1000u);
  EXPECT_EQ(Opened[0]->MaxPacketSize(), 500u);
  EXPECT_EQ(Opened[0]->Data(), &First);

  // The client refuses the next one: its text reaches OnDebugData, the channel is gone.
  ASSERT_TRUE(Client.Server.OpenServerForwarding("localhost", 40000, "127.0.0.1", 5556, &Second));
  const auto Refused = ForwardedOpen(Client);
  ASSERT_TRUE(Refused);
  Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN_FAILURE).U32(Refused->Sender).U32(2).Str("connect failed").Str(""));
  // No channel is handed over on failure, so the owner's pointer is what identifies the refused
  // open.
  EXPECT_EQ(Failed, std::vector<void*>{&Second});
  EXPECT_EQ(Debug, "connect failed");
  EXPECT_FALSE(Client.Server.FindChannel(Refused->Sender));

  // Cancelling the forwarding closes nothing: the open channel still carries data.
  EXPECT_EQ(Client.Reply(Forward("cancel-tcpip-forward", true, "localhost", 40000)), "success");
  // Ten bytes fit both the client's window of 1000 and its packet limit of 500, so they can leave
  // at once in a single message.
  Opened[0]->SendData(platform::BytesOf("still here"));
  auto Data = Client.NextPayload();
  ASSERT_TRUE(Data);
  EXPECT_EQ((*Data)[0], SSH_MSG_CHANNEL_DATA);

  // Closing the last channel, a forwarded one, leaves the connection up ("ssh -N").
  Client.Send(TMessage(SSH_MSG_CHANNEL_CLOSE).U32(Open->Sender));
  // The engine answers the client's CLOSE with its own.
  EXPECT_EQ(Client.NextCode(), SSH_MSG_CHANNEL_CLOSE);
  EXPECT_FALSE(Client.Closed);
  EXPECT_TRUE(Client.Errors.empty());
}

TEST(SSHServerForwarding, AnswersForChannelsNotAwaitingOneEndTheConnection) {
  // Index 0 is a confirmation and index 1 a failure, both well formed, so only the channel's state
  // can make them wrong.
  const auto Answers = [](uint32_t Channel) {
    return std::vector<TMessage>{
        TMessage(SSH_MSG_CHANNEL_OPEN_CONFIRMATION).U32(Channel).U32(3).U32(1000).U32(500),
        TMessage(SSH_MSG_CHANNEL_OPEN_FAILURE).U32(Channel).U32(1).Str("").Str(""),
    };
  };
  // Round 0 repeats the confirmation on a channel already open. Round 1 sends a failure for
  // channel 77, which was never opened.
  for (size_t Which = 0; Which < 2; ++Which) {
    TForwardingClient Client;
    int Marker = 0;
    // No "tcpip-forward" came before this, so an open does not depend on a listed forwarding.
    ASSERT_TRUE(Client.Server.OpenServerForwarding("localhost", 40000, "127.0.0.1", 5555, &Marker));
    const auto Open = ForwardedOpen(Client);
    ASSERT_TRUE(Open);
    Client.Send(TMessage(SSH_MSG_CHANNEL_OPEN_CONFIRMATION).U32(Open->Sender).U32(3).U32(1000).U32(500));
    // The first answer is accepted, which pins the disconnect below on the second.
    EXPECT_FALSE(Client.Closed);
    // A second answer for the same channel, or one for a channel that does not exist.
    Client.Send(Answers(Which == 0 ? Open->Sender : 77)[Which]);
    EXPECT_TRUE(Client.Closed) << Which;
    const auto Disconnect = Client.Disconnect();
    ASSERT_TRUE(Disconnect);
    EXPECT_EQ(Disconnect->Reason, 6u);
  }
}

TEST(SSHServerForwarding, OpensWaitForTheEndOfAKeyExchangeAndForAuthentication) {
  // Never logs in, so the open must be refused and leave nothing to send.
  TAuthClient Unauthenticated;
  EXPECT_FALSE(Unauthenticated.Server.OpenServerForwarding("localhost", 1, "127.0.0.1", 2, nullptr));
  EXPECT_FALSE(Unauthenticated.NextPayload());

  TClientAlgorithms Algorithms;
  Algorithms.Mac = "none";
  TForwardingClient Client(Algorithms);
  Client.Server.RenegotiateCiphers();
  const auto KexInit = Client.NextPayload();
  ASSERT_TRUE(KexInit);
  ASSERT_EQ((*KexInit)[0], SSH_MSG_KEXINIT);
  // The exchange hash covers the KEXINIT payloads of both sides, so the client must hold those of
  // this exchange and not the ones from login.
  Client.ServerKexInit = *KexInit;
  // Accepted although it cannot be sent yet: the engine holds the message back until the new keys
  // are in use.
  ASSERT_TRUE(Client.Server.OpenServerForwarding("localhost", 40000, "127.0.0.1", 5555, nullptr));
  EXPECT_FALSE(Client.NextPayload()) << "nothing but key exchange during key exchange";
  Client.ClientKexInit = Client.KexInit(Algorithms);
  Client.Send(Client.ClientKexInit);
  ASSERT_TRUE(Client.CompleteFixedGroupExchange(Algorithms));
  // The held message comes out by itself, without a second call.
  const auto Open = ForwardedOpen(Client);
  ASSERT_TRUE(Open);
  EXPECT_EQ(Open->Type, "forwarded-tcpip");
  EXPECT_FALSE(Client.Closed);
}

}  // namespace
}  // namespace corvane::ssh::test
