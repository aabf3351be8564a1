#include "ssh/SSHTCPForwardingHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "tests/ssh/TestEndpoint.h"
#include "tests/support/LoopbackPort.h"

namespace corvane::ssh {
namespace {

using namespace std::chrono_literals;
using platform::TSocket;
using test::TChannelFixture;

ByteArray RandomBytes(size_t Count) {
  std::mt19937 Gen(static_cast<uint32_t>(Count));
  ByteArray Data(Count);
  for (auto& B : Data) B = static_cast<uint8_t>(Gen());
  return Data;
}

// Waits up to 20 s for Done.
bool Eventually(const std::function<bool()>& Done) {
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A listening socket on 127.0.0.1 with a port of the system's choice.
struct TListener {
  TSocket Socket;
  TListener() {
    EXPECT_TRUE(Socket.Bind("127.0.0.1", 0) && Socket.Listen(8)) << Socket.LastError();
  }
  uint16_t Port() const { return Socket.BoundPort(); }
};

// Sends all of Data, waiting while the socket is full; false on failure or after 20 s.
bool SendAll(TSocket& Socket, std::span<const uint8_t> Data) {
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (!Data.empty()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    if (!Socket.CanSend(100)) continue;
    const int64_t Sent = Socket.Send(Data);
    if (Sent < 0) return false;
    Data = Data.subspan(static_cast<size_t>(Sent));
  }
  return true;
}

// Reads until the peer ends its stream (true) or Count bytes have come; false on failure or
// after 20 s.
bool ReceiveUpTo(TSocket& Socket, ByteArray& Into, size_t Count) {
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  std::array<uint8_t, 65536> Buffer{};
  while (Into.size() < Count) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    if (!Socket.CanReceive(100)) continue;
    const int64_t Got = Socket.Receive(Buffer);
    if (Got <= 0) return Got == 0;
    Into.insert(Into.end(), Buffer.begin(), Buffer.begin() + Got);
  }
  return true;
}

// Echoes one connection until its peer ends the stream, then closes it.
std::jthread EchoServer(TListener& Listener) {
  return std::jthread([&Listener] {
    auto Connection = Listener.Socket.Accept(20000);
    if (!Connection) return;
    std::array<uint8_t, 65536> Buffer{};
    const auto Deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < Deadline) {
      if (!Connection->CanReceive(100)) continue;
      const int64_t Got = Connection->Receive(Buffer);
      if (Got <= 0 || !SendAll(*Connection, std::span<const uint8_t>(Buffer).first(static_cast<size_t>(Got)))) break;
    }
    Connection->Close(false);
  });
}

// The data the handler sent on the channel, and how many calls of each other kind.
struct TSent {
  ByteArray Data;
  std::vector<std::string> Others;
};
TSent SentOn(TChannelFixture& F) {
  platform::TWriteLock Lock(F.Endpoint.SharedResource());
  TSent Sent;
  for (const auto& Call : F.Endpoint.Calls)
    if (Call.What == "data")
      Sent.Data.insert(Sent.Data.end(), Call.Bytes.begin(), Call.Bytes.end());
    else
      Sent.Others.push_back(Call.What);
  return Sent;
}
size_t ConsumedOf(TChannelFixture& F) {
  platform::TWriteLock Lock(F.Endpoint.SharedResource());
  return F.Channel->Consumed;
}

void ClientSends(TChannelFixture& F, std::span<const uint8_t> Data) {
  for (size_t At = 0; At < Data.size(); At += 32768) F.ClientData(Data.subspan(At, std::min<size_t>(32768, Data.size() - At)));
}

TEST(TCPForwardingHandler, ClientHandlerRelaysThroughAnEchoServerAndEndsEachDirectionInTurn) {
  TListener Listener;
  auto Echo = EchoServer(Listener);
  TChannelFixture F;
  TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TClientTCPForwardingSSHSubsystemHandler>(),
                             F.Channel, true);
  auto& Handler = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(*Thread.Handler());
  Handler.SetHost("localhost");
  Handler.SetPort(Listener.Port());
  Thread.Start();
  const ByteArray Data = RandomBytes(3 * 1024 * 1024 + 17);
  ClientSends(F, Data);
  ASSERT_TRUE(Eventually([&] { return SentOn(F).Data.size() == Data.size(); }));
  EXPECT_TRUE(SentOn(F).Others.empty()) << "the channel stays open while the client sends";
  // The client's EOF ends the socket's sending side; the echo server then closes, which
  // becomes the channel's EOF, and the relay ends with both.
  F.ClientEOF();
  Thread.WaitFor();
  const TSent Sent = SentOn(F);
  EXPECT_TRUE(Sent.Data == Data);
  EXPECT_EQ(Sent.Others, (std::vector<std::string>{"eof", "close after flush"}));
  EXPECT_EQ(ConsumedOf(F), Data.size());
}

TEST(TCPForwardingHandler, ClientHandlerRelaysAConnectionItWasGiven) {
  TListener Listener;
  auto Echo = EchoServer(Listener);
  auto Connection = std::make_unique<platform::TSocket>();
  ASSERT_TRUE(Connection->Connect("127.0.0.1", Listener.Port(), 5000)) << Connection->LastError();
  TChannelFixture F;
  TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TClientTCPForwardingSSHSubsystemHandler>(),
                             F.Channel, true);
  auto& Handler = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(*Thread.Handler());
  // A destination that could not be reached: the relay must not connect again.
  Handler.SetHost("127.0.0.1");
  Handler.SetPort(70000);
  Handler.SetConnection(std::move(Connection));
  std::string Error = "not ended";
  Handler.OnDisconnect = [&](TCustomSSHSubsystemHandler& H) {
    Error = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(H).ConnectError();
  };
  Thread.Start();
  const ByteArray Data = RandomBytes(100000);
  ClientSends(F, Data);
  ASSERT_TRUE(Eventually([&] { return SentOn(F).Data.size() == Data.size(); }));
  F.ClientEOF();
  Thread.WaitFor();
  EXPECT_TRUE(SentOn(F).Data == Data);
  EXPECT_EQ(Error, "");
}

TEST(TCPForwardingHandler, ClientHandlerClosesTheChannelWhenTheDestinationCannotBeReached) {
  for (const int32_t Port : {corvane::test::UnusedPort(), 70000}) {
    TChannelFixture F;
    TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TClientTCPForwardingSSHSubsystemHandler>(),
                               F.Channel, true);
    auto& Handler = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(*Thread.Handler());
    Handler.SetHost("127.0.0.1");
    Handler.SetPort(Port);
    std::string Error;
    Handler.OnDisconnect = [&](TCustomSSHSubsystemHandler& H) {
      Error = static_cast<TClientTCPForwardingSSHSubsystemHandler&>(H).ConnectError();
    };
    Thread.Start();
    Thread.WaitFor();
    EXPECT_EQ(SentOn(F).Others, std::vector<std::string>{"close after flush"}) << Port;
    EXPECT_FALSE(Error.empty()) << Port;
  }
}

// The handler relays an accepted connection; the test holds the other end as Peer.
struct TServerRelay {
  TListener Listener;
  TSocket Peer;
  std::unique_ptr<TSocket> Accepted;
  TChannelFixture F;
  std::unique_ptr<TSSHSubsystemThread> Thread;
  TServerRelay() {
    EXPECT_TRUE(Peer.Connect("127.0.0.1", Listener.Port(), 5000)) << Peer.LastError();
    Accepted = Listener.Socket.Accept(5000);
    EXPECT_TRUE(Accepted);
    Thread = std::make_unique<TSSHSubsystemThread>(
        TCustomSSHSubsystemHandler::ClassOf<TBuiltinServerTCPForwardingSSHSubsystemHandler>(), F.Channel, true);
    static_cast<TBuiltinServerTCPForwardingSSHSubsystemHandler&>(*Thread->Handler()).SetSocket(Accepted.get());
    Thread->Start();
  }
  ~TServerRelay() {
    Peer.Shutdown();
    Thread.reset();
  }
};

TEST(TCPForwardingHandler, SlowSocketReaderHoldsBackTheClientsWindow) {
  TServerRelay R;
  const ByteArray Data = RandomBytes(32 * 1024 * 1024);
  ClientSends(R.F, Data);
  std::this_thread::sleep_for(300ms);
  // Only what the socket took has been granted back to the client.
  EXPECT_LT(ConsumedOf(R.F), Data.size());
  ByteArray Received;
  ASSERT_TRUE(ReceiveUpTo(R.Peer, Received, Data.size()));
  EXPECT_TRUE(Received == Data);
  EXPECT_EQ(ConsumedOf(R.F), Data.size());
  // The client closing the channel ends the relay and closes the socket: the peer reads the end.
  R.F.ClientClose();
  R.Thread->WaitFor();
  EXPECT_TRUE(ReceiveUpTo(R.Peer, Received, Data.size() + 1));
  EXPECT_EQ(Received.size(), Data.size());
  EXPECT_TRUE(SentOn(R.F).Others.empty());
}

TEST(TCPForwardingHandler, ClosedClientWindowStopsReadingTheSocket) {
  TServerRelay R;
  R.F.Channel->SetWindowSize(0);
  R.F.Channel->CacheLimit = 65536;
  const ByteArray Data = RandomBytes(8 * 1024 * 1024);
  std::atomic<bool> AllSent = false;
  std::jthread Writer([&] { AllSent = SendAll(R.Peer, Data); });
  std::this_thread::sleep_for(300ms);
  {
    platform::TWriteLock Lock(R.F.Endpoint.SharedResource());
    EXPECT_LE(R.F.Channel->WindowBuffer().size(), 65536u + 32768u);
  }
  EXPECT_FALSE(AllSent) << "the peer's writes wait for the client's window";
  ASSERT_TRUE(Eventually([&] {
    R.F.ClientWindow(1 << 20);
    return SentOn(R.F).Data.size() == Data.size();
  }));
  Writer.join();
  EXPECT_TRUE(AllSent);
  EXPECT_TRUE(SentOn(R.F).Data == Data);
  // The peer ends its stream: EOF on the channel, which stays open for the client's data.
  R.Peer.ShutdownSend();
  ASSERT_TRUE(Eventually([&] { return SentOn(R.F).Others == std::vector<std::string>{"eof"}; }));
  R.F.ClientData("late");
  R.F.ClientEOF();
  ByteArray Received;
  EXPECT_TRUE(ReceiveUpTo(R.Peer, Received, 100));
  EXPECT_EQ(platform::StringOf(Received), "late");
  R.Thread->WaitFor();
  EXPECT_EQ(SentOn(R.F).Others, (std::vector<std::string>{"eof", "close after flush"}));
}

}  // namespace
}  // namespace corvane::ssh
