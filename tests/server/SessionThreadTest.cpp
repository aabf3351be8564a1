// The session loop over real sockets: the idle time-out (0 switches it off) and the stop of a
// service whose sessions are open.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace corvane::server::test {
namespace {

using SessionThread = TServerTest;

TEST_F(SessionThread, AnIdleSessionIsDroppedAfterTheTimeOut) {
  SetSetting("ITIMEOUT", 1);
  StartService();
  TTestClient Client(Port());
  // Reading the server's first line shows that the session is running before the clock is started.
  ASSERT_FALSE(Client.ReadLine().empty());
  const auto Begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(Client.WaitClosed(10s));
  // The server's timer may start a little before Begin is taken, so the lower bound is 900 ms and
  // not the full second.
  EXPECT_GE(std::chrono::steady_clock::now() - Begin, 900ms);
  EXPECT_TRUE(WaitForSessions(0));
  // The service is stopped before its log is searched, here and in the tests below.
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{402} session timeout, dropping connection..."));
}

TEST_F(SessionThread, ATimeOutOfZeroNeverDropsASession) {
  SetSetting("ITIMEOUT", 0);
  StartService();
  TTestClient Client(Port());
  ASSERT_FALSE(Client.ReadLine().empty());
  // 1500 ms is longer than the one-second time-out that drops the session in the test above.
  EXPECT_TRUE(Client.StaysOpen(1500ms));
  Service.ServiceStop();
  EXPECT_FALSE(Logged("session timeout"));
}

TEST_F(SessionThread, AStopWithSessionsOpenEndsThemAndTheModulesGoAfterThem) {
  StartService();
  TTestClient A(Port()), B(Port(), "127.0.0.2");
  ASSERT_FALSE(A.ReadLine().empty());
  ASSERT_FALSE(B.ReadLine().empty());
  const auto Begin = std::chrono::steady_clock::now();
  Service.ServiceStop();
  // ServiceStop must not wait for the clients to leave: both are still connected when it is
  // called.
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, 3s);
  EXPECT_TRUE(A.WaitClosed(2s));
  EXPECT_TRUE(B.WaitClosed(2s));
  EXPECT_TRUE(Logged("# Corvane stopped"));
}

TEST_F(SessionThread, APeerSpeakingAnotherVersionEndsItsSessionOnly) {
  StartService();
  TTestClient Bad(Port()), Good(Port(), "127.0.0.2");
  ASSERT_FALSE(Bad.ReadLine().empty());
  ASSERT_FALSE(Good.ReadLine().empty());
  ASSERT_TRUE(Bad.Send("SSH-1.5-old\r\n"));
  EXPECT_TRUE(Bad.WaitClosed());
  EXPECT_TRUE(Good.StaysOpen(200ms));
  // Just the session of Good is left, so the failed one is no longer counted.
  EXPECT_EQ(SessionCount(), 1u);
}

TEST_F(SessionThread, TheBannerNamesTheServerSoftware) {
  SetSetting("VCBANNER", std::string("CorvaneTest build"));
  StartService();
  TTestClient Client(Port());
  // The setting is cut at its space: "CorvaneTest build" is announced as "CorvaneTest". In an SSH
  // identification line a space would begin the comment part.
  EXPECT_EQ(Client.ReadLine(), "SSH-2.0-CorvaneTest");
}

}  // namespace
}  // namespace corvane::server::test
