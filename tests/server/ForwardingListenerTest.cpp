// The listener of a remote forwarding: bound before the answer, the real port of a port-0
// request, a bind failure reported, and connections the engine cannot take dropped.
#include "server/SSHServerForwardingListeningThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/Socket.h"

namespace corvane::server {
namespace {

TEST(ForwardingListener, PortZeroBindsAPortOfTheSystemsChoiceBeforeItStarts) {
  auto Link = std::make_shared<ssh::TSSHEndpointLink>();
  TSSHServerForwardingListeningThread Listener(Link, "localhost", 0);
  ASSERT_TRUE(Listener.Listening()) << Listener.LastError();
  // Port() keeps the number asked for, here 0, while BoundPort() gives the one the system chose.
  EXPECT_EQ(Listener.Port(), 0);
  EXPECT_GT(Listener.BoundPort(), 0);
  platform::TSocket Client;
  // Start() has not been called, yet the connection succeeds: the system completes the handshake
  // for a listening socket before anything accepts it.
  EXPECT_TRUE(Client.Connect("127.0.0.1", static_cast<uint16_t>(Listener.BoundPort()), 2000)) << Client.LastError();
}

TEST(ForwardingListener, APortInUseIsReportedNotAccepted) {
  platform::TSocket Taken;
  // Binding port 0 finds a free port without a fixed number, and Taken holds it until the test
  // ends, so the Listener's bind must collide.
  ASSERT_TRUE(Taken.Bind("127.0.0.1", 0) && Taken.Listen(1));
  TSSHServerForwardingListeningThread Listener(std::make_shared<ssh::TSSHEndpointLink>(), "127.0.0.1",
                                               Taken.BoundPort());
  EXPECT_FALSE(Listener.Listening());
  EXPECT_EQ(Listener.BoundPort(), 0);
  EXPECT_FALSE(Listener.LastError().empty());
  Listener.Start();  // nothing to start: no thread, no crash at the end
}

TEST(ForwardingListener, AConnectionTheEngineCannotTakeIsDroppedAndForgotten) {
  // No engine behind the link: the session is going away.
  TSSHServerForwardingListeningThread Listener(std::make_shared<ssh::TSSHEndpointLink>(), "127.0.0.1", 0);
  ASSERT_TRUE(Listener.Listening());
  Listener.Start();
  platform::TSocket Client;
  ASSERT_TRUE(Client.Connect("127.0.0.1", static_cast<uint16_t>(Listener.BoundPort()), 2000));
  // A closed connection also counts as readable, so this waits up to 5 s for the drop.
  ASSERT_TRUE(Client.CanReceive(5000));
  uint8_t Byte = 0;
  // 0 is an orderly close and a negative result an error such as a reset; either will do, but a
  // received byte fails the test.
  EXPECT_LE(Client.Receive({&Byte, 1}), 0);
  // The client may see the close before the listener has forgotten the connection, so the count is
  // polled until a deadline.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Listener.ConnectionCount() > 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Listener.ConnectionCount(), 0u);
}

TEST(ForwardingListener, TerminateStopsAccepting) {
  TSSHServerForwardingListeningThread Listener(std::make_shared<ssh::TSSHEndpointLink>(), "127.0.0.1", 0);
  ASSERT_TRUE(Listener.Listening());
  Listener.Start();
  Listener.Terminate();
  platform::TSocket Client;
  // Ending the accept loop is not enough, since an open listening socket would still complete
  // handshakes; it must be closed when Terminate returns.
  EXPECT_FALSE(Client.Connect("127.0.0.1", static_cast<uint16_t>(Listener.BoundPort()), 2000));
}

TEST(ForwardingListener, EveryBindAddressIsServedOnLoopback) {
  const struct {
    const char* Asked;
    const char* Bound;
    bool Loopback;
  } Cases[] = {{"localhost", "127.0.0.1", true}, {"127.0.0.1", "127.0.0.1", true}, {"127.0.0.7", "127.0.0.7", true},
               {"::1", "127.0.0.1", true},       {"", "127.0.0.1", false},         {"*", "127.0.0.1", false},
               {"0.0.0.0", "127.0.0.1", false},  {"10.1.2.3", "127.0.0.1", false}, {"::", "127.0.0.1", false},
               {"host.example", "127.0.0.1", false}};
  for (const auto& C : Cases) {
    EXPECT_EQ(TSSHServerForwardingListeningThread::BindAddress(C.Asked), C.Bound) << C.Asked;
    EXPECT_EQ(TSSHServerForwardingListeningThread::IsLoopbackAddress(C.Asked), C.Loopback) << C.Asked;
  }
}

}  // namespace
}  // namespace corvane::server
