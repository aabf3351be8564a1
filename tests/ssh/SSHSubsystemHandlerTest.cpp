/*
 * Exercises the base subsystem handler, the thread that runs it and the socket relay built on it,
 * using small handlers whose loops the tests control. The channel fixture plays the client: it
 * delivers data, EOF and close through the channel's events, and its Calls() lists what the
 * handler sent back. Tests of a handler alone create it with CreateDelayed and call it directly.
 * Tests with a thread name the class through ClassOf and, where they need hooks, set them before
 * Start. The thread frees its handler when it ends, so results that must outlast it are kept in
 * the test's own variables.
 */
#include "ssh/SSHSubsystemHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ssh/SSHSocketForwardingHandler.h"
#include "tests/ssh/TestEndpoint.h"

namespace corvane::ssh {
namespace {

using namespace std::chrono_literals;
using test::TChannelFixture;

ByteArray Bytes(std::string_view Text) { return platform::BytesOf(Text); }

// Counts what the base delivers and runs a work loop the test controls.
class TProbeHandler : public TCustomSSHSubsystemHandler {
public:
  // One class covers both kinds: input for a synchronous handler is spooled for ReadInput, while
  // an asynchronous one gets it through DataReceived.
  TSSHSubsystemHandlerType HandlerType() const override { return Synchronous ? shtSynchronous : shtAsynchronous; }
  bool Synchronous = true;
  ByteArray Received;
  // Points at a flag owned by the test, because the handler is gone by the time the test looks.
  // Null where a test does not ask.
  bool* Finalized = nullptr;

protected:
  void DataReceived(std::span<const uint8_t> Buffer) override { Received.assign(Buffer.begin(), Buffer.end()); }
  void WorkLoop() override {
    while (!IsTerminated() && Connected()) WaitForInputData(20);
  }
  void FinalizeHandler() override {
    if (Finalized) *Finalized = true;
    TCustomSSHSubsystemHandler::FinalizeHandler();
  }
};

TEST(SubsystemHandler, ThreadRefusesAnAsynchronousHandler) {
  TChannelFixture F;
  try {
    // The base class does not count as synchronous, so the constructor throws and the next line is
    // reached only if it did not.
    TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TCustomSSHSubsystemHandler>(), F.Channel, true);
    ADD_FAILURE();
  } catch (const ESSHSubsystemHandlerError& Error) {
    EXPECT_STREQ(Error.what(), "Handler must be synchronous");
  }
  // The refused handler was freed and let go of the channel.
  EXPECT_FALSE(F.Channel->OnData);
  EXPECT_FALSE(F.Channel->OnClose);
}

TEST(SubsystemHandler, SpoolsInputAndWaitsForIt) {
  TChannelFixture F;
  auto Handler = TCustomSSHSubsystemHandler::CreateDelayed<TProbeHandler>(F.Channel);
  EXPECT_TRUE(Handler->Connected());
  EXPECT_EQ(Handler->Connection(), F.Channel);

  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Handler->WaitForInputData(100));
  // 90 ms and not 100 leaves some slack for timer precision.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 90ms);

  F.ClientData("hello ");
  F.ClientData("world");
  EXPECT_TRUE(Handler->WaitForInputData(10000));
  EXPECT_EQ(Handler->InputSize(), 11u);
  std::array<uint8_t, 8> Buffer{};
  // The 8 bytes span both deliveries: all 6 of "hello " and 2 of "world". Chunk borders are not
  // kept in the spool.
  ASSERT_EQ(Handler->ReadInput(Buffer), 8u);
  EXPECT_EQ(platform::StringOf(Buffer), "hello wo");
  F.ClientData("!");
  // The 3 bytes left plus the new "!" make 4. A read returns what is there and does not wait to
  // fill the buffer, whose last 4 bytes are still the old ones.
  ASSERT_EQ(Handler->ReadInput(Buffer), 4u);
  EXPECT_EQ(platform::StringOf(std::span(Buffer).first(4)), "rld!");
  EXPECT_EQ(Handler->InputSize(), 0u);

  // EOF ends the input once the spool is empty, and wakes a waiting reader at once.
  F.ClientData("x");
  F.ClientEOF();
  EXPECT_FALSE(Handler->InputEnded());
  EXPECT_EQ(Handler->ReadInput(Buffer), 1u);
  EXPECT_TRUE(Handler->InputEnded());
  // True does not promise data: it is also the answer at the end of the input, so a reader must
  // check InputEnded or the count it reads.
  EXPECT_TRUE(Handler->WaitForInputData(10000));
  EXPECT_TRUE(Handler->Connected());  // EOF is a half-close
}

TEST(SubsystemHandler, AsynchronousHandlerGetsDataDirectly) {
  TChannelFixture F;
  auto Handler = TCustomSSHSubsystemHandler::CreateDelayed<TProbeHandler>(F.Channel);
  // Changed after the handler was bound, and still honoured: the type is looked up when data
  // arrives.
  Handler->Synchronous = false;
  F.ClientData("direct");
  EXPECT_EQ(platform::StringOf(Handler->Received), "direct");
  EXPECT_EQ(Handler->InputSize(), 0u);
}

TEST(SubsystemHandler, ClientCloseUnbindsOnceAndOutputStops) {
  TChannelFixture F;
  auto Handler = TCustomSSHSubsystemHandler::CreateDelayed<TProbeHandler>(F.Channel);
  int Disconnects = 0, Unsafe = 0;
  Handler->OnDisconnect = [&](TCustomSSHSubsystemHandler&) { ++Disconnects; };
  Handler->OnUnsafeOperationStart = [&](TCustomSSHSubsystemHandler&) { ++Unsafe; };
  Handler->OnUnsafeOperationEnd = [&](TCustomSSHSubsystemHandler&) { --Unsafe; };

  Handler->WriteOutput(Bytes("out"));
  Handler->WriteExtendedOutput(Bytes("err"));
  // Back at 0, so the two writes ended as many unsafe operations as they started.
  EXPECT_EQ(Unsafe, 0);
  F.ClientClose();
  EXPECT_FALSE(Handler->Connected());
  EXPECT_EQ(Handler->Connection(), nullptr);
  EXPECT_FALSE(F.Channel->OnData);
  // Output after the close is dropped without an error, so a worker that has not yet noticed the
  // close may still write.
  Handler->WriteOutput(Bytes("late"));
  Handler->Disconnect();
  F.ClientClose();
  // Neither the later Disconnect nor the second close event reports the end again.
  EXPECT_EQ(Disconnects, 1);
  // No "close" is recorded: the handler does not answer the client's close with one of its own.
  EXPECT_EQ(F.Calls(), (std::vector<test::TChannelCall>{{"data", 7, Bytes("out")}, {"extended", 7, Bytes("err")}}));
}

TEST(SubsystemHandler, DisconnectClosesWithExitStatusOrSignal) {
  struct TCase {
    std::function<void(TCustomSSHSubsystemHandler&)> Set;
    bool Status, Signal;
  };
  const TCase Cases[] = {
      {[](TCustomSSHSubsystemHandler& H) { H.SetExitCode(3); }, true, false},
      {[](TCustomSSHSubsystemHandler& H) { H.SetExitSignal("TERM", ""); }, false, true},
      {[](TCustomSSHSubsystemHandler&) {}, false, false},
  };
  for (const auto& Case : Cases) {
    TChannelFixture F;
    auto Handler = TCustomSSHSubsystemHandler::CreateDelayed<TProbeHandler>(F.Channel);
    Case.Set(*Handler);
    // Here the handler ends the session while the client is still connected, so one "close" is
    // sent. The exit status or signal must be set before this call to be reported with it.
    Handler->Disconnect();
    EXPECT_FALSE(Handler->Connected());
    EXPECT_EQ(F.Channel->ReturnExitStatus(), Case.Status);
    EXPECT_EQ(F.Channel->ReturnExitSignal(), Case.Signal);
    if (Case.Status) {
      EXPECT_EQ(F.Channel->ExitStatus(), 3);
    }
    if (Case.Signal) {
      EXPECT_EQ(F.Channel->ExitSignal(), "TERM");
    }
    EXPECT_EQ(F.Calls(), (std::vector<test::TChannelCall>{{"close", 7, {}}}));
  }
}

TEST(SubsystemHandler, ThreadRunsTheLoopAndFreesTheHandlerOnItsThread) {
  TChannelFixture F;
  bool Finalized = false;
  std::atomic<bool> Notified = false;
  {
    // The inner block destroys the thread before the checks that follow it, so these also cover
    // its destruction.
    TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TProbeHandler>(), F.Channel, true);
    static_cast<TProbeHandler*>(Thread.Handler())->Finalized = &Finalized;
    Thread.OnTerminate = [&](TSSHSubsystemThread&) { Notified = true; };
    Thread.Start();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(Thread.Finished());
    Thread.Terminate();
    Thread.WaitFor();
    EXPECT_TRUE(Thread.Finished());
    // A handler pointer taken earlier is dangling from here on.
    EXPECT_EQ(Thread.Handler(), nullptr);
  }
  EXPECT_TRUE(Finalized);
  EXPECT_TRUE(Notified);
  EXPECT_FALSE(F.Channel->OnData);

  // The client closing the channel ends the loop too; destroying the thread waits for it.
  TChannelFixture G;
  TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TProbeHandler>(), G.Channel, false);
  // The thread was created running, so the close may come before its loop is entered. Connected()
  // is then false at the first test and the loop ends at once.
  G.ClientClose();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Finished());
}

// A work loop that fails with what the test throws.
class TFailingHandler : public TCustomSSHSubsystemHandler {
public:
  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }
  // Called on the worker's thread, so it must be set before Start.
  std::function<void()> Fail;

protected:
  void WorkLoop() override { Fail(); }
};

TEST(SubsystemHandler, FailingLoopIsReportedAndClosesItsChannel) {
  struct TCase {
    std::function<void()> Fail;
    std::string Message;
  };
  // An int carries no message, so the report falls back to a fixed text. The loop's failure must
  // not escape the thread in either case.
  const TCase Cases[] = {
      {[] { throw ESSHError("Socket receive failed"); }, "Socket receive failed"},
      {[] { throw 42; }, "unknown error"},
  };
  for (const auto& Case : Cases) {
    TChannelFixture F;
    std::vector<std::string> Reports;
    TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TFailingHandler>(), F.Channel, true);
    static_cast<TFailingHandler*>(Thread.Handler())->Fail = Case.Fail;
    Thread.OnError = [&](TSSHSubsystemThread&, const std::string& Message) { Reports.push_back(Message); };
    Thread.Start();
    Thread.WaitFor();
    EXPECT_TRUE(Thread.Finished());
    // Comparing the whole list also proves that a failure is reported just once.
    EXPECT_EQ(Reports, std::vector<std::string>{Case.Message});
    EXPECT_EQ(F.Calls(), (std::vector<test::TChannelCall>{{"close", 7, {}}})) << Case.Message;
  }
}

// A worker that keeps sending while the engine's thread closes its channel: the close event
// only flags the handler, so neither side waits for the other under the engine lock.
class TFloodHandler : public TCustomSSHSubsystemHandler {
public:
  TSSHSubsystemHandlerType HandlerType() const override { return shtSynchronous; }

protected:
  void WorkLoop() override {
    const ByteArray Chunk(512, 'f');
    while (!IsTerminated() && Connected()) WriteOutput(Chunk);
  }
};

TEST(SubsystemHandler, ClosingUnderTheEngineLockNeverWaitsForTheWorker) {
  // Repeated because the outcome depends on where in its write the worker is when the close
  // arrives.
  for (int Round = 0; Round < 20; ++Round) {
    TChannelFixture F;
    TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TFloodHandler>(), F.Channel, false);
    std::this_thread::sleep_for(1ms);
    F.ClientClose();
    // WaitFor would hang here if the two sides blocked each other; the deadline lets the assertion
    // name the round.
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Thread.Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(Thread.Finished()) << Round;
  }
}

// The close event wakes the worker, which ends and frees its handler on its own thread: the
// handler must outlive the event (a freed one made the server abort at a session's end).
TEST(SubsystemHandler, ThreadFreesTheHandlerOnlyAfterItsCloseEventHasReturned) {
  TChannelFixture F;
  TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TProbeHandler>(), F.Channel, true);
  bool FreedDuringTheEvent = false;
  // This hook runs inside the close event and holds it open for up to 200 ms. The probe's loop
  // looks at its state about every 20 ms, which is ample time for the worker to end if nothing
  // held it back.
  Thread.Handler()->OnDisconnect = [&](TCustomSSHSubsystemHandler&) {
    const auto Deadline = std::chrono::steady_clock::now() + 200ms;
    while (!Thread.Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(1ms);
    FreedDuringTheEvent = Thread.Finished();
  };
  Thread.Start();
  F.ClientClose();
  Thread.WaitFor();
  EXPECT_FALSE(FreedDuringTheEvent);
  EXPECT_TRUE(Thread.Finished());
  EXPECT_FALSE(F.Channel->OnClose);
}

TEST(SocketForwardingHandler, BackOffGrowsWithIdleness) {
  using H = TCustomSocketForwardingSSHSubsystemHandler;
  EXPECT_EQ(H::BackOffDelay(0), 0);
  EXPECT_EQ(H::BackOffDelay(65536), 0);
  // There is no delay up to and including 65536; the next value already gives 50. From there it
  // rises to a cap of 512, which holds up to the largest argument.
  EXPECT_EQ(H::BackOffDelay(65537), 50);
  EXPECT_EQ(H::BackOffDelay(65769), 200);
  EXPECT_EQ(H::BackOffDelay(65969), 400);
  EXPECT_EQ(H::BackOffDelay(66019), 512);
  EXPECT_EQ(H::BackOffDelay(UINT32_MAX), 512);
}

// A socket in memory: it answers every chunk it gets with the chunk in upper case and closes
// after "quit".
class TEchoSocketHandler : public TCustomSocketForwardingSSHSubsystemHandler {
protected:
  void OpenSocket() override { Open = true; }
  void CloseSocket() override { Open = false; }
  bool SocketConnected() override { return Open; }
  bool SocketCanReceive(int32_t) override { return !Pending.empty(); }
  size_t SocketSend(std::span<const uint8_t> Buffer) override {
    std::string Text = platform::StringOf(Buffer);
    // Matches only when "quit" is a chunk of its own; joined to earlier data it would be echoed
    // like any other text.
    if (Text == "quit") throw ESSHError("peer gone");
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    Pending += Text;
    return Buffer.size();
  }
  // Hands out at most what fits and keeps the rest, so SocketCanReceive stays true until all of it
  // has been read.
  size_t SocketReceive(std::span<uint8_t> Buffer) override {
    const size_t Count = std::min(Buffer.size(), Pending.size());
    std::copy_n(Pending.begin(), Count, Buffer.begin());
    Pending.erase(0, Count);
    return Count;
  }

private:
  bool Open = false;
  std::string Pending;
};

TEST(SocketForwardingHandler, RelaysBothWaysAndClosesTheChannelWhenTheSocketFails) {
  TChannelFixture F;
  TSSHSubsystemThread Thread(TCustomSSHSubsystemHandler::ClassOf<TEchoSocketHandler>(), F.Channel, false);
  F.ClientData("abc");
  // Waits for the answer to "abc" before "quit" is sent. Sent together, the two could be spooled
  // as "abcquit" and the relay would not end.
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (F.Calls().empty() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
  F.ClientData("quit");
  Thread.WaitFor();
  // The exception from SocketSend ends the relay, and the channel is closed only after the output
  // still queued, unlike the plain "close" of a failing loop above.
  EXPECT_EQ(F.Calls(), (std::vector<test::TChannelCall>{{"data", 7, Bytes("ABC")}, {"close after flush", 7, {}}}));
}

}  // namespace
}  // namespace corvane::ssh
