// The README's quick start with real programs: CorvaneSvc's first start on an empty temporary
// data folder, CorvCLI setting the administrator's password and adding an account, then one
// table of scenarios, each a run of a real client (OpenSSH sftp/ssh/scp, PuTTY psftp/plink,
// paramiko) with the options the README gives: what it must print, its exit status, and the
// files it must leave in the account's home and the client's folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/server/OpenSSHSftp.h"
#include "tests/server/QuickStartAccount.h"
#include "tests/server/RunningService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::server::test {
namespace {

namespace fs = std::filesystem;
using corvane::test::RunChild;
using corvane::test::TChildResult;

constexpr char UserPassword[] = "quick-start-bob";
constexpr char Bob[] = "bob@127.0.0.1";

// Bytes that depend on their position only, so a shorter file is the start of a longer one.
std::string Pattern(size_t Size) {
  std::string Bytes(Size, '\0');
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>((I * 131) ^ (I >> 12));
  return Bytes;
}

std::string Replaced(std::string Text, const std::string& Name, const std::string& Value) {
  for (size_t At = Text.find(Name); At != std::string::npos; At = Text.find(Name, At + Value.size()))
    Text.replace(At, Name.size(), Value);
  return Text;
}

enum class TClient { Sftp, Ssh, Scp, Psftp, Plink, Paramiko };

// One client run. Arguments and input follow the client's common options; in them {port} is the
// service's port, {free} a port nothing holds, {client} the client's folder and {password} the
// account's password. File names in Seeds, Same, Present and Absent lie under the test's folder:
// "home/..." is the account's home, "client/..." the client's folder; a name ending in "/" is a
// folder.
struct TScenario {
  const char* Name = "";
  TClient Client = TClient::Sftp;
  std::vector<std::string> Args{};
  // Standard input; psftp's batch file.
  std::string Input{};
  // Files made before the run with that many bytes of Pattern, or folders.
  std::vector<std::pair<std::string, size_t>> Seeds{};
  std::vector<std::string> Out{};
  std::vector<std::string> Err{};
  int ExitCode = 0;
  // Pairs of files with the same bytes after the run.
  std::vector<std::pair<std::string, std::string>> Same{};
  std::vector<std::string> Present{};
  std::vector<std::string> Absent{};
};

// Run on the server by the forwarding rows: the first bytes that the forwarded port delivers.
// Both ends of every forwarding lead back to the service itself, which greets with its version.
constexpr char Probe[] =
    "/usr/bin/python3 -c \"import socket; print(socket.create_connection(('127.0.0.1', {free}), 10)"
    ".makefile('rb').read(8).decode())\"";

constexpr char ParamikoDriver[] = R"(
import sys, time, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.banner_timeout = t.auth_timeout = 10
t.start_client(timeout=10)
t.auth_password("bob", sys.argv[2])
c = t.open_session(timeout=10)
c.settimeout(20)
c.exec_command("echo paramiko-$((6*7)); exit 6")
print(c.makefile().read().decode().strip(), c.recv_exit_status())
# The next channel opens on the connection once the first one has closed.
c.close()
time.sleep(0.5)
s = paramiko.SFTPClient.from_transport(t)
s.get_channel().settimeout(20)
data = bytes(range(256)) * 1024
with s.open("/paramiko.bin", "wb") as f:
    f.write(data)
with s.open("/paramiko.bin", "rb") as f:
    print("sftp", f.read() == data, s.stat("/paramiko.bin").st_size)
t.close()
)";

// The scenarios in order: the first learns the host key, which the later ones insist on.
std::vector<TScenario> Scenarios(int32_t Port) {
  using enum TClient;
  return {
      {.Name = "connect: key exchange, the host key learnt, the methods offered",
       .Client = Sftp,
       .Args = {"-o", "BatchMode=yes", "-o", "PubkeyAuthentication=no", Bob},
       .Err = {"Permission denied (password,publickey,keyboard-interactive)"},
       .ExitCode = 255},
      {.Name = "password login",
       .Client = Sftp,
       .Args = {"-o", "PubkeyAuthentication=no", "-o", "KbdInteractiveAuthentication=no", Bob},
       .Err = {AuthenticatedLine(Port, "password")}},
      {.Name = "key login",
       .Client = Sftp,
       .Args = {"-o", "BatchMode=yes", Bob},
       .Err = {AuthenticatedLine(Port, "publickey")}},
      {.Name = "sftp ls",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "ls -1 /\n",
       .Seeds = {{"home/listed.txt", 10}},
       .Out = {"/listed.txt"}},
      {.Name = "sftp get",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "get /got.bin {client}/got.bin\n",
       .Seeds = {{"home/got.bin", 200000}},
       .Same = {{"home/got.bin", "client/got.bin"}}},
      {.Name = "sftp put",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "put {client}/put.bin /put.bin\n",
       .Seeds = {{"client/put.bin", 200000}},
       .Same = {{"client/put.bin", "home/put.bin"}}},
      {.Name = "sftp rename",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "rename /old.txt /new.txt\n",
       .Seeds = {{"home/old.txt", 10}},
       .Present = {"home/new.txt"},
       .Absent = {"home/old.txt"}},
      {.Name = "sftp mkdir",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "mkdir /made\n",
       .Present = {"home/made/"}},
      {.Name = "sftp rmdir",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "rmdir /gone\n",
       .Seeds = {{"home/gone/", 0}},
       .Absent = {"home/gone"}},
      {.Name = "sftp rm",
       .Client = Sftp,
       .Args = {"-b", "-", Bob},
       .Input = "rm /removed.txt\n",
       .Seeds = {{"home/removed.txt", 10}},
       .Absent = {"home/removed.txt"}},
      // Batch mode (-b) keeps sftp from saying that it resumes.
      {.Name = "sftp reput resumes an interrupted put",
       .Client = Sftp,
       .Args = {Bob},
       .Input = "reput {client}/resume.bin /resume.bin\n",
       .Seeds = {{"client/resume.bin", 3000000}, {"home/resume.bin", 1000000}},
       .Out = {"Resuming upload of"},
       .Same = {{"client/resume.bin", "home/resume.bin"}}},
      // A 1 MiB limit re-keys about every 1 MiB each way, with the transfer's requests in flight.
      {.Name = "re-key during a transfer both ways",
       .Client = Sftp,
       .Args = {"-o", "RekeyLimit=1M", "-b", "-", Bob},
       .Input = "put {client}/rekey.bin /rekey.bin\nget /rekey.bin {client}/rekey-back.bin\n",
       .Seeds = {{"client/rekey.bin", 8 << 20}},
       .Err = {"ssh_set_newkeys: rekeying"},
       .Same = {{"client/rekey.bin", "home/rekey.bin"}, {"client/rekey.bin", "client/rekey-back.bin"}}},
      {.Name = "scp up (over SFTP)",
       .Client = Scp,
       .Args = {"{client}/scp-up.bin", "bob@127.0.0.1:/scp-up.bin"},
       .Seeds = {{"client/scp-up.bin", 300000}},
       .Same = {{"client/scp-up.bin", "home/scp-up.bin"}}},
      {.Name = "scp down (over SFTP)",
       .Client = Scp,
       .Args = {"bob@127.0.0.1:/scp-down.bin", "{client}/scp-down.bin"},
       .Seeds = {{"home/scp-down.bin", 300000}},
       .Same = {{"home/scp-down.bin", "client/scp-down.bin"}}},
      {.Name = "ssh exec with exit status",
       .Client = Ssh,
       .Args = {Bob, "echo exec-$((6*7)); exit 3"},
       .Out = {"exec-42"},
       .ExitCode = 3},
      {.Name = "ssh shell in a pty",
       .Client = Ssh,
       .Args = {"-tt", Bob},
       .Input = "echo shell-$((6*7))\nexit 5\n",
       .Out = {"shell-42"},
       .ExitCode = 5},
      {.Name = "ssh -L",
       .Client = Ssh,
       .Args = {"-o", "ExitOnForwardFailure=yes", "-L", "{free}:127.0.0.1:{port}", Bob, Probe},
       .Out = {"SSH-2.0-"}},
      {.Name = "ssh -R",
       .Client = Ssh,
       .Args = {"-o", "ExitOnForwardFailure=yes", "-R", "{free}:127.0.0.1:{port}", Bob, Probe},
       .Out = {"SSH-2.0-"}},
      // Two unanswered keep-alives would end the session before the command does.
      {.Name = "idle keep-alive",
       .Client = Ssh,
       .Args = {"-o", "ServerAliveInterval=1", "-o", "ServerAliveCountMax=1", Bob, "sleep 3; echo awake"},
       .Out = {"awake"}},
      {.Name = "psftp put, get, ls, mv, mkdir, rmdir, rm (password)",
       .Client = Psftp,
       .Args = {"-pw", "{password}", Bob},
       .Input = "put {client}/ps.bin /ps.bin\nget /ps.bin {client}/ps-back.bin\nmv /ps.bin /ps-moved.bin\nls /\n"
                "rm /ps-moved.bin\nmkdir /ps-dir\nrmdir /ps-dir\n",
       .Seeds = {{"client/ps.bin", 200000}},
       .Out = {"ps-moved.bin"},
       .Same = {{"client/ps.bin", "client/ps-back.bin"}},
       .Absent = {"home/ps.bin", "home/ps-moved.bin", "home/ps-dir"}},
      {.Name = "psftp reput resumes an interrupted put",
       .Client = Psftp,
       .Args = {"-pw", "{password}", Bob},
       .Input = "reput {client}/ps-resume.bin /ps-resume.bin\n",
       .Seeds = {{"client/ps-resume.bin", 3000000}, {"home/ps-resume.bin", 1000000}},
       .Out = {"restarting at file position 1000000"},
       .Same = {{"client/ps-resume.bin", "home/ps-resume.bin"}}},
      {.Name = "plink exec with exit status (password)",
       .Client = Plink,
       .Args = {"-pw", "{password}", Bob, "echo plink-$((6*7)); exit 4"},
       .Out = {"plink-42"},
       .ExitCode = 4},
      {.Name = "plink shell in a pty (key)",
       .Client = Plink,
       .Args = {"-t", "-i", "{client}/id_rsa.ppk", Bob},
       .Input = "echo plink-shell-$((6*7))\nexit 7\n",
       .Out = {"plink-shell-42"},
       .ExitCode = 7},
      {.Name = "paramiko exec with exit status, then SFTP write and read on the same connection",
       .Client = Paramiko,
       .Args = {"-", "{port}", "{password}"},
       .Input = ParamikoDriver,
       .Out = {"paramiko-42 6", "sftp True 262144"}},
  };
}

// The rows of the clients named, after the first row, which learns the host key. The groups run
// as tests of their own, in parallel.
struct TGroup {
  const char* Name;
  std::vector<TClient> Clients;
};

// No configuration database beforehand: the service's first start makes it, as on a fresh clone.
class QuickStartInterop : public core::TDataFolderTest, public ::testing::WithParamInterface<TGroup> {
protected:
  void SetUp() override {
    for (const char* Tool : {"sftp", "ssh", "scp", "ssh-keygen", "psftp", "plink", "puttygen"})
      if (!ssh::test::ToolAvailable(Tool)) GTEST_SKIP() << Tool << " not installed";
    if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "paramiko not installed";
    fs::create_directories(Temp.File("home"));
    fs::create_directories(Temp.File("client"));
  }

  // The quick start's two CLI commands (with the forwarding right added), then the account's
  // own key, also in PuTTY's form.
  void AddAccount() {
    TChildResult Run = AddQuickStartAccount(Temp.File("home"), Temp.File("client/id_rsa"), UserPassword);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
    Run = RunChild("/usr/bin/puttygen",
                   {Temp.File("client/id_rsa"), "-O", "private", "-o", Temp.File("client/id_rsa.ppk")},
                   {.Environment = {}, .Input = "", .Limit = 20s});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  }

  // The SHA-256 fingerprint of the host key that the first connection learnt, for PuTTY.
  std::string LearntHostKey() {
    const TChildResult Run = RunChild("/usr/bin/ssh-keygen", {"-l", "-f", Temp.File("client/known_hosts")},
                                      {.Environment = {}, .Input = "", .Limit = 20s});
    const size_t Start = Run.Out.find(' ') + 1;
    return Run.Out.substr(Start, Run.Out.find(' ', Start) - Start);
  }

  void Seed(const std::string& Name, size_t Size) {
    if (Name.ends_with('/'))
      fs::create_directories(Temp.File(Name));
    else
      ssh::test::WriteFile(Temp.File(Name), Pattern(Size));
  }

  // The row's client with its common options: OpenSSH with the README's options, no keys but the
  // account's, the password from an askpass program; PuTTY in batch mode trusting the learnt host
  // key; paramiko through the system's Python.
  TChildResult RunScenario(const TScenario& Scenario, int32_t Port) {
    const std::string FreePort = std::to_string(UnusedPort());
    const auto Expand = [&](std::string Text) {
      Text = Replaced(std::move(Text), "{port}", std::to_string(Port));
      Text = Replaced(std::move(Text), "{free}", FreePort);
      Text = Replaced(std::move(Text), "{client}", Temp.File("client"));
      return Replaced(std::move(Text), "{password}", UserPassword);
    };
    const TSftpClient Client{Temp.File("client"), "bob", UserPassword};
    std::string Program;
    std::vector<std::string> Args;
    corvane::test::TChildOptions Options{.Environment = {{"HOME", Client.Folder}}, .Input = Expand(Scenario.Input),
                                         .Limit = 30s};
    switch (Scenario.Client) {
      case TClient::Sftp:
      case TClient::Ssh:
      case TClient::Scp:
        Program = Scenario.Client == TClient::Sftp  ? "/usr/bin/sftp"
                  : Scenario.Client == TClient::Ssh ? "/usr/bin/ssh"
                                                    : "/usr/bin/scp";
        Args = OpenSSHOptions(Port, Client);
        Args.insert(Args.end(), {"-o", "IdentityFile=" + Temp.File("client/id_rsa")});
        Options.Environment = OpenSSHEnvironment(Client);
        break;
      case TClient::Psftp:
      case TClient::Plink:
        Program = Scenario.Client == TClient::Psftp ? "/usr/bin/psftp" : "/usr/bin/plink";
        Args = {"-batch", "-P", std::to_string(Port), "-hostkey", LearntHostKey()};
        if (Scenario.Client == TClient::Psftp) {
          ssh::test::WriteFile(Temp.File("client/batch"), Options.Input);
          Args.insert(Args.end(), {"-b", Temp.File("client/batch")});
          Options.Input.clear();
        }
        break;
      case TClient::Paramiko:
        Program = "/usr/bin/python3";
        break;
    }
    for (const std::string& Arg : Scenario.Args) Args.push_back(Expand(Arg));
    return RunChild(Program, Args, Options);
  }

  void CheckFiles(const TScenario& Scenario) {
    for (const auto& [First, Second] : Scenario.Same) {
      const bool Equal = fs::exists(Temp.File(Second)) &&
                         ssh::test::ReadFile(Temp.File(First)) == ssh::test::ReadFile(Temp.File(Second));
      EXPECT_TRUE(Equal) << Scenario.Name << ": " << First << " and " << Second << " differ";
    }
    for (const std::string& Name : Scenario.Present) {
      EXPECT_TRUE(Name.ends_with('/') ? fs::is_directory(Temp.File(Name)) : fs::is_regular_file(Temp.File(Name)))
          << Scenario.Name << ": " << Name << " missing";
    }
    for (const std::string& Name : Scenario.Absent)
      EXPECT_FALSE(fs::exists(Temp.File(Name))) << Scenario.Name << ": " << Name << " left";
  }
};

TEST_P(QuickStartInterop, RealClientsWorkWithTheAccountThatCorvCLIAdded) {
  const std::unique_ptr<TRunningService> Program = StartOnUnusedPort();
  const int32_t Port = Program->Port();
  ASSERT_GT(Port, 0) << Program->Output;
  ASSERT_NO_FATAL_FAILURE(AddAccount());

  const std::vector<TScenario> All = Scenarios(Port);
  const std::vector<TClient>& Clients = GetParam().Clients;
  for (const TScenario& Scenario : All) {
    if (&Scenario != &All.front() && std::ranges::find(Clients, Scenario.Client) == Clients.end()) continue;
    for (const auto& [Name, Size] : Scenario.Seeds) Seed(Name, Size);
    const TChildResult Run = RunScenario(Scenario, Port);
    const std::string Shown = std::string(Scenario.Name) + "\n--- out:\n" + Run.Out + "\n--- err:\n" + Run.Err;
    EXPECT_FALSE(Run.TimedOut) << Shown;
    EXPECT_EQ(Run.ExitCode, Scenario.ExitCode) << Shown;
    for (const std::string& Text : Scenario.Out)
      EXPECT_NE(Run.Out.find(Text), std::string::npos) << Text << " in " << Shown;
    for (const std::string& Text : Scenario.Err)
      EXPECT_NE(Run.Err.find(Text), std::string::npos) << Text << " in " << Shown;
    CheckFiles(Scenario);
  }

  ASSERT_EQ(::kill(Program->Pid(), SIGTERM), 0);
  const auto Status = Program->WaitForExit();
  Program->WaitForOutput("\x01never", 2s);
  EXPECT_EQ(Status, 0) << Program->Output;
}

INSTANTIATE_TEST_SUITE_P(Clients, QuickStartInterop,
                         ::testing::Values(TGroup{"OpenSSHFiles", {TClient::Sftp, TClient::Scp}},
                                           TGroup{"OpenSSHSessions", {TClient::Ssh}},
                                           TGroup{"PuTTYAndParamiko",
                                                  {TClient::Psftp, TClient::Plink, TClient::Paramiko}}),
                         [](const ::testing::TestParamInfo<TGroup>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace corvane::server::test
