// A session's channel threads: ended ones are dropped while the session runs, and at the
// session's end a worker that ignores the closed connection is told to stop after a bound
// instead of being waited for forever.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>

#include "platform/Socket.h"
#include "server/SFTPServerThread.h"
#include "ssh/SSHSubsystemHandler.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/ssh/TestEndpoint.h"

namespace corvane::server::test {
namespace {

// Works until its channel closes.
class TChannelBoundHandler : public ssh::TCustomSSHSubsystemHandler {
public:
  ssh::TSSHSubsystemHandlerType HandlerType() const override { return ssh::shtSynchronous; }

protected:
  void WorkLoop() override {
    while (!IsTerminated() && Connected()) WaitForInputData(5);
  }
};

// Works until it is told to stop, whatever its channel does.
class TStubbornHandler : public ssh::TCustomSSHSubsystemHandler {
public:
  ssh::TSSHSubsystemHandlerType HandlerType() const override { return ssh::shtSynchronous; }

protected:
  void WorkLoop() override {
    while (!IsTerminated()) std::this_thread::sleep_for(5ms);
  }
};

class SessionChannelThreads : public TServerTest {
protected:
  void SetUp() override {
    TServerTest::SetUp();
    int Pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair), 0);
    Client = Pair[1];
    Session = std::make_unique<TSSHServerSessionThread>(std::make_unique<platform::TSocket>(Pair[0]), Tarpit);
    Session->ChannelWaitLimit = 300ms;
    Session->Start();
    // The identification line shows the loop runs.
    pollfd Entry{Client, POLLIN, 0};
    ASSERT_EQ(::poll(&Entry, 1, 10000), 1);
    Channel->SetWindowSize(1 << 20);
    Channel->SetMaxPacketSize(32768);
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Endpoint.AttachChannel(Channel);
  }
  void TearDown() override {
    if (Client >= 0) ::close(Client);
    Session.reset();
  }

  template <class THandler>
  void AddWorker() {
    Session->AddSubsystemThread(std::make_unique<ssh::TSSHSubsystemThread>(
        ssh::TCustomSSHSubsystemHandler::ClassOf<THandler>(), Channel, false));
  }
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = 10s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  void ClientLeaves() {
    ::close(Client);
    Client = -1;
  }

  core::TCapturedLog Log;
  TTarpitLedger Tarpit;
  ssh::test::TTestEndpoint Endpoint;
  std::shared_ptr<ssh::test::TTestChannel> Channel = std::make_shared<ssh::test::TTestChannel>();
  int Client = -1;
  std::unique_ptr<TSSHServerSessionThread> Session;
};

TEST_F(SessionChannelThreads, AnEndedWorkerIsDroppedWhileTheSessionRuns) {
  AddWorker<TChannelBoundHandler>();
  EXPECT_EQ(Session->SubsystemThreadCount(), 1u);
  {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoChannelClose(ssh::ctReturn);
  }
  EXPECT_TRUE(WaitUntil([&] { return Session->SubsystemThreadCount() == 0; }));
  ClientLeaves();
  EXPECT_TRUE(WaitUntil([&] { return Session->Finished(); }));
  EXPECT_FALSE(Log.Holds("channel worker"));
}

TEST_F(SessionChannelThreads, AStuckWorkerIsToldToStopAfterTheBound) {
  AddWorker<TStubbornHandler>();
  const auto Begin = std::chrono::steady_clock::now();
  ClientLeaves();
  EXPECT_TRUE(WaitUntil([&] { return Session->Finished(); }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - Begin, 300ms);
  EXPECT_EQ(Session->SubsystemThreadCount(), 0u);
  EXPECT_TRUE(Log.Holds("{999} 1 channel worker(s) did not end with the connection: told to stop"));
  EXPECT_FALSE(Log.Holds("still running"));
}

}  // namespace
}  // namespace corvane::server::test
