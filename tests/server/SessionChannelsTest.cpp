// A session's channels and forwardings as the engine raises them: commands under the shell
// account (never root), refusals with their one log line, and remote forwardings answered with
// the port bound or refused when the port cannot be bound.
#include "server/SessionChannels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/SSHSession.h"
#include "platform/Socket.h"
#include "server/ShellAccount.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHSubsystemHandler.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/ssh/TestEndpoint.h"
#include "tests/support/LoopbackPort.h"

namespace corvane::server {
namespace {

using namespace std::chrono_literals;

// Both callbacks of the fixture, the policy's and the channels', append to the same list of these,
// so its order is the order in which the lines were raised, whichever object raised them.
struct TLogged {
  uint32_t Code;
  std::string Text;
};

// The engine's events bound for bob, whose rights the test gives; no scripts.
struct TSessionFixture {
  // The callbacks capture this and write into Lines and Threads, and HomeFolder() runs while
  // Channels is being built. The members are built in the order they are declared, not in the
  // order of this list, so Home, Lines and Threads must stay declared before Channels.
  explicit TSessionFixture(TAccountRights Rights)
      : Policy(Session, std::move(Rights), "bob", nullptr,
               [this](uint32_t Code, const std::string& Text) { Lines.push_back({Code, Text}); }),
        Channels(Engine, Policy, {"bob", ::geteuid() == 0 ? ShellAccountSetting() : "", ssh::TShellView{HomeFolder(), false, {}}},
                 [this](std::unique_ptr<ssh::TSSHSubsystemThread> Thread) { Threads.push_back(std::move(Thread)); },
                 [this](uint32_t, uint32_t Code, const std::string& Text) { Lines.push_back({Code, Text}); }) {
    // The tests raise events by calling the Engine's handlers directly. Nothing else in the
    // fixture connects them to Channels, so this must come before the first event.
    Channels.Bind();
  }

  // Keeps order and repeats, so comparing the result with a list also checks that no further line
  // was logged.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> Result;
    for (const TLogged& Line : Lines) Result.push_back(Line.Code);
    return Result;
  }

  // bob's home folder, which his shell account may enter.
  std::string HomeFolder() {
    ::chmod(Home.File("").c_str(), 0755);
    return Home.File("");
  }

  // Declared first because the initializer of Channels already needs the folder; it is therefore
  // also removed last.
  ssh::test::TTempDir Home;
  core::TSSHSession Session;
  std::vector<TLogged> Lines;
  TChannelPolicy Policy;
  ssh::TSSHServer Engine;
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> Threads;
  // Declared last, so it is destroyed first, while the engine, the policy and the lists its
  // callbacks fill still exist.
  TSessionChannels Channels;
};

// An empty AllowedFwd does not refuse forwardings: with Fwd true and no list, the tests below
// reach and bind loopback addresses.
TAccountRights Rights(bool Shell, bool Fwd, std::vector<std::string> AllowedFwd = {}) {
  TAccountRights Result;
  Result.AllowShell = Shell;
  Result.AllowFwd = Fwd;
  Result.AllowedFwd = std::move(AllowedFwd);
  return Result;
}

TEST(SessionChannels, ACommandRunsUnderTheShellAccountNeverRoot) {
  if (!ssh::ConfinementAvailable()) GTEST_SKIP() << "confining commands needs root and mount namespaces";
  TSessionFixture Fixture(Rights(true, false));
  ssh::test::TChannelFixture Channel;
  bool Accept = false;
  // A command takes two events: this one only asks, with the answer in Accept, and OnOpenCommand
  // then starts it and hands its thread to the fixture's callback.
  Fixture.Engine.OnBeforeOpenCommand(Fixture.Engine, Channel.Channel, "id -u", Accept);
  ASSERT_TRUE(Accept);
  Fixture.Engine.OnOpenCommand(Fixture.Engine, Channel.Channel, "id -u");
  ASSERT_EQ(Fixture.Threads.size(), 1u);
  // The command runs on its own thread, so the test polls every 5 ms and gives up after 20
  // seconds; the assertion after the loop turns a hang into a failure.
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (!Fixture.Threads[0]->Finished() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Fixture.Threads[0]->Finished());
  std::string Out, Err;
  // Only "data" calls count as the command's output. The bytes of the other calls go to Err, which
  // serves just to explain a failure.
  for (const auto& Call : Channel.Calls())
    (Call.What == "data" ? Out : Err) += platform::StringOf(Call.Bytes);
  ASSERT_FALSE(Out.empty()) << Err;
  // stoul stops at the line break that id prints, so "1001\n" gives 1001; root would give 0.
  EXPECT_NE(std::stoul(Out), 0u) << Out;
  EXPECT_EQ(Fixture.Codes(), std::vector<uint32_t>{151});
}

TEST(SessionChannels, RefusedRequestsAreAnsweredNoWithOneLineEach) {
  TSessionFixture Fixture(Rights(false, true, {"10.0.0.0/255.0.0.0"}));
  ssh::test::TChannelFixture Channel;
  // Each answer starts as true, so a handler that left it untouched would fail the test.
  bool Shell = true, Command = true, Local = true, Remote = true;
  int32_t RealPort = 2222;
  Fixture.Engine.OnBeforeOpenShell(Fixture.Engine, Channel.Channel, Shell);
  Fixture.Engine.OnBeforeOpenCommand(Fixture.Engine, Channel.Channel, "true", Command);
  Fixture.Engine.OnBeforeOpenClientForwarding(Fixture.Engine, "127.0.0.1", 22, "127.0.0.1", 5000, Local);
  Fixture.Engine.OnServerForwardingRequest(Fixture.Engine, "127.0.0.1", 2222, Remote, RealPort);
  EXPECT_FALSE(Shell || Command || Local || Remote);
  // The codes follow the order of the calls: shell 350, command 351, client forwarding 351, remote
  // forwarding 354. A command and a client forwarding share 351.
  EXPECT_EQ(Fixture.Codes(), (std::vector<uint32_t>{350, 351, 351, 354}));
  EXPECT_TRUE(Fixture.Threads.empty());
  EXPECT_EQ(Fixture.Channels.ServerForwardingCount(), 0u);
}

TEST(SessionChannels, AClientForwardingsDestinationIsReachedBeforeItsChannelOpens) {
  TSessionFixture Fixture(Rights(false, true));
  platform::TSocket Listening;
  // Port 0 lets the system pick a free port. Nothing accepts on this socket: the system completes
  // connections into the backlog, which is enough for the connect to succeed.
  ASSERT_TRUE(Listening.Bind("127.0.0.1", 0) && Listening.Listen(4)) << Listening.LastError();
  const int32_t Open = Listening.BoundPort();
  const int32_t Closed = corvane::test::UnusedPort();
  struct TCase {
    int32_t Port;
    bool Connected;
  };
  // 70000 is above the highest port, 65535. Cut to 16 bits it would become 4464, so it has to be
  // refused as it stands and not dialled as another port.
  for (const TCase& C : {TCase{Open, true}, TCase{Closed, false}, TCase{70000, false}}) {
    Fixture.Lines.clear();
    // Starts as the opposite of the expected answer, so the handler has to set it in both
    // directions.
    bool Connected = !C.Connected;
    std::string Error;
    Fixture.Engine.OnConnectClientForwarding(Fixture.Engine, "127.0.0.1", C.Port, Connected, Error);
    EXPECT_EQ(Connected, C.Connected) << C.Port;
    if (C.Connected) {
      EXPECT_TRUE(Fixture.Lines.empty());
      continue;
    }
    // One line naming the user, the destination and the reason, which the client gets too.
    EXPECT_FALSE(Error.empty());
    ASSERT_EQ(Fixture.Lines.size(), 1u) << C.Port;
    EXPECT_EQ(Fixture.Lines[0].Code, 356u);
    // The log line ends with the very text returned in Error, so both are checked against each
    // other without fixing the system's wording.
    EXPECT_EQ(Fixture.Lines[0].Text,
              "bob cannot reach 127.0.0.1:" + std::to_string(C.Port) + " for a client forwarding: " + Error);
  }
}

TEST(SessionChannels, ARemoteForwardingAnswersThePortBoundOrIsRefused) {
  TSessionFixture Fixture(Rights(false, true));
  bool Accept = false;
  int32_t RealPort = 0;
  // Port 0 asks for any free port, and RealPort brings back the one that was bound, which the
  // client must be told.
  Fixture.Engine.OnServerForwardingRequest(Fixture.Engine, "localhost", 0, Accept, RealPort);
  ASSERT_TRUE(Accept);
  ASSERT_GT(RealPort, 0);
  platform::TSocket Client;
  EXPECT_TRUE(Client.Connect("127.0.0.1", static_cast<uint16_t>(RealPort), 2000));
  EXPECT_TRUE(Fixture.Lines.empty());

  // The same port again cannot be bound: refused, with the reason in one line.
  bool Again = true;
  int32_t AgainPort = RealPort;
  // The first listener is still open and holds the port, so this bind fails although the rights
  // allow it.
  Fixture.Engine.OnServerForwardingRequest(Fixture.Engine, "localhost", RealPort, Again, AgainPort);
  EXPECT_FALSE(Again);
  ASSERT_EQ(Fixture.Lines.size(), 1u);
  EXPECT_EQ(Fixture.Lines[0].Code, 354u);
  // Code 354 also marks a remote forwarding refused by the rights, so only the text shows that the
  // bind was what failed.
  EXPECT_NE(Fixture.Lines[0].Text.find("cannot listen"), std::string::npos) << Fixture.Lines[0].Text;

  // A cancel with the granted address and port stops that listener.
  Fixture.Engine.OnServerForwardingCancel(Fixture.Engine, "localhost", RealPort);
  platform::TSocket Late;
  // Tried directly after the cancel, so the listener must already be closed when the handler
  // returns.
  EXPECT_FALSE(Late.Connect("127.0.0.1", static_cast<uint16_t>(RealPort), 2000));
  EXPECT_EQ(Fixture.Codes().back(), 155u);
}

}  // namespace
}  // namespace corvane::server
