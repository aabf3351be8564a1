// The channel object: attaching to and leaving the endpoint's list, the window and
// packet-size bookkeeping, EOF and close with and without cached data, texts, and workers that
// keep sending while the session thread releases the channel or the endpoint goes.
#include "ssh/SSHTunnelConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestEndpoint.h"

namespace corvane::ssh {
namespace {

using test::TChannelCall;
using test::TTestChannel;
using test::TTestEndpoint;

constexpr uint32_t Remote = 77;

std::shared_ptr<TTestChannel> Attached(TTestEndpoint& E, uint32_t Window = 0, uint32_t MaxPacket = 32768) {
  auto Channel = std::make_shared<TTestChannel>();
  E.AttachChannel(Channel);
  Channel->SetRemoteChannel(Remote);
  Channel->SetWindowSize(Window);
  Channel->SetMaxPacketSize(MaxPacket);
  return Channel;
}

ByteArray Bytes(size_t Count, uint8_t Value) { return ByteArray(Count, Value); }

TEST(SSHTunnelConnection, AttachFindAndRelease) {
  TTestEndpoint E;
  E.SetUseUTF8(true);
  const auto A = Attached(E), B = Attached(E);
  EXPECT_EQ(A->LocalChannel(), 0u);
  EXPECT_EQ(B->LocalChannel(), 1u);
  EXPECT_TRUE(A->UseUTF8());
  EXPECT_EQ(A->Parent(), &E);
  EXPECT_EQ(E.FindChannel(1), B);
  // A channel let go of is no longer found, is released, and numbers are never reused.
  E.RemoveChannel(*A);
  EXPECT_EQ(E.FindChannel(0), nullptr);
  EXPECT_TRUE(A->Released());
  EXPECT_FALSE(B->Released());
  EXPECT_EQ(Attached(E)->LocalChannel(), 2u);
  E.ClearChannels();
  EXPECT_TRUE(E.Channels().empty());
  EXPECT_TRUE(B->Released());
  // A released channel sends nothing.
  B->SetWindowSize(100);
  B->SendData(Bytes(5, 1));
  B->Close(false);
  EXPECT_TRUE(E.Calls.empty());
}

// Data go out in pieces of at most the smallest of what waits, the peer's window and its
// maximum packet size; what the window does not take waits, in order.
TEST(SSHTunnelConnection, WindowAndPacketSizeBookkeeping) {
  const struct {
    const char* Case;
    size_t Cached;          // bytes already waiting (value 1)
    uint32_t Window, MaxPacket;
    size_t Sent;            // bytes offered now (value 2)
    bool Extended;
    std::vector<size_t> Pieces;  // sizes of the messages that go out
    size_t Waiting;         // bytes left in the cache
  } Cases[] = {
      {"all fits in one", 0, 1000, 32768, 100, false, {100}, 0},
      {"window exhausted", 0, 0, 32768, 10000, false, {}, 10000},
      {"window smaller than the data", 0, 4000, 32768, 10000, false, {4000}, 6000},
      {"packet limit splits", 0, 100000, 32768, 70000, false, {32768, 32768, 4464}, 0},
      {"cache first, then new", 300, 1000, 250, 400, false, {250, 50, 250, 150}, 0},
      {"cache takes the whole window", 300, 200, 32768, 400, false, {200}, 500},
      {"no maximum packet sends nothing", 0, 1000, 0, 10, false, {}, 10},
      {"extended data likewise", 0, 5000, 2000, 4500, true, {2000, 2000, 500}, 0},
      {"extended data waits for window", 10, 5, 32768, 10, true, {5}, 15},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    TTestEndpoint E;
    const auto Channel = Attached(E, C.Window, C.MaxPacket);
    (C.Extended ? Channel->ExtWindowBuffer() : Channel->WindowBuffer()) = Bytes(C.Cached, 1);
    C.Extended ? Channel->SendExtendedData(Bytes(C.Sent, 2)) : Channel->SendData(Bytes(C.Sent, 2));

    ByteArray Out;
    std::vector<size_t> Pieces;
    for (const TChannelCall& Call : E.Calls) {
      EXPECT_EQ(Call.What, C.Extended ? "extended" : "data");
      EXPECT_EQ(Call.RemoteChannel, Remote);
      Pieces.push_back(Call.Bytes.size());
      Out.insert(Out.end(), Call.Bytes.begin(), Call.Bytes.end());
    }
    EXPECT_EQ(Pieces, C.Pieces);
    const size_t Total = C.Cached + C.Sent;
    EXPECT_EQ(Channel->WindowSize(), C.Window - Out.size());
    const ByteArray& Cache = C.Extended ? Channel->ExtWindowBuffer() : Channel->WindowBuffer();
    EXPECT_EQ(Cache.size(), C.Waiting);
    // Everything sent and waiting is the cached bytes then the new ones, in order.
    Out.insert(Out.end(), Cache.begin(), Cache.end());
    ByteArray Expected = Bytes(C.Cached, 1);
    Expected.resize(Total, 2);
    EXPECT_EQ(Out, Expected);
    // The owner sees what still waits for the client's window, until a window adjustment sends it.
    EXPECT_EQ(Channel->HasUnsentData(), C.Waiting > 0);
    if (C.MaxPacket == 0) continue;
    Channel->AdjustWindow(1 << 20);
    Channel->SendExtendedData({});
    Channel->SendData({});
    EXPECT_FALSE(Channel->HasUnsentData());
  }
}

TEST(SSHTunnelConnection, WindowAdjustSaturates) {
  TTestChannel Channel;
  Channel.SetWindowSize(10);
  Channel.AdjustWindow(4000);
  EXPECT_EQ(Channel.WindowSize(), 4010u);
  Channel.AdjustWindow(0xFFFFFFFF);
  EXPECT_EQ(Channel.WindowSize(), 0xFFFFFFFFu);
}

TEST(SSHTunnelConnection, CloseWithAndWithoutCachedData) {
  TTestEndpoint E;
  const auto Channel = Attached(E);
  std::vector<TSSHCloseType> Closed;
  Channel->OnClose = [&](TSSHTunnelConnection&, TSSHCloseType Type) { Closed.push_back(Type); };
  Channel->SendData(Bytes(10, 1));  // no window: cached

  // Flushing first: no close event yet; the endpoint closes once the data have gone out.
  Channel->Close(true);
  EXPECT_TRUE(Closed.empty());
  EXPECT_EQ(E.Calls, (std::vector<TChannelCall>{{"close after flush", Remote, {}}}));
  // Not flushing: the close event at once, also with data cached.
  Channel->Close(false);
  EXPECT_EQ(Closed, std::vector<TSSHCloseType>{ctReturn});
  EXPECT_EQ(E.Calls.back().What, "close");

  // The close event fires once: a later close changes nothing.
  Channel->Close(false);
  EXPECT_EQ(Closed.size(), 1u);

  // A pending close runs when both caches have gone out: data first, extended data last.
  E.Calls.clear();
  Closed.clear();
  const auto Pending = Attached(E);
  Pending->OnClose = [&](TSSHTunnelConnection&, TSSHCloseType Type) { Closed.push_back(Type); };
  Pending->WindowBuffer() = Bytes(10, 1);
  Pending->ExtWindowBuffer() = Bytes(3, 5);
  Pending->SetCloseWhenDataIsSent(true);
  Pending->AdjustWindow(10);
  Pending->SendData({});
  EXPECT_TRUE(Closed.empty());
  Pending->AdjustWindow(3);
  Pending->SendExtendedData({});
  EXPECT_EQ(Closed, std::vector<TSSHCloseType>{ctReturn});
  EXPECT_EQ(E.Calls, (std::vector<TChannelCall>{
                         {"data", Remote, Bytes(10, 1)}, {"extended", Remote, Bytes(3, 5)}, {"close", Remote, {}}}));
}

TEST(SSHTunnelConnection, ExitStatusOrSignal) {
  TTestEndpoint E;
  const auto A = Attached(E), B = Attached(E);
  A->Close(3, false);
  EXPECT_TRUE(A->ReturnExitStatus());
  EXPECT_FALSE(A->ReturnExitSignal());
  EXPECT_EQ(A->ExitStatus(), 3);
  B->Close("KILL", "killed", false);
  EXPECT_TRUE(B->ReturnExitSignal());
  EXPECT_FALSE(B->ReturnExitStatus());
  EXPECT_EQ(B->ExitSignal(), "KILL");
  EXPECT_EQ(B->ExitMessage(), "killed");
}

TEST(SSHTunnelConnection, EOFWaitsForTheDataCacheOnly) {
  TTestEndpoint E;
  const auto Channel = Attached(E);
  // Only extended data cached: EOF at once.
  Channel->ExtWindowBuffer() = Bytes(4, 9);
  Channel->CloseLocal(true);
  EXPECT_TRUE(Channel->EOFSent());
  EXPECT_EQ(E.Calls, (std::vector<TChannelCall>{{"eof", Remote, {}}}));

  const auto Other = Attached(E);
  E.Calls.clear();
  Other->SendData(Bytes(6, 1));
  Other->CloseLocal(true);
  EXPECT_FALSE(Other->EOFSent());
  EXPECT_TRUE(Other->SendEOFWhenDataIsSent());
  Other->AdjustWindow(6);
  Other->SendData({});
  EXPECT_TRUE(Other->EOFSent());
  EXPECT_EQ(E.Calls, (std::vector<TChannelCall>{{"data", Remote, Bytes(6, 1)}, {"eof", Remote, {}}}));

  // Not flushing: EOF now, whatever waits.
  const auto Third = Attached(E);
  Third->SendData(Bytes(2, 1));
  Third->CloseLocal(false);
  EXPECT_TRUE(Third->EOFSent());
}

TEST(SSHTunnelConnection, TextsAndSignals) {
  TTestEndpoint E;
  const auto Channel = Attached(E, 1000);
  Channel->SetUseUTF8(false);
  Channel->SendText("\xC3\xA9t\xC3\xA9");  // "été"
  Channel->SetUseUTF8(true);
  Channel->SendExtendedText("\xC3\xA9t\xC3\xA9");
  Channel->SendSignal(platform::BytesOf("INT"));
  EXPECT_EQ(E.Calls, (std::vector<TChannelCall>{{"data", Remote, {0xE9, 't', 0xE9}},
                                                {"extended", Remote, platform::BytesOf("\xC3\xA9t\xC3\xA9")},
                                                {"signal", Remote, platform::BytesOf("INT")}}));
}

TEST(SSHTunnelConnection, EventsReachTheOwner) {
  TTestChannel Channel;
  std::string Seen;
  Channel.OnData = [&](TSSHTunnelConnection&, std::span<const uint8_t> D) { Seen += "data " + platform::StringOf(D); };
  Channel.OnExtendedData = [&](TSSHTunnelConnection&, std::span<const uint8_t> D) {
    Seen += ", ext " + platform::StringOf(D);
  };
  Channel.OnWindowChanged = [&](TSSHTunnelConnection&, int32_t C, int32_t R, int32_t W, int32_t H) {
    Seen += ", size " + std::to_string(C) + "x" + std::to_string(R) + " " + std::to_string(W) + "x" + std::to_string(H);
  };
  Channel.DoData(platform::BytesOf("a"));
  Channel.DoExtendedData(platform::BytesOf("b"));
  Channel.DoWindowChanged(80, 24, 640, 480);
  Channel.DoChannelClose(ctError);  // no handler: nothing
  EXPECT_EQ(Seen, "data a, ext b, size 80x24 640x480");
  // Never attached: the send operations reach no endpoint and do nothing.
  EXPECT_EQ(Channel.Parent(), nullptr);
  Channel.Close(false);
}

// Workers send from their own threads while the session thread lets the channel go and then
// destroys the endpoint: nothing is touched after it is gone, and nothing more is sent.
TEST(SSHTunnelConnection, WorkersOutliveReleaseAndEndpoint) {
  auto E = std::make_unique<TTestEndpoint>();
  std::weak_ptr<TTestChannel> Handle;
  {
    const auto Channel = Attached(*E, 0xFFFFFFFF);
    Handle = Channel;
  }
  std::atomic<bool> Stop = false;
  std::atomic<int> Sends = 0;
  std::vector<std::jthread> Workers;
  for (int I = 0; I < 4; ++I)
    Workers.emplace_back([&] {
      while (!Stop) {
        if (const auto Channel = Handle.lock()) {
          Channel->SendData(Bytes(16, 3));
          Channel->SendExtendedData(Bytes(8, 4));
          ++Sends;
        }
      }
    });
  while (Sends < 100) std::this_thread::yield();
  size_t SentBeforeRelease = 0;
  {
    platform::TWriteLock Lock(E->SharedResource());
    const auto Channel = Handle.lock();
    ASSERT_TRUE(Channel);
    E->RemoveChannel(*Channel);
    SentBeforeRelease = E->Calls.size();
  }
  // Workers may still hold it; the list's reference is gone.
  const int SendsAtRelease = Sends;
  while (Sends < SendsAtRelease + 100 && !Handle.expired()) std::this_thread::yield();
  {
    platform::TWriteLock Lock(E->SharedResource());
    EXPECT_EQ(E->Calls.size(), SentBeforeRelease);
  }
  E.reset();
  Stop = true;
  Workers.clear();
  EXPECT_TRUE(Handle.expired());
}

// A channel that a worker keeps after its endpoint is destroyed finds no endpoint.
TEST(SSHTunnelConnection, ChannelKeptPastItsEndpoint) {
  std::shared_ptr<TTestChannel> Kept;
  {
    TTestEndpoint E;
    Kept = Attached(E, 100);
  }
  EXPECT_EQ(Kept->Parent(), nullptr);
  EXPECT_TRUE(Kept->Released());
  Kept->SendData(Bytes(3, 1));
  Kept->CloseLocal(false);
  Kept->Close(0, false);
  EXPECT_FALSE(Kept->EOFSent());
  EXPECT_EQ(Kept->WindowSize(), 100u);
}

}  // namespace
}  // namespace corvane::ssh
