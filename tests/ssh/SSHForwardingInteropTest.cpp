// Port forwarding with the real OpenSSH client against the test server: "ssh -N -L" and
// "ssh -N -R" (a fixed port and port 0) carry 50 MiB each way through an echo server, idle
// sessions stay up on keep-alives, and refused forwardings leave the session going. Every
// client run and every socket wait is bounded by a time limit.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/ssh/TestForwardingServer.h"
#include "tests/ssh/TestSessionServer.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace corvane::ssh::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::RunChild;
using corvane::test::TChildOptions;
using corvane::test::UnusedPort;
using platform::TSocket;

// 52,428,800 bytes, exactly 800 chunks of 64 KiB. Transfer sends whole chunks only, so the total
// must stay a multiple of that size for the received count to match.
constexpr size_t TransferSize = 50u << 20;

// Echoes every connection on a port of 127.0.0.1 until its peer ends the stream.
class TEchoServer {
public:
  // Port 0 lets the system pick a free port, which Port() then reports. The thread starts only
  // after the socket is listening, so a client can connect as soon as the constructor returns.
  TEchoServer() {
    EXPECT_TRUE(FSocket.Bind("127.0.0.1", 0) && FSocket.Listen(16)) << FSocket.LastError();
    // Accept waits only briefly, so the loop notices a stop request soon. Each connection gets a
    // thread that owns it, so a slow transfer does not hold up the others.
    FAcceptor = std::jthread([this](std::stop_token Stop) {
      while (!Stop.stop_requested())
        if (auto Connection = FSocket.Accept(20)) FEchoes.emplace_back([C = std::shared_ptr(std::move(Connection))](std::stop_token S) { Echo(*C, S); });
    });
  }
  uint16_t Port() const { return FSocket.BoundPort(); }

private:
  static void Echo(TSocket& Connection, const std::stop_token& Stop) {
    std::vector<uint8_t> Buffer(1 << 16);
    while (!Stop.stop_requested()) {
      // A short wait instead of a blocking read lets the thread see a stop request while the peer
      // is silent.
      if (!Connection.CanReceive(50)) continue;
      const int64_t Got = Connection.Receive(Buffer);
      if (Got <= 0) break;
      // Send may take only part of the data, so the rest is offered again. Nothing more is read
      // until it is gone, which passes a slow reader's pressure back to the sender.
      for (std::span<const uint8_t> Rest(Buffer.data(), static_cast<size_t>(Got)); !Rest.empty() && !Stop.stop_requested();) {
        if (!Connection.CanSend(50)) continue;
        const int64_t Sent = Connection.Send(Rest);
        if (Sent < 0) return;
        Rest = Rest.subspan(static_cast<size_t>(Sent));
      }
    }
    // Transfer reads until the stream ends rather than until a byte count, so this close is what
    // lets it finish.
    Connection.Close(false);
  }

  TSocket FSocket;
  std::vector<std::jthread> FEchoes;  // joined before the acceptor's socket goes
  // Declared last and so destroyed first: its destructor requests a stop and joins, after which
  // nothing can add to FEchoes while that vector is being destroyed.
  std::jthread FAcceptor;
};

// A byte stream both ends can compute.
struct TStream {
  uint64_t State;
  // A state of zero would stay zero under the shifts and xors below. The added 1 turns seed 0 into
  // state 1, and the multiplication spreads small seeds such as 1, 2 and 3 far apart.
  explicit TStream(uint64_t Seed) : State(Seed * 0x9E3779B97F4A7C15ull + 1) {}
  // One step of a xorshift generator per byte, with the state kept between calls. The stream is
  // therefore the same however it is cut into pieces, as long as both ends start from the same
  // seed.
  void Fill(std::span<uint8_t> Out) {
    for (auto& B : Out) {
      State ^= State << 13, State ^= State >> 7, State ^= State << 17;
      B = static_cast<uint8_t>(State);
    }
  }
};

// Connects to Port (retrying while the forwarding comes up), sends TransferSize bytes of the
// stream Seed while reading what comes back, and answers whether the same bytes came back.
std::string Transfer(uint16_t Port, uint64_t Seed) {
  TSocket Socket;
  // One deadline covers connecting, sending and receiving together, so a stalled tunnel ends in a
  // result instead of hanging the test.
  const auto Deadline = std::chrono::steady_clock::now() + 60s;
  while (!Socket.Connect("127.0.0.1", Port, 5000)) {
    if (std::chrono::steady_clock::now() > Deadline) return "no connection: " + Socket.LastError();
    std::this_thread::sleep_for(50ms);
  }
  std::atomic<bool> SendFailed = false;
  // Sending has its own thread because the echo comes back meanwhile: with nobody reading, the
  // buffers on the way would fill and both directions would stop. It is declared after Socket, so
  // an early return joins it before the socket goes.
  std::jthread Sender([&] {
    TStream Stream(Seed);
    std::vector<uint8_t> Chunk(1 << 16);
    for (size_t Sent = 0; Sent < TransferSize && !SendFailed;) {
      Stream.Fill(Chunk);
      for (std::span<const uint8_t> Rest(Chunk); !Rest.empty();) {
        if (std::chrono::steady_clock::now() > Deadline) return void(SendFailed = true);
        if (!Socket.CanSend(100)) continue;
        const int64_t Count = Socket.Send(Rest);
        if (Count < 0) return void(SendFailed = true);
        Rest = Rest.subspan(static_cast<size_t>(Count));
      }
      Sent += Chunk.size();
    }
    // Ends only the sending half. The echo server sees the end of the stream, while the bytes
    // still on their way back can be received.
    Socket.ShutdownSend();
  });
  TStream Expected(Seed);
  std::vector<uint8_t> Got(1 << 16), Want(1 << 16);
  size_t Received = 0;
  while (std::chrono::steady_clock::now() < Deadline) {
    if (!Socket.CanReceive(100)) continue;
    const int64_t Count = Socket.Receive(Got);
    if (Count <= 0) break;
    for (size_t At = 0; At < static_cast<size_t>(Count);) {
      // Want holds the current 64 KiB of the expected stream and is refilled at each multiple of
      // that size. With 65,000 bytes received and 1,000 arriving, the first run is 536 bytes up to
      // 65,536; then Want is refilled and 464 follow.
      const size_t Offset = Received % Want.size();
      if (Offset == 0) Expected.Fill(Want);
      const size_t Run = std::min(static_cast<size_t>(Count) - At, Want.size() - Offset);
      if (!std::equal(Got.begin() + At, Got.begin() + At + Run, Want.begin() + Offset))
        return "corrupt at " + std::to_string(Received);
      At += Run;
      Received += Run;
    }
  }
  // SendFailed is final only once the sender has ended. The sender checks the deadline too, so
  // this wait is bounded.
  Sender.join();
  if (SendFailed) return "send failed";
  return Received == TransferSize ? "intact" : "short: " + std::to_string(Received);
}

// An OpenSSH client running in the background until the test ends it.
class TBackgroundSSH {
public:
  explicit TBackgroundSSH(std::vector<std::string> Args, const std::string& ErrorFile) {
    // Inserted before any pointer is taken, since growing the vector would move the strings and
    // leave Argv pointing at the old ones.
    Args.insert(Args.begin(), "/usr/bin/ssh");
    std::vector<char*> Argv;
    for (auto& Arg : Args) Argv.push_back(Arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    Argv.push_back(nullptr);
    // The client reads from /dev/null, so it cannot wait for the terminal, and its messages go to
    // ErrorFile, which the tests print on failure.
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After a failed spawn the pid is not defined; -1 marks that there is no child to query or
    // end.
    if (::posix_spawn(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
    ::posix_spawn_file_actions_destroy(&Actions);
  }
  ~TBackgroundSSH() {
    // Needed before kill, because a pid of -1 would send the signal to every process this user may
    // signal.
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  // Still running (not ended by itself, for instance on a failed forwarding).
  bool Running() const { return FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0; }

private:
  pid_t FPid = -1;
};

class SSHForwardingInterop : public testing::Test {
protected:
  // The callback only captures this, and Key is still empty here. SetUp loads it and a test body
  // fills Policy, so both have to be ready before a client is started.
  SSHForwardingInterop()
      : Server([this](TSSHServer& Engine) {
          ServeSessions(Engine, {{"alice", "wonderland"}}, {BlobOf(Key)});
          ServeForwardings(Engine, Policy, Log);
        }) {
    Home.Write("rsa-pem", FixtureText("rsa-pem"));
  }
  // The same fixture file serves both sides: the server accepts the public blob of this key, and
  // the client logs in with the copy written to Home.
  void SetUp() override { Key.LoadPrivateKey(FixturePath("rsa-pem"), ""); }

  // ssh's options for a key login as alice, then Extra, then the destination and Command.
  std::vector<std::string> SSHArgs(const std::vector<std::string>& Extra, const std::string& Command = "") const {
    // The user's own configuration and known hosts are left out and prompts are disabled, so a run
    // neither depends on the machine nor waits for input. The ssh-rsa options are needed because
    // current OpenSSH does not offer that algorithm by default.
    std::vector<std::string> Args = {"-F", "/dev/null", "-p", std::to_string(Server.Port()), "-i", Home.File("rsa-pem"),
                                     "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                                     "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                     "-o", "HostKeyAlgorithms=+ssh-rsa", "-o", "PubkeyAcceptedAlgorithms=+ssh-rsa",
                                     "-o", "KexAlgorithms=diffie-hellman-group14-sha1", "-o", "ConnectTimeout=10",
                                     "-c", "aes128-ctr", "-m", "umac-64@openssh.com"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    // Whatever follows the destination is taken by ssh as the remote command, so Extra has to come
    // before it.
    Args.push_back("alice@127.0.0.1");
    if (!Command.empty()) Args.push_back(Command);
    return Args;
  }

  TSSHKey Key;
  TForwardingPolicy Policy;
  std::shared_ptr<TForwardingLog> Log = std::make_shared<TForwardingLog>();
  TTempDir Home;
  TEchoServer Echo;
  // Declared last, so it is destroyed first, while the Key, Policy and Log its callback reaches
  // still exist.
  TTestSSHServer Server;
};

TEST_F(SSHForwardingInterop, LocalAndRemoteForwardingsCarryFiftyMebibytesEachWay) {
  const uint16_t LocalPort = UnusedPort(), RemotePort = UnusedPort();
  // Begins with a colon so that a listening port can be put in front: "0" + Target asks the server
  // to choose the port.
  const std::string Target = ":127.0.0.1:" + std::to_string(Echo.Port());
  // With ExitOnForwardFailure a refused forwarding ends the client, which the loop below sees
  // through Running() and stops waiting.
  TBackgroundSSH Client(SSHArgs({"-N", "-o", "ExitOnForwardFailure=yes", "-o", "ServerAliveInterval=1",
                                 "-L", std::to_string(LocalPort) + Target, "-R", std::to_string(RemotePort) + Target,
                                 "-R", "0" + Target}),
                        Home.File("ssh.err"));
  // Both remote forwardings granted: the fixed port and the one the listener chose for port 0.
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (Log->Bound().size() < 2 && std::chrono::steady_clock::now() < Deadline && Client.Running())
    std::this_thread::sleep_for(20ms);
  const auto Bound = Log->Bound();
  ASSERT_EQ(Bound.size(), 2u) << platform::StringOf(ReadFile(Home.File("ssh.err")));
  // The client asks for its remote forwardings in command-line order, so the fixed port comes
  // first and the chosen one second.
  EXPECT_EQ(Bound[0], RemotePort);
  const auto ChosenPort = static_cast<uint16_t>(Bound[1]);

  // Each thread writes only its own element, and the inner scope joins all three before the
  // results are read. Separate seeds make data that crosses from one tunnel to another show up as
  // corrupt.
  std::string Results[3];
  {
    std::jthread A([&] { Results[0] = Transfer(LocalPort, 1); });
    std::jthread B([&] { Results[1] = Transfer(RemotePort, 2); });
    std::jthread C([&] { Results[2] = Transfer(ChosenPort, 3); });
  }
  EXPECT_EQ(Results[0], "intact") << "-L";
  EXPECT_EQ(Results[1], "intact") << "-R fixed port";
  EXPECT_EQ(Results[2], "intact") << "-R port 0";
  EXPECT_TRUE(Client.Running()) << platform::StringOf(ReadFile(Home.File("ssh.err")));
}

TEST_F(SSHForwardingInterop, KeepAlivesKeepAnIdleSessionUp) {
  TChildOptions Options;
  Options.Limit = 40s;
  // The client gives up after two unanswered keep-alives a second apart, long before the ten
  // seconds are over. The final output therefore arrives only if the server answers them.
  const auto Run = RunChild("/usr/bin/ssh",
                            SSHArgs({"-o", "ServerAliveInterval=1", "-o", "ServerAliveCountMax=2"}, "sleep 10; echo alive"),
                            Options);
  EXPECT_EQ(Run.Out, "alive\n") << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0);
}

TEST_F(SSHForwardingInterop, RefusedForwardingsLeaveTheSessionGoing) {
  const uint16_t Refused = UnusedPort(), LocalPort = UnusedPort();
  Policy.RefusedForwardings.insert(Refused);
  // The -L listener is opened by the client itself and still comes up; the refusal comes when the
  // server is asked to connect on to this port.
  Policy.RefusedDestinations.insert(Echo.Port());
  // The command tries the refused local forwarding from the server's side of the machine.
  const std::string Probe = "python3 -c \"import socket; s = socket.create_connection(('127.0.0.1', " +
                            std::to_string(LocalPort) + ")); s.settimeout(10); print('closed' if s.recv(1) == b'' else 'open')\"";
  TChildOptions Options;
  Options.Limit = 40s;
  const auto Run = RunChild(
      "/usr/bin/ssh",
      SSHArgs({"-o", "ExitOnForwardFailure=no", "-o", "LogLevel=INFO", "-R",
               std::to_string(Refused) + ":127.0.0.1:" + std::to_string(Echo.Port()), "-L",
               std::to_string(LocalPort) + ":127.0.0.1:" + std::to_string(Echo.Port())},
              Probe + "; echo still-here"),
      Options);
  // The client accepts the local connection first and closes it once the channel is refused, so
  // the probe reads the end of the stream. The second line shows that the session outlived both
  // refusals.
  EXPECT_EQ(Run.Out, "closed\nstill-here\n") << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_NE(Run.Err.find("remote port forwarding failed"), std::string::npos) << Run.Err;
  // Only remote forwardings are bound on the server, and the one requested was refused, so the log
  // stays empty.
  EXPECT_TRUE(Log->Bound().empty());
}

}  // namespace
}  // namespace corvane::ssh::test
