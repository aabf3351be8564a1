// The real service against floods, as a hostile client would try it: idle connections that never
// identify themselves cost a descriptor and nothing else (no database, no time), and give back
// everything once they go; a flood beyond the start-up limits is dropped early with one line per
// burst while a real client still logs in; clients that drip bytes are cut off at the login
// deadline, and a logged-in client that only sends IGNORE messages at the idle time-out; one
// connection cannot open more than its channels, nor one account run more than its processes;
// a FIFO in a served folder is refused and blocks nothing, so the stop stays quick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CorvaneUser.h"
#include "server/ConnectionLimits.h"
#include "ssh/SSHClass.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;

// paramiko as bob with his password: "login True" once in, then Script's own lines.
std::string Driver(const std::string& Script) {
  return R"(
import sys, time, socket, paramiko
port = int(sys.argv[1])
def connect(source="127.0.0.1"):
    s = socket.create_connection(("127.0.0.1", port), 10, (source, 0))
    t = paramiko.Transport(s)
    t.banner_timeout = 10
    t.auth_timeout = 10
    t.start_client(timeout=10)
    t.auth_password("bob", "secret-bob")
    return t
)" + Script;
}

class FloodInterop : public TServerTest {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
    TServerTest::SetUp();
    SetSetting("TXAUTHLIST", std::string("0"));
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername("bob");
    User.SetPassword("secret-bob");
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
    // A home folder that shell accounts may enter, as an administrator makes one.
    ::chmod(Temp.File("").c_str(), 0755);
    User.SetHomeDir(Temp.File(""));
    User.SetAllowSSH(true);
    User.SetAllowSFTP(true);
    User.SetPermissions(AllRights(true));
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  void ChangeLimits(const std::function<void(TConnectionLimits&)>& Change) {
    TConnectionLimits Limits = Service.ServerDM()->SFTPSrvDM()->Limits();
    Change(Limits);
    Service.ServerDM()->SFTPSrvDM()->SetLimits(Limits);
  }
  size_t StartupCount() const { return Service.ServerDM()->SFTPSrvDM()->StartupCount(); }

  corvane::test::TChildResult RunDriver(const std::string& Script, std::chrono::milliseconds Limit = 60s) {
    return corvane::test::RunChild("/usr/bin/python3", {"-c", Driver(Script), std::to_string(Port())},
                                   {.Environment = {}, .Input = "", .Limit = Limit});
  }

  // Connections from Addresses addresses 127.0.<Net>.1 and up, PerAddress from each.
  static std::vector<std::unique_ptr<TTestClient>> Connect(int32_t Port, int Net, int Addresses, int PerAddress) {
    std::vector<std::unique_ptr<TTestClient>> Clients;
    for (int A = 1; A <= Addresses; ++A) {
      for (int I = 0; I < PerAddress; ++I)
        Clients.push_back(
            std::make_unique<TTestClient>(Port, "127.0." + std::to_string(Net) + "." + std::to_string(A)));
    }
    return Clients;
  }

  static size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
  }

  bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Limit = 20s) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Condition()) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  size_t CountLogged(std::string_view Text) const {
    const auto Lines = LogLines();
    return static_cast<size_t>(
        std::count_if(Lines.begin(), Lines.end(), [&](const std::string& Line) { return Line.find(Text) != std::string::npos; }));
  }
};

TEST_F(FloodInterop, TwoHundredIdleConnectionsHoldOnlyTheirSocketsAndGiveEverythingBack) {
  StartService();
  // A first login warms what the service keeps (its admission's database connection, caches).
  ASSERT_NE(RunDriver("connect().close(); print('login True')").Out.find("login True"), std::string::npos);
  ASSERT_TRUE(WaitForSessions(0));
  const size_t Before = OpenDescriptors();

  auto Clients = Connect(Port(), 1, 20, 10);
  ASSERT_TRUE(WaitFor([&] { return StartupCount() == 200 && SessionCount() == 200; })) << StartupCount();
  for (const auto& Client : Clients) EXPECT_EQ(Client->ReadLine().rfind("SSH-2.0-", 0), 0u);
  // One descriptor per connection (the test's own end of each is counted too), not a database
  // connection each. SQLite keeps the descriptor of a connection that closed while another one
  // was reading until the file is next unlocked: a share of the set-ups leaves one behind.
  EXPECT_LE(OpenDescriptors(), Before + 2 * 200 + 100);

  // A real client still gets in at once beside them.
  const auto Login = RunDriver("t = connect(); print('login', t.is_authenticated()); t.close()", 20s);
  EXPECT_NE(Login.Out.find("login True"), std::string::npos) << Login.Out << Login.Err;

  // Nothing per connection stays once they have gone and the database is used again (SQLite
  // keeps the descriptors of connections closed while another held a lock until no connection
  // of the process holds one: some dozens at most, never one per connection).
  Clients.clear();
  ASSERT_TRUE(WaitFor([&] { return SessionCount() == 0 && StartupCount() == 0; }));
  ASSERT_NE(RunDriver("connect().close(); print('login True')").Out.find("login True"), std::string::npos);
  ASSERT_TRUE(WaitForSessions(0));
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= Before + 64; }, 5s)) << OpenDescriptors() << " > " << Before;
  Service.ServiceStop();
  EXPECT_FALSE(Logged("Catastropic"));
  EXPECT_FALSE(Logged("Too many unauthenticated connections"));
}

TEST_F(FloodInterop, AFloodBeyondTheStartupLimitsIsDroppedEarlyWithOneLineForTheBurst) {
  SetSetting("IMAXSUBCONN", 100);
  StartService();
  ChangeLimits([](TConnectionLimits& L) {
    L.StartupsBegin = 20;
    L.StartupsRate = 30;
    L.StartupsFull = 40;
    L.PerSourceStartups = 10;
  });
  const auto Held = [](const std::vector<std::unique_ptr<TTestClient>>& Clients) {
    return static_cast<size_t>(std::count_if(Clients.begin(), Clients.end(), [](const auto& Client) {
      return !Client->ReadLine(5s).empty();
    }));
  };
  // Twelve from one address: ten wait for authentication, two are dropped.
  auto OneAddress = Connect(Port(), 2, 1, 12);
  EXPECT_EQ(Held(OneAddress), 10u);
  auto Flood = Connect(Port(), 3, 20, 10);
  const size_t FloodHeld = Held(Flood);
  EXPECT_GE(FloodHeld, 10u);
  EXPECT_LE(FloodHeld, 30u);
  EXPECT_LE(StartupCount(), 40u);

  // Once the flood has gone, a client gets in again.
  OneAddress.clear();
  Flood.clear();
  ASSERT_TRUE(WaitFor([&] { return StartupCount() == 0; }));
  const auto Login = RunDriver("t = connect(); print('login', t.is_authenticated()); t.close()");
  EXPECT_NE(Login.Out.find("login True"), std::string::npos) << Login.Out << Login.Err;
  Service.ServiceStop();
  EXPECT_EQ(CountLogged("Too many unauthenticated connections"), 1u);
  // The dropped connections left no line of their own.
  EXPECT_EQ(CountLogged("{111} Incoming connection request"), 10u + FloodHeld + 1);
}

TEST_F(FloodInterop, DrippingClientsAreCutOffAtTheLoginDeadlineAndIgnoreMessagesDoNotKeepASessionAlive) {
  SetSetting("ITIMEOUT", 0);
  StartService();
  ChangeLimits([](TConnectionLimits& L) { L.LoginGraceTime = 2s; });
  auto Clients = Connect(Port(), 4, 20, 1);
  // An identification line, then the first bytes of a valid 1,020-byte packet whose rest
  // never comes fast enough to finish it.
  const std::string Drip("SSH-2.0-drip\r\n\x00\x00\x03\xFC\x04\x00", 20);
  const auto Start = std::chrono::steady_clock::now();
  std::vector<bool> Closed(Clients.size(), false);
  // One byte a client every 100 ms, until the server has closed every one (at most 10 s).
  for (size_t Sent = 0; std::chrono::steady_clock::now() - Start < 10s; ++Sent) {
    for (size_t I = 0; I < Clients.size(); ++I) {
      if (Closed[I]) continue;
      const char Byte = Drip[std::min(Sent, Drip.size() - 1)];
      // A send fails soon after the server has closed the connection.
      if (!Clients[I]->Send(std::string_view(&Byte, 1))) Closed[I] = true;
    }
    if (std::all_of(Closed.begin(), Closed.end(), [](bool C) { return C; })) break;
    std::this_thread::sleep_for(100ms);
  }
  const auto Took = std::chrono::steady_clock::now() - Start;
  EXPECT_TRUE(std::all_of(Closed.begin(), Closed.end(), [](bool C) { return C; }));
  EXPECT_GE(Took, 1900ms);
  EXPECT_LT(Took, 8s);

  // Logged in, with a 2 s idle time-out: IGNORE messages every 300 ms do not count as activity.
  Service.ServiceStop();
  SetSetting("ITIMEOUT", 2);
  StartService();
  const auto Ignorer = RunDriver(R"(
t = connect()
print('login', t.is_authenticated())
start = time.time()
while t.is_active() and time.time() - start < 15:
    t.send_ignore()
    time.sleep(0.3)
print('dropped after', int(time.time() - start) if not t.is_active() else 'never')
)");
  EXPECT_NE(Ignorer.Out.find("login True"), std::string::npos) << Ignorer.Out << Ignorer.Err;
  EXPECT_EQ(Ignorer.Out.find("never"), std::string::npos) << Ignorer.Out;
  Service.ServiceStop();
  EXPECT_EQ(CountLogged("no authentication within 2 s, dropping connection..."), 20u);
  EXPECT_EQ(CountLogged("{402} session timeout, dropping connection..."), 1u);
}

TEST_F(FloodInterop, OneConnectionHoldsTenChannelsAndOneAccountItsProcesses) {
  StartService();
  ChangeLimits([](TConnectionLimits& L) { L.MaxAccountProcesses = 3; });
  const auto Result = RunDriver(R"(
t = connect()
opened, refused = [], []
for i in range(30):
    try:
        opened.append(t.open_session(timeout=10))
    except paramiko.ChannelException as e:
        refused.append(e.code)
print('opened', len(opened), 'refused', len(refused), 'codes', sorted(set(refused)))
# The process quota counts over connections: two here, two on a second connection.
for c in opened:
    c.close()
time.sleep(1)
t2 = connect()
ran = 0
# Each channel is kept: a channel object that goes is closed, and its process with it.
kept = []
for conn in (t, t, t2, t2):
    c = conn.open_session(timeout=10)
    kept.append(c)
    try:
        c.exec_command('sleep 5')
        ran += 1
    except paramiko.SSHException:
        pass
print('processes', ran)
t.close()
t2.close()
)");
  EXPECT_NE(Result.Out.find("opened 10 refused 20 codes [4]"), std::string::npos) << Result.Out << Result.Err;
  EXPECT_NE(Result.Out.find("processes 3"), std::string::npos) << Result.Out << Result.Err;
  Service.ServiceStop();
  EXPECT_EQ(CountLogged("bob may not open more than 10 channels on one connection: a \"session\" channel was refused"),
            20u);
  EXPECT_EQ(CountLogged("bob may not run more than 3 shells and commands at once: request refused"), 1u);
}

TEST_F(FloodInterop, AFIFOIsRefusedWithoutBlockingItsChannelAndTheStopStaysQuick) {
  ASSERT_EQ(::mkfifo(Temp.File("pipe").c_str(), 0600), 0);
  Temp.Write("plain.txt", "plain");
  SetSetting("TXAUTHLIST", std::string("0"));
  StartService();
  const auto Result = RunDriver(R"(
sftp = paramiko.SFTPClient.from_transport(connect())
for name in ('pipe', 'pipe'):
    try:
        sftp.open(name).read()
        print('read', name)
    except IOError as e:
        print('refused', name, e)
print('then', sftp.open('plain.txt').read().decode())
)");
  EXPECT_EQ(Result.Out.find("read pipe"), std::string::npos) << Result.Out;
  EXPECT_NE(Result.Out.find("refused pipe Not a regular file"), std::string::npos) << Result.Out << Result.Err;
  EXPECT_NE(Result.Out.find("then plain"), std::string::npos) << Result.Out << Result.Err;
  const auto Start = std::chrono::steady_clock::now();
  Service.ServiceStop();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 10s);
  EXPECT_EQ(CountLogged("bob cannot open file pipe: not a regular file"), 2u);
}

}  // namespace
}  // namespace corvane::server::test
