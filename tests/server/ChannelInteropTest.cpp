// Channels of the real service with the OpenSSH client: a command runs, never as root; a
// "direct-tcpip" forwarding (ssh -W) inside the account's allow-list is relayed, one outside it
// refused, one whose destination cannot be reached (ssh -L) refused with "connect failed"; a
// remote forwarding (ssh -R) carries data both ways and listens on loopback whatever address it
// asked for; an account without the shell right cannot
// run a command; a user whose OS password the system checked runs as that OS account. Each
// refusal is logged. Two hundred clients at once each run a command, and the service serves on
// after them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "platform/Socket.h"
#include "server/ConnectionLimits.h"
#include "server/ShellAccount.h"
#include "ssh/SSHClass.h"
#include "ssh/SSHShellProcess.h"
#include "tests/core/ThrowAwayAccount.h"
#include "tests/server/OpenSSHSftp.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/LoopbackPort.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::UnusedPort;

// Answers one connection on a port of 127.0.0.1: reads to the end of the stream, then sends
// "pong:" and what it read, and closes. Every wait is bounded.
class TPongServer {
public:
  TPongServer() {
    EXPECT_TRUE(FSocket.Bind("127.0.0.1", 0) && FSocket.Listen(4)) << FSocket.LastError();
    FThread = std::jthread([this](const std::stop_token& Stop) { Serve(Stop); });
  }
  int32_t Port() const { return FSocket.BoundPort(); }
  std::string PortText() const { return std::to_string(Port()); }

private:
  void Serve(const std::stop_token& Stop) {
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    std::unique_ptr<platform::TSocket> Connection;
    while (!Connection && !Stop.stop_requested() && std::chrono::steady_clock::now() < Deadline)
      Connection = FSocket.Accept(100);
    if (!Connection) return;
    std::string Reply = "pong:";
    uint8_t Buffer[4096];
    while (std::chrono::steady_clock::now() < Deadline) {
      if (!Connection->CanReceive(100)) continue;
      const int64_t Got = Connection->Receive(Buffer);
      if (Got <= 0) break;
      Reply.append(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Got));
    }
    std::span<const uint8_t> Rest(reinterpret_cast<const uint8_t*>(Reply.data()), Reply.size());
    while (!Rest.empty() && std::chrono::steady_clock::now() < Deadline) {
      if (!Connection->CanSend(100)) continue;
      const int64_t Sent = Connection->Send(Rest);
      if (Sent < 0) break;
      Rest = Rest.subspan(static_cast<size_t>(Sent));
    }
    Connection->Close(false);
  }

  platform::TSocket FSocket;
  std::jthread FThread;
};

class ChannelInterop : public TServerTest {
protected:
  void SetUp() override {
    if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP() << "OpenSSH client not installed";
    TServerTest::SetUp();
    SetSetting("TXAUTHLIST", std::string("0"));
    AddUser("bob", true);
    AddUser("carol", false);
    AddUser("dave", true, false);
  }

  // A home folder of its own that shell accounts may enter, as an administrator makes one.
  std::string Home(const std::string& Name) {
    const std::string Folder = Temp.File("home-" + Name);
    std::filesystem::create_directories(Folder);
    ::chmod(Folder.c_str(), 0755);
    return Folder;
  }

  void AddUser(const std::string& Name, bool Rights, bool Forwarding = true) {
    core::TCVDBObj Database;
    core::TCorvaneUser User;
    User.AssignUsername(Name);
    User.SetPassword("secret-" + Name);
    User.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
    User.SetHomeDir(Home(Name));
    User.Permissions().SetcanGetFile(true);
    User.Permissions().SetcanPutFile(true);
    User.Permissions().SetcanListDir(true);
    User.Permissions().SetcanMakeDir(true);
    User.SetAllowSFTP(true);
    User.SetAllowSSH(Rights);
    User.SetAllowForward(Forwarding);
    User.SetAllowedFwd("127.0.0.1");
    ASSERT_TRUE(Database.UpdateUserInDB(User));
  }

  // The OpenSSH client logging on as User with its password (by default the one AddUser gave),
  // with these options and command, and Input on its standard input.
  corvane::test::TChildResult Run(const std::string& User, const std::vector<std::string>& Options,
                                  const std::string& Command, const std::string& Password = {},
                                  const std::string& Input = {}, std::chrono::milliseconds Limit = 30s) {
    ssh::test::TTempDir Home;
    const std::string AskPass =
        Home.Write("askpass", "#!/bin/sh\necho '" + (Password.empty() ? "secret-" + User : Password) + "'\n");
    ::chmod(AskPass.c_str(), 0700);
    // The client takes the first value it is given for an option: the caller's come first.
    std::vector<std::string> Args = Options;
    Args.insert(Args.end(), {"-F", "/dev/null", "-p", std::to_string(Port()), "-o", "StrictHostKeyChecking=no", "-o",
                             "UserKnownHostsFile=/dev/null", "-o", "ConnectTimeout=10", "-o",
                             "KexAlgorithms=+diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
                             "PreferredAuthentications=password", "-o", "NumberOfPasswordPrompts=1"});
    Args.push_back(User + "@127.0.0.1");
    if (!Command.empty()) Args.push_back(Command);
    return corvane::test::RunChild(
        "/usr/bin/ssh", Args,
        {.Environment = {{"HOME", Home.File("")}, {"SSH_ASKPASS", AskPass}, {"SSH_ASKPASS_REQUIRE", "force"},
                         {"DISPLAY", "none"}},
         .Input = Input,
         .Limit = Limit});
  }
};

TEST_F(ChannelInterop, ExecAndForwardingWithinTheRightsRefusedOutsideThem) {
  StartService();
  const std::string Self = "127.0.0.1:" + std::to_string(Port());

  const auto Exec = Run("bob", {}, "id -u");
  ASSERT_FALSE(Exec.TimedOut) << Exec.Err;
  EXPECT_EQ(Exec.ExitCode, 0) << Exec.Err;
  ASSERT_FALSE(Exec.Out.empty()) << Exec.Err;
  EXPECT_NE(std::stoul(Exec.Out), 0u) << Exec.Out;

  // The forwarded connection reaches this very service, which greets it with its version.
  const auto Inside = Run("bob", {"-W", Self}, "");
  ASSERT_FALSE(Inside.TimedOut) << Inside.Err;
  EXPECT_EQ(Inside.Out.rfind("SSH-2.0-", 0), 0u) << Inside.Out << Inside.Err;

  const auto Outside = Run("bob", {"-W", "10.255.255.1:22"}, "");
  ASSERT_FALSE(Outside.TimedOut) << Outside.Err;
  EXPECT_NE(Outside.ExitCode, 0);
  EXPECT_TRUE(Outside.Out.empty()) << Outside.Out;

  const auto NoShell = Run("carol", {}, "id -u");
  ASSERT_FALSE(NoShell.TimedOut) << NoShell.Err;
  EXPECT_NE(NoShell.ExitCode, 0);
  EXPECT_TRUE(NoShell.Out.empty()) << NoShell.Out;

  Service.ServiceStop();
  EXPECT_TRUE(Logged("{151} bob requests to open command id -u"));
  EXPECT_TRUE(Logged("{154} establishing client TCP forwarding to " + Self));
  EXPECT_TRUE(Logged("{351} bob not allowed to open forwarding tunnels (to 10.255.255.1:22)"));
  EXPECT_TRUE(Logged("{351} carol not allowed to exec command through SSH"));
}

// A command for the server's side of this machine: connects to Port, sends Text and prints the
// answer; with no Text it only prints whether the connection was closed on it.
std::string Probe(int32_t Port, const std::string& Text) {
  const std::string Connect =
      "import socket; s = socket.create_connection(('127.0.0.1', " + std::to_string(Port) + "), 5); s.settimeout(10); ";
  if (Text.empty()) return "python3 -c \"" + Connect + "print('closed' if s.recv(1) == b'' else 'open')\"";
  return "python3 -c \"" + Connect + "s.sendall(b'" + Text +
         "'); s.shutdown(socket.SHUT_WR); print(s.makefile('rb').read().decode())\"";
}

TEST_F(ChannelInterop, ShellsAndForwardingsWithinTheRightsRefusedOutsideThem) {
  // bob: shells and forwarding to 127.0.0.1; carol: no shells; dave: no forwarding.
  StartService();
  TPongServer Pong;
  const std::string Target = ":127.0.0.1:" + Pong.PortText();
  const int32_t Local = UnusedPort(), Unlisted = UnusedPort(), Unforwarded = UnusedPort();
  const std::string Remote = std::to_string(UnusedPort());
  const std::string Uid = std::to_string(ssh::ResolveShellAccount(ShellAccountSetting()).UserID) + "\n";
  struct TCase {
    const char* Title;
    std::string User;
    std::vector<std::string> Options;
    std::string Command, Input;
    std::string Out;  // what the client prints
    bool Succeeds;
    std::string Line;  // the service's line about it
  };
  const std::vector<TCase> Cases = {
      {"a shell within the rights", "bob", {"-T"}, "", "id -u\nexit\n", Uid, true, "{150} bob is opening a Shell"},
      {"a shell without the right", "carol", {"-T"}, "", "id -u\nexit\n", "", false,
       "{350} carol not allowed to open SSH shell"},
      {"-L inside the allow-list", "bob", {"-L", std::to_string(Local) + Target}, Probe(Local, "ping-through-L"), "",
       "pong:ping-through-L\n", true, "{154} establishing client TCP forwarding to 127.0.0.1:" + Pong.PortText()},
      {"-L outside the allow-list", "bob", {"-L", std::to_string(Unlisted) + ":10.255.255.1:22"}, Probe(Unlisted, ""),
       "", "closed\n", true, "{351} bob not allowed to open forwarding tunnels (to 10.255.255.1:22)"},
      {"-L without the forwarding right", "dave", {"-L", std::to_string(Unforwarded) + Target},
       Probe(Unforwarded, ""), "", "closed\n", true,
       "{351} dave not allowed to open forwarding tunnels (to 127.0.0.1:" + Pong.PortText() + ")"},
      {"-R on a host name, which no entry matches", "bob", {"-R", Remote + Target}, "true", "", "", false,
       "{354} bob is not allowed to open a server forwarding channel (on localhost:" + Remote + ")"},
      {"-R on a privileged port", "bob", {"-R", "127.0.0.1:1000" + Target}, "true", "", "", false,
       "{354} bob is not allowed to open a server forwarding channel (port 1000 is privileged)"},
      {"-R without the forwarding right", "dave", {"-R", "127.0.0.1:" + Remote + Target}, "true", "", "", false,
       "{354} dave is not allowed to open a server forwarding channel (on 127.0.0.1:" + Remote + ")"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    std::vector<std::string> Options = {"-o", "ExitOnForwardFailure=yes"};
    Options.insert(Options.end(), C.Options.begin(), C.Options.end());
    const auto Result = Run(C.User, Options, C.Command, {}, C.Input);
    ASSERT_FALSE(Result.TimedOut) << Result.Err;
    EXPECT_EQ(Result.Out, C.Out) << Result.Err;
    EXPECT_EQ(Result.ExitCode == 0, C.Succeeds) << Result.ExitCode << " " << Result.Err;
  }
  Service.ServiceStop();
  for (const TCase& C : Cases) EXPECT_TRUE(Logged(C.Line)) << C.Title << ": " << C.Line;
}

TEST_F(ChannelInterop, RemoteForwardingCarriesDataBothWays) {
  SetSetting("ILOGDETAIL", 1);  // the forwarded channel's line is a verbose one
  StartService();
  // The command runs on the server's side: it connects to the forwarded port, sends its text
  // and reads the answer, which comes from the pong server behind the client.
  TPongServer Pong;
  const int32_t Forwarded = UnusedPort();
  // The listen address named: the client's default, "localhost", is a host name, which matches
  // no entry of bob's allow-list.
  const std::string Forwarding = "127.0.0.1:" + std::to_string(Forwarded) + ":127.0.0.1:" + std::to_string(Pong.Port());
  const auto Remote =
      Run("bob", {"-o", "ExitOnForwardFailure=yes", "-R", Forwarding}, Probe(Forwarded, "ping-through-R"));
  ASSERT_FALSE(Remote.TimedOut) << Remote.Err;
  EXPECT_EQ(Remote.Out, "pong:ping-through-R\n") << Remote.Err;
  EXPECT_EQ(Remote.ExitCode, 0) << Remote.Err;

  Service.ServiceStop();
  EXPECT_TRUE(Logged("{153} bob is using a server forwarding channel"));
}

// The local addresses on which a TCP port of this machine listens, from the kernel's own table.
std::vector<std::string> ListeningAddresses(int32_t Port) {
  std::vector<std::string> Found;
  std::ifstream Table("/proc/net/tcp");
  std::string Line;
  std::getline(Table, Line);  // the heading
  while (std::getline(Table, Line)) {
    std::istringstream Fields(Line);
    std::string Slot, Local, Remote, State;
    Fields >> Slot >> Local >> Remote >> State;
    const auto Colon = Local.find(':');
    if (State != "0A" || Colon == std::string::npos || std::stoi(Local.substr(Colon + 1), nullptr, 16) != Port)
      continue;
    const uint32_t Address = static_cast<uint32_t>(std::stoul(Local.substr(0, Colon), nullptr, 16));  // host order
    Found.push_back(std::to_string(Address & 0xFF) + "." + std::to_string((Address >> 8) & 0xFF) + "." +
                    std::to_string((Address >> 16) & 0xFF) + "." + std::to_string(Address >> 24));
  }
  return Found;
}

TEST_F(ChannelInterop, ARemoteForwardingAskedForEveryAddressListensOnLoopbackOnly) {
  AddUser("erin", true);
  core::TCVDBObj Database;
  core::TCorvaneUser Erin;
  ASSERT_TRUE(Database.LoadUserFromDB("erin", Erin));
  Erin.SetAllowedFwd("");  // no allow-list: any address may be asked for
  ASSERT_TRUE(Database.UpdateUserInDB(Erin));
  StartService();
  TPongServer Pong;
  const int32_t Forwarded = UnusedPort();
  std::vector<std::string> Seen;
  corvane::test::TChildResult Remote;
  {
    std::jthread Client([&] {
      Remote = Run("erin", {"-o", "ExitOnForwardFailure=yes", "-R",
                            "0.0.0.0:" + std::to_string(Forwarded) + ":127.0.0.1:" + Pong.PortText()},
                   "sleep 4; " + Probe(Forwarded, "ping-through-R"));
    });
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while ((Seen = ListeningAddresses(Forwarded)).empty() && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Seen, std::vector<std::string>{"127.0.0.1"});
  ASSERT_FALSE(Remote.TimedOut) << Remote.Err;
  EXPECT_EQ(Remote.Out, "pong:ping-through-R\n") << Remote.Err;
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{157} erin asked to listen on \"0.0.0.0\":" + std::to_string(Forwarded) +
                     " for a server forwarding channel; listening on loopback only (127.0.0.1:" +
                     std::to_string(Forwarded) + ")"));
}

// A command sees its account's home folder at "/", its virtual folders beside it (read-only
// without a right to change them) and the system's programs; nothing of another account or of
// the rest of the machine, though its account could read those files. What the account uploaded
// over SFTP is there under the same path, and belongs to the shell account, closed to others.
TEST_F(ChannelInterop, ACommandSeesOnlyItsAccountsViewWithItsUploadsAtTheirSFTPPaths) {
  AddUser("alice", true);
  const std::string Shared = Home("shared-folder");
  ssh::test::WriteFile(Shared + "/note.txt", "shared note\n");
  {
    core::TCVDBObj Database;
    core::TCorvaneUser Alice;
    ASSERT_TRUE(Database.LoadUserFromDB("alice", Alice));
    auto& Folder = Alice.VirtualFolders().Add();
    Folder.SetVirtualDir("shared");
    Folder.SetActualDir(Shared);
    Folder.SetVisible(true);
    Folder.Permissions().SetcanGetFile(true);
    Folder.Permissions().SetcanListDir(true);
    ASSERT_TRUE(Database.UpdateUserInDB(Alice));
  }
  // bob's file, and a file outside every home and outside /tmp, both readable by any account.
  const std::string Bobs = Home("bob") + "/bobs.txt";
  ssh::test::WriteFile(Bobs, "bob's file\n");
  const std::string Outside = "/var/tmp/corvane-outside-" + std::to_string(::getpid());
  ssh::test::WriteFile(Outside, "outside\n");
  ::chmod(Bobs.c_str(), 0644);
  ::chmod(Outside.c_str(), 0644);
  StartService();

  std::string Data(100000, '\0');
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>((I * 2654435761u) >> 13);
  const std::string Local = Temp.File("local.bin");
  ssh::test::WriteFile(Local, Data);
  const std::string ClientFolder = Temp.File("alice-client");
  std::filesystem::create_directories(ClientFolder);
  const auto Upload = RunOpenSSHSftp(Port(), {ClientFolder, "alice", "secret-alice"}, {},
                                     "put " + Local + " /up.bin\nmkdir /made\n");
  ASSERT_EQ(Upload.ExitCode, 0) << Upload.Err;
  const auto Digest = corvane::test::RunChild("/usr/bin/md5sum", {Local});

  const auto Seen = Run("alice", {},
                        "md5sum /up.bin; cat /shared/note.txt; cat " + Bobs + " 2>/dev/null; echo bob=$?; cat " +
                            Outside + " 2>/dev/null; echo outside=$?; touch /shared/new 2>/dev/null; echo shared=$?; "
                            "touch /made/x; echo made=$?; echo --; ls /");
  std::filesystem::remove(Outside);
  ASSERT_FALSE(Seen.TimedOut) << Seen.Err;
  ASSERT_EQ(Digest.Out.substr(0, 32).size(), 32u);
  EXPECT_EQ(Seen.Out.substr(0, Seen.Out.find("--\n")),
            Digest.Out.substr(0, 32) + "  /up.bin\nshared note\nbob=1\noutside=1\nshared=1\nmade=0\n")
      << Seen.Err;
  for (const char* Entry : {"\nmade\n", "\nshared\n", "\ntmp\n", "\nup.bin\n", "\nusr\n"})
    EXPECT_NE(Seen.Out.find(Entry), std::string::npos) << Entry << Seen.Out;
  EXPECT_EQ(Seen.Out.find("home-"), std::string::npos) << Seen.Out;

  const ssh::TShellAccount Account = ssh::ResolveShellAccount(ShellAccountSetting());
  struct stat File {}, Folder {};
  ASSERT_EQ(::stat((Home("alice") + "/up.bin").c_str(), &File), 0);
  ASSERT_EQ(::stat((Home("alice") + "/made").c_str(), &Folder), 0);
  EXPECT_EQ(File.st_uid, Account.UserID);
  EXPECT_EQ(File.st_mode & 0777, 0640u);
  EXPECT_EQ(Folder.st_uid, Account.UserID);
  EXPECT_EQ(Folder.st_mode & 0777, 0750u);
}

// An account whose password an earlier version stored (salted MD5) logs in with it; the login
// replaces the stored hash by an argon2id one, which the next login uses.
TEST_F(ChannelInterop, AnAccountWithAnOlderHashLogsInAndItsHashIsUpgraded) {
  {
    core::TCVDBObj Database;
    Database.DBObj.Prepare("UPDATE USERS SET CSALT=?, CPASSWORD=? WHERE VCUSERNAME=?")
        .Bind("0A1B2C3D", core::LegacySaltedPasswordHash("0A1B2C3D", "secret-bob").value(), "bob")
        .Execute();
  }
  StartService();
  const auto Wrong = Run("bob", {}, "echo in", "not-bobs");
  EXPECT_NE(Wrong.ExitCode, 0);
  EXPECT_EQ(Wrong.Out, "");
  const auto First = Run("bob", {}, "echo in");
  EXPECT_EQ(First.Out, "in\n") << First.Err;
  core::TCVDBObj Database;
  core::TCorvaneUser Bob;
  ASSERT_TRUE(Database.LoadUserFromDB("bob", Bob));
  EXPECT_EQ(Bob.Salt(), "");
  EXPECT_EQ(Bob.Password().rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << Bob.Password();
  const auto Again = Run("bob", {}, "echo again");
  EXPECT_EQ(Again.Out, "again\n") << Again.Err;
}

TEST_F(ChannelInterop, AnUnreachableLocalForwardingDestinationIsRefusedAndLoggedOnce) {
  StartService();
  const int32_t Local = UnusedPort(), Closed = UnusedPort();
  // The client listens on Local; the command, on the server's side of this machine, connects to
  // it, and the client's channel to the closed destination is refused: its connection ends.
  const auto Refused = Run("bob", {"-o", "ExitOnForwardFailure=yes", "-L",
                                   std::to_string(Local) + ":127.0.0.1:" + std::to_string(Closed)},
                           Probe(Local, ""));
  ASSERT_FALSE(Refused.TimedOut) << Refused.Err;
  EXPECT_EQ(Refused.Out, "closed\n") << Refused.Err;
  EXPECT_NE(Refused.Err.find("open failed: connect failed"), std::string::npos) << Refused.Err;

  Service.ServiceStop();
  const auto Lines = LogTexts();
  const std::string Expected =
      "{356} bob cannot reach 127.0.0.1:" + std::to_string(Closed) + " for a client forwarding: ";
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                          [&](const std::string& Line) { return Line.rfind(Expected, 0) == 0; }),
            1)
      << Expected;
  EXPECT_FALSE(Logged("{154} establishing client TCP forwarding to 127.0.0.1:" + std::to_string(Closed)));
}

TEST_F(ChannelInterop, AnOSUserRunsCommandsAsItsOwnAccount) {
  core::TThrowAwayAccount Account;
  if (!Account.Ready) GTEST_SKIP() << "needs root with useradd and chpasswd to make a throw-away account";
  // Any user name stands for the "*" account, whose password the system checks.
  core::TCVDBObj Database;
  core::TCorvaneUser Any;
  Any.AssignUsername("*");
  Any.SetAuthTypes(ssh::SSH_AUTH_TYPE_PASSWORD);
  Any.SetWinPasswd(true);
  Any.SetHomeDir(Home("any"));
  Any.SetAllowSSH(true);
  ASSERT_TRUE(Database.UpdateUserInDB(Any));
  StartService();

  const auto Own = Run(Account.Name, {}, "id -un", Account.Password);
  ASSERT_FALSE(Own.TimedOut) << Own.Err;
  EXPECT_EQ(Own.Out, Account.Name + "\n") << Own.Err;
  // A database user still runs as the configured account, never as root.
  const auto Configured = Run("bob", {}, "id -u");
  ASSERT_FALSE(Configured.TimedOut) << Configured.Err;
  ASSERT_FALSE(Configured.Out.empty()) << Configured.Err;
  EXPECT_NE(std::stoul(Configured.Out), 0u);
  EXPECT_NE(std::stoul(Configured.Out), static_cast<unsigned long>(ssh::ResolveShellAccount(Account.Name).UserID));
}

// Each command marks that it runs, then waits until all of them run: the sessions are served at
// once, not one after another. Every client gets its own output and exit status back.
TEST_F(ChannelInterop, TwoHundredConcurrentSessionsEachRunACommand) {
  constexpr int Count = 200;
  SetSetting("IMAXSUBCONN", Count);
  StartService();
  // All of them log in at once from one address and run one account's commands side by side.
  TConnectionLimits Limits = Service.ServerDM()->SFTPSrvDM()->Limits();
  Limits.PerSourceStartups = Count;
  Limits.MaxAccountProcesses = Count;
  Service.ServerDM()->SFTPSrvDM()->SetLimits(Limits);
  // The commands' account (never root) writes here, in bob's home folder: "/gate" in the view.
  const std::string Gate = Home("bob") + "/gate";
  std::filesystem::create_directory(Gate);
  ASSERT_EQ(::chmod(Gate.c_str(), 0777), 0);
  const std::string Go = Gate + "/go";
  const auto Running = [&] {
    size_t Marks = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Gate)) ++Marks;
    return Marks;
  };

  std::vector<corvane::test::TChildResult> Results(Count);
  size_t RunningAtOnce = 0;
  {
    std::vector<std::jthread> Clients;
    for (int I = 0; I < Count; ++I) {
      Clients.emplace_back([&, I] {
        const std::string Name = std::to_string(I);
        // The greeting may be slow to come while the others log in (under the sanitizers, on a
        // loaded machine), hence the long connection time-out.
        Results[I] = Run("bob", {"-o", "ConnectTimeout=45"},
                         "touch /gate/running-" + Name + "; while [ ! -e /gate/go ]; do sleep 0.1; done; echo session-" +
                             Name,
                         {}, {}, 55s);
      });
    }
    const auto Deadline = std::chrono::steady_clock::now() + 50s;
    while ((RunningAtOnce = Running()) < Count && std::chrono::steady_clock::now() < Deadline) {
      std::this_thread::sleep_for(50ms);
    }
    ssh::test::WriteFile(Go, "");
  }
  EXPECT_EQ(RunningAtOnce, static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    EXPECT_FALSE(Results[I].TimedOut) << I << Results[I].Err;
    EXPECT_EQ(Results[I].ExitCode, 0) << I << Results[I].Err;
    EXPECT_EQ(Results[I].Out, "session-" + std::to_string(I) + "\n") << I << Results[I].Err;
  }

  const auto After = Run("bob", {}, "echo still-up");
  EXPECT_EQ(After.Out, "still-up\n") << After.Err;
  Service.ServiceStop();
  EXPECT_FALSE(Logged("did not end in time"));
}

}  // namespace
}  // namespace corvane::server::test
