// CorvaneSvc beside the system's OpenSSH server (see ServerPeers.h), driven by the real OpenSSH
// clients with the same algorithms against both:
// - ConnectLoginCommand: a pool of clients, each making a full connection (key exchange, key
//   login) and running "true"; items/s is connections per second.
// - Command: one more command ("true") on a connection that stays open (paramiko); the time is
//   the latency of one command.
// - SftpUpload / SftpDownload: one file of $CORVANE_BENCH_SFTP_MIB MiB (256 by default) with the
//   sftp client, per cipher suite; bytes/s is the throughput.
// - IdleSessions: $CORVANE_BENCH_IDLE_SESSIONS (200 by default) authenticated connections held
//   idle by paramiko; the server's memory (proportional set size, its processes included) that
//   each adds.
// - PreAuthFlood: $CORVANE_BENCH_FLOOD (10,000 by default) TCP connections from 1,000 loopback
//   addresses that never send a byte, held while one fresh key login ("true") is timed; the
//   connections the server still holds, its memory and descriptors before, while they are held
//   (KiB per held connection) and after they are released. OpenSSH's peer here is a second
//   server with the shipped MaxStartups (10:30:100).
// The connection and SFTP cases also report the server's CPU time (user + system, from /proc,
// its child processes included) per connection or GiB.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "bench/ServerPeers.h"
#include "platform/Descriptor.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace corvane::bench;
using namespace std::chrono_literals;
using corvane::test::RunChild;
using corvane::test::TChildResult;
namespace fs = std::filesystem;

constexpr char SSHProgram[] = "/usr/bin/ssh";
constexpr char SftpProgram[] = "/usr/bin/sftp";
constexpr int ClientPool = 8;
constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

using TPeerOf = const TServerPeer* (TServerPeers::*)() const;

// The peer, or nothing after marking the case skipped.
const TServerPeer* PeerFor(benchmark::State& State, TPeerOf Which) {
  const TServerPeer* Peer = (Peers().*Which)();
  if (Peer == nullptr) State.SkipWithError(("server not started: " + Peers().Failure()).c_str());
  return Peer;
}

TChildResult RunSSH(const TServerPeer& Peer, std::vector<std::string> Extra, const std::string& Command) {
  std::vector<std::string> Args = Peers().ClientOptions(Peer, AES128, "-p");
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  Args.push_back(Peer.User + "@127.0.0.1");
  if (!Command.empty()) Args.push_back(Command);
  return RunChild(SSHProgram, Args, {.Environment = {{"HOME", Peers().ClientHome()}}, .Input = "", .Limit = 60s});
}

// The server's CPU time spent while Work ran, once the server reaped what it started for it.
double ServerCPUDuring(const TServerPeer& Peer, const std::function<void()>& Work) {
  const double Before = ServerCPUSeconds(Peer.Pid);
  Work();
  WaitForChildrenReaped(Peer.Pid, 5s);
  return ServerCPUSeconds(Peer.Pid) - Before;
}

void ConnectLoginCommand(benchmark::State& State, TPeerOf Which) {
  const TServerPeer* Peer = PeerFor(State, Which);
  if (Peer == nullptr) return;
  double CPU = 0;
  for (auto _ : State) {
    std::vector<TChildResult> Results(ClientPool);
    CPU += ServerCPUDuring(*Peer, [&] {
      std::vector<std::jthread> Clients;
      for (auto& Result : Results) Clients.emplace_back([&] { Result = RunSSH(*Peer, {}, "true"); });
    });
    for (const TChildResult& Result : Results) {
      if (Result.ExitCode != 0) State.SkipWithError(("a client failed: " + Result.Err).c_str());
    }
    if (State.error_occurred()) break;
  }
  const auto Connections = static_cast<double>(State.iterations() * ClientPool);
  State.SetItemsProcessed(State.iterations() * ClientPool);
  State.counters["srv_CPU_ms/conn"] = 1000.0 * CPU / Connections;
}

void Ours_ConnectLoginCommand(benchmark::State& State) { ConnectLoginCommand(State, &TServerPeers::Ours); }
void OpenSSH_ConnectLoginCommand(benchmark::State& State) { ConnectLoginCommand(State, &TServerPeers::OpenSSH); }
BENCHMARK(Ours_ConnectLoginCommand)->UseRealTime()->Iterations(16)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSH_ConnectLoginCommand)->UseRealTime()->Iterations(16)->Unit(benchmark::kMillisecond);

// paramiko on one connection: a session that stays open throughout, then commands one after
// another; prints their seconds in all.
constexpr char CommandDriver[] = R"(
import sys, time, paramiko
port, user, key, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
t = paramiko.Transport(("127.0.0.1", port), disabled_algorithms={"pubkeys": ["rsa-sha2-512", "rsa-sha2-256"]})
t.banner_timeout = 10
t.auth_timeout = 10
options = t.get_security_options()
options.kex = ("diffie-hellman-group14-sha1",)
options.key_types = ("ssh-rsa",)
options.ciphers = ("aes128-ctr",)
options.digests = ("hmac-sha2-256",)
t.start_client(timeout=10)
t.auth_publickey(user, paramiko.RSAKey.from_private_key_file(key))
holder = t.open_session(timeout=10)
holder.exec_command("cat")
start = time.monotonic()
for _ in range(count):
    channel = t.open_session(timeout=10)
    channel.exec_command("true")
    if not channel.status_event.wait(10) or channel.exit_status != 0:
        sys.exit("the command failed")
    channel.close()
print(time.monotonic() - start)
holder.shutdown_write()
holder.status_event.wait(10)
t.close()
)";

constexpr int CommandsPerConnection = 20;

void Command(benchmark::State& State, TPeerOf Which) {
  const TServerPeer* Peer = PeerFor(State, Which);
  if (Peer == nullptr) return;
  for (auto _ : State) {
    const TChildResult Result = RunChild("/usr/bin/python3",
                                         {"-c", CommandDriver, std::to_string(Peer->Port), Peer->User,
                                          Peers().File("client/id_rsa"), std::to_string(CommandsPerConnection)},
                                         {.Environment = {}, .Input = "", .Limit = 120s});
    if (Result.ExitCode != 0) {
      State.SkipWithError(("the commands failed: " + Result.Err).c_str());
      break;
    }
    State.SetIterationTime(std::stod(Result.Out) / CommandsPerConnection);
  }
}

void Ours_Command(benchmark::State& State) { Command(State, &TServerPeers::Ours); }
void OpenSSH_Command(benchmark::State& State) { Command(State, &TServerPeers::OpenSSH); }
BENCHMARK(Ours_Command)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSH_Command)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// paramiko holding Count authenticated connections without channels: it writes the file Ready
// once all are up, and closes them when the file Release appears (or after two minutes).
constexpr char IdleDriver[] = R"(
import sys, os, time, paramiko
port, user, key, count, ready, release = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6]
pkey = paramiko.RSAKey.from_private_key_file(key)
held = []
for _ in range(count):
    t = paramiko.Transport(("127.0.0.1", port), disabled_algorithms={"pubkeys": ["rsa-sha2-512", "rsa-sha2-256"]})
    t.banner_timeout = 30
    t.auth_timeout = 30
    options = t.get_security_options()
    options.kex = ("diffie-hellman-group14-sha1",)
    options.key_types = ("ssh-rsa",)
    options.ciphers = ("aes128-ctr",)
    options.digests = ("hmac-sha2-256",)
    t.start_client(timeout=30)
    t.auth_publickey(user, pkey)
    held.append(t)
open(ready, "w").close()
deadline = time.monotonic() + 120
while not os.path.exists(release) and time.monotonic() < deadline:
    time.sleep(0.05)
for t in held:
    t.close()
)";

int IdleSessionCount() {
  const char* Text = std::getenv("CORVANE_BENCH_IDLE_SESSIONS");
  const int Count = Text != nullptr ? std::atoi(Text) : 0;
  return Count > 0 ? Count : 200;
}

// The server's memory for each authenticated connection that sits idle.
void IdleSessions(benchmark::State& State, TPeerOf Which) {
  const TServerPeer* Peer = PeerFor(State, Which);
  if (Peer == nullptr) return;
  const int Count = IdleSessionCount();
  const std::string Ready = Peers().File("client/idle-ready"), Release = Peers().File("client/idle-release");
  double PerSession = 0;
  for (auto _ : State) {
    fs::remove(Ready);
    fs::remove(Release);
    const double Before = ServerMemoryKiB(Peer->Pid);
    TChildResult Result;
    std::atomic<bool> Ended{false};
    std::jthread Driver([&] {
      Result = RunChild("/usr/bin/python3",
                        {"-c", IdleDriver, std::to_string(Peer->Port), Peer->User, Peers().File("client/id_rsa"),
                         std::to_string(Count), Ready, Release},
                        {.Environment = {}, .Input = "", .Limit = 300s});
      Ended = true;
    });
    while (!fs::exists(Ready) && !Ended) std::this_thread::sleep_for(20ms);
    // Whatever the sessions' threads or processes still allocate on their first idle rounds.
    std::this_thread::sleep_for(1s);
    PerSession = (ServerMemoryKiB(Peer->Pid) - Before) / Count;
    corvane::ssh::test::WriteFile(Release, std::string());
    Driver.join();
    if (Result.ExitCode != 0) {
      State.SkipWithError(("the sessions failed: " + Result.Err).c_str());
      break;
    }
  }
  State.counters["sessions"] = Count;
  State.counters["srv_KiB/session"] = PerSession;
}

int FloodCount() {
  const char* Text = std::getenv("CORVANE_BENCH_FLOOD");
  const int Count = Text != nullptr ? std::atoi(Text) : 0;
  return Count > 0 ? Count : 10000;
}

// Connections that never send a byte, 10 from each loopback address 127.1.x.y.
std::vector<corvane::platform::TDescriptor> OpenIdleConnections(int32_t Port, int Count) {
  std::vector<corvane::platform::TDescriptor> Held;
  for (int I = 0; I < Count; ++I) {
    corvane::platform::TDescriptor Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in From{}, To{};
    From.sin_family = To.sin_family = AF_INET;
    From.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | static_cast<uint32_t>(I / 10 + 1));
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    To.sin_port = htons(static_cast<uint16_t>(Port));
    if (::bind(Socket.Get(), reinterpret_cast<sockaddr*>(&From), sizeof(From)) == 0 &&
        ::connect(Socket.Get(), reinterpret_cast<sockaddr*>(&To), sizeof(To)) == 0)
      Held.push_back(std::move(Socket));
  }
  return Held;
}

// The connections the server has not closed (their input read off).
int StillOpen(const std::vector<corvane::platform::TDescriptor>& Held) {
  int Open = 0;
  for (const auto& Socket : Held) {
    char Buffer[512];
    ssize_t Got;
    while ((Got = ::recv(Socket.Get(), Buffer, sizeof(Buffer), MSG_DONTWAIT)) > 0) {
    }
    if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++Open;
  }
  return Open;
}

void PreAuthFlood(benchmark::State& State, TPeerOf Which) {
  const TServerPeer* Peer = PeerFor(State, Which);
  if (Peer == nullptr) return;
  const int Count = FloodCount();
  double BeforeKiB = 0, HeldKiB = 0, AfterKiB = 0, LoginMs = -1;
  size_t BeforeFDs = 0, HeldFDs = 0, AfterFDs = 0;
  int Held = 0;
  for (auto _ : State) {
    BeforeKiB = ServerMemoryKiB(Peer->Pid);
    BeforeFDs = ServerDescriptors(Peer->Pid);
    auto Connections = OpenIdleConnections(Peer->Port, Count);
    // Every connection admitted, its thread or process set up.
    std::this_thread::sleep_for(3s);
    Held = StillOpen(Connections);
    const auto Start = std::chrono::steady_clock::now();
    const TChildResult Login = RunSSH(*Peer, {}, "true");
    if (Login.ExitCode == 0)
      LoginMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    HeldKiB = ServerMemoryKiB(Peer->Pid);
    HeldFDs = ServerDescriptors(Peer->Pid);
    Connections.clear();
    WaitForChildrenReaped(Peer->Pid, 30s);
    std::this_thread::sleep_for(5s);
    AfterKiB = ServerMemoryKiB(Peer->Pid);
    AfterFDs = ServerDescriptors(Peer->Pid);
  }
  State.counters["connections"] = Count;
  State.counters["held"] = Held;
  State.counters["login_ms"] = LoginMs;
  State.counters["srv_MiB_before"] = BeforeKiB / 1024;
  State.counters["srv_MiB_held"] = HeldKiB / 1024;
  State.counters["srv_MiB_after"] = AfterKiB / 1024;
  State.counters["srv_KiB/held"] = Held > 0 ? (HeldKiB - BeforeKiB) / Held : 0;
  State.counters["fds_before"] = static_cast<double>(BeforeFDs);
  State.counters["fds_held"] = static_cast<double>(HeldFDs);
  State.counters["fds_after"] = static_cast<double>(AfterFDs);
}

void Ours_PreAuthFlood(benchmark::State& State) { PreAuthFlood(State, &TServerPeers::Ours); }
void OpenSSH_PreAuthFlood(benchmark::State& State) { PreAuthFlood(State, &TServerPeers::OpenSSHDefaults); }
BENCHMARK(Ours_PreAuthFlood)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSH_PreAuthFlood)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void Ours_IdleSessions(benchmark::State& State) { IdleSessions(State, &TServerPeers::Ours); }
void OpenSSH_IdleSessions(benchmark::State& State) { IdleSessions(State, &TServerPeers::OpenSSH); }
BENCHMARK(Ours_IdleSessions)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSSH_IdleSessions)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

size_t TransferSize() {
  const char* Text = std::getenv("CORVANE_BENCH_SFTP_MIB");
  const long MiB = Text != nullptr ? std::atol(Text) : 256;
  return static_cast<size_t>(MiB > 0 ? MiB : 256) << 20;
}

// The file to transfer, made once: bytes that do not compress.
const std::string& SourceFile() {
  static const std::string Path = [] {
    const std::string File = Peers().File("client/source.bin");
    std::ofstream Out(File, std::ios::binary);
    std::vector<uint64_t> Block(1 << 17);
    uint64_t State = 0x9E3779B97F4A7C15ull;
    for (size_t Written = 0; Written < TransferSize(); Written += Block.size() * sizeof(uint64_t)) {
      for (uint64_t& Word : Block) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        Word = State;
      }
      Out.write(reinterpret_cast<const char*>(Block.data()), static_cast<std::streamsize>(Block.size() * sizeof(uint64_t)));
    }
    return File;
  }();
  return Path;
}

void SftpTransfer(benchmark::State& State, TPeerOf Which, const TCipherSuite& Suite, bool Upload) {
  const TServerPeer* Peer = PeerFor(State, Which);
  if (Peer == nullptr) return;
  const std::string Remote = Peer->RemoteFolder + "/bench.bin";
  const std::string Local = Upload ? SourceFile() : Peers().File("client/downloaded.bin");
  if (!Upload) fs::copy_file(SourceFile(), Peer->LocalFolder + "/bench.bin", fs::copy_options::overwrite_existing);
  std::vector<std::string> Args = Peers().ClientOptions(*Peer, Suite, "-P");
  Args.insert(Args.end(), {"-b", "-", Peer->User + "@127.0.0.1"});
  const std::string Batch = (Upload ? "put " + Local + " " + Remote : "get " + Remote + " " + Local) + "\n";
  const std::string Arrived = Upload ? Peer->LocalFolder + "/bench.bin" : Local;
  double CPU = 0;
  for (auto _ : State) {
    TChildResult Result;
    CPU += ServerCPUDuring(*Peer, [&] {
      Result = RunChild(SftpProgram, Args,
                        {.Environment = {{"HOME", Peers().ClientHome()}}, .Input = Batch, .Limit = 600s});
    });
    std::error_code Error;
    if (Result.ExitCode != 0 || fs::file_size(Arrived, Error) != TransferSize()) {
      State.SkipWithError(("the transfer failed: " + Result.Out + Result.Err).c_str());
      break;
    }
  }
  const auto Bytes = static_cast<double>(State.iterations()) * static_cast<double>(TransferSize());
  State.SetBytesProcessed(static_cast<int64_t>(Bytes));
  State.counters["srv_CPU_s/GiB"] = CPU / (Bytes / GiB);
}

void Ours_SftpUpload(benchmark::State& State, const TCipherSuite& Suite) {
  SftpTransfer(State, &TServerPeers::Ours, Suite, true);
}
void OpenSSH_SftpUpload(benchmark::State& State, const TCipherSuite& Suite) {
  SftpTransfer(State, &TServerPeers::OpenSSH, Suite, true);
}
void Ours_SftpDownload(benchmark::State& State, const TCipherSuite& Suite) {
  SftpTransfer(State, &TServerPeers::Ours, Suite, false);
}
void OpenSSH_SftpDownload(benchmark::State& State, const TCipherSuite& Suite) {
  SftpTransfer(State, &TServerPeers::OpenSSH, Suite, false);
}

#define SFTP_CASE(Case, Suite) \
  BENCHMARK_CAPTURE(Case, Suite, Suite)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond)
SFTP_CASE(Ours_SftpUpload, AES128);
SFTP_CASE(OpenSSH_SftpUpload, AES128);
SFTP_CASE(Ours_SftpDownload, AES128);
SFTP_CASE(OpenSSH_SftpDownload, AES128);
SFTP_CASE(Ours_SftpUpload, AES256);
SFTP_CASE(OpenSSH_SftpUpload, AES256);
SFTP_CASE(Ours_SftpDownload, AES256);
SFTP_CASE(OpenSSH_SftpDownload, AES256);

}  // namespace
