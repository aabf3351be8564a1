#include "bench/ServerPeers.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Socket.h"
#include "tests/server/QuickStartAccount.h"

namespace corvane::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char SSHDProgram[] = "/usr/sbin/sshd";

std::string CurrentUser() {
  const passwd* Entry = ::getpwuid(::getuid());
  return Entry != nullptr ? Entry->pw_name : "";
}

// The OpenSSH server's configuration: only what is written here counts, nothing from /etc/ssh.
// Commands get an empty home, so the account's shell reads no start-up files of this user's
// (CorvaneSvc runs them under an account of its own).
std::string SSHDConfig(const std::string& Folder, int32_t Port, const std::string& Limits) {
  return "Port " + std::to_string(Port) + "\nListenAddress 127.0.0.1\nHostKey " + Folder + "/host_rsa\n" +
         "AuthorizedKeysFile " + Folder + "/authorized_keys\nSetEnv HOME=" + Folder + "/home\n" +
         "PidFile none\nUsePAM no\nStrictModes no\nUseDNS no\nPermitRootLogin prohibit-password\n"
         "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
         "KexAlgorithms diffie-hellman-group14-sha1\nHostKeyAlgorithms ssh-rsa\nPubkeyAcceptedAlgorithms ssh-rsa\n"
         "Ciphers aes128-ctr,aes256-ctr\nMACs hmac-sha2-256,hmac-sha2-512\nCompression no\n"
         "Subsystem sftp internal-sftp\nPrintMotd no\nLogLevel INFO\n" + Limits;
}

// Waits up to Limit until something accepts connections on Port.
bool WaitForListener(int32_t Port, std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < Deadline) {
    if (platform::TSocket Probe; Probe.Connect("127.0.0.1", static_cast<uint16_t>(Port), 1000)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace

TServerPeers::TServerPeers() {
  fs::create_directories(ClientHome());
  const corvane::test::TChildResult Key =
      corvane::test::RunChild("/usr/bin/ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", File("client/id_rsa")},
                              {.Environment = {}, .Input = "", .Limit = 30s});
  if (Key.ExitCode != 0) {
    FFailure = "ssh-keygen failed: " + Key.Err;
    return;
  }
  // Both servers may hold as many descriptors as the shipped unit allows CorvaneSvc (its
  // LimitNOFILE); the processes started from here on inherit it.
  if (::getuid() == 0) {
    const rlimit Descriptors{65536, 65536};
    ::setrlimit(RLIMIT_NOFILE, &Descriptors);
  }
  StartOurs();
  FOpenSSH = StartOpenSSH("openssh", "MaxStartups 1000\nMaxSessions 1000\n", FOpenSSHProgram);
  FOpenSSHDefaults = StartOpenSSH("openssh-defaults", "", FOpenSSHDefaultsProgram);
}

TServerPeers::~TServerPeers() = default;

void TServerPeers::StartOurs() {
  const std::string Data = File("corvane-data");
  const std::string Home = File("corvane-home");
  fs::create_directories(Home);
  ::setenv("CORVANE_DATA_DIR", Data.c_str(), 1);
  const int32_t Port = server::test::UnusedPort();
  FOursProgram = std::make_unique<server::test::TRunningService>(std::vector<std::string>{"--port", std::to_string(Port)});
  if (FOursProgram->Port() != Port) {
    FFailure += "CorvaneSvc did not start: " + FOursProgram->Output;
    return;
  }
  // The account's own key is made beside the shared one; the shared one is imported as well.
  corvane::test::TChildResult Run = server::test::AddQuickStartAccount(Home, File("corvane-key"), "bench-bob");
  if (Run.ExitCode == 0) {
    Run = server::test::RunCLIAsAdmin({"-c", "importpk", "-username", "bob", "-pkname", "bench", "-pkkeyfile",
                                       File("client/id_rsa.pub")});
  }
  // The client pool connects from one address, past the default limit per address; the
  // anti-hammering delay (0.2 s before each authentication request by default) would measure
  // itself, and OpenSSH's server has none.
  if (Run.ExitCode == 0) {
    Run = server::test::RunCLIAsAdmin(
        {"-c", "alterconf", "-maxconn", "2000", "-maxclient", "4000", "-conndelay", "0"});
  }
  if (Run.ExitCode != 0) {
    FFailure += "CorvCLI failed: " + Run.Out + Run.Err;
    return;
  }
  FOurs = {Port, FOursProgram->Pid(), "bob", "", Home};
}

TServerPeer TServerPeers::StartOpenSSH(const std::string& Name, const std::string& Limits,
                                       std::unique_ptr<server::test::TRunningService>& Program) {
  if (::access(SSHDProgram, X_OK) != 0) {
    FFailure += std::string(SSHDProgram) + " is not installed (openssh-server). ";
    return {};
  }
  const std::string Folder = File(Name);
  const std::string Files = File(Name + "-files");
  fs::create_directories(Folder + "/home");
  fs::create_directories(Files);
  const corvane::test::TChildResult HostKey = corvane::test::RunChild(
      "/usr/bin/ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", Folder + "/host_rsa"},
      {.Environment = {}, .Input = "", .Limit = 30s});
  fs::copy_file(File("client/id_rsa.pub"), Folder + "/authorized_keys");
  const int32_t Port = server::test::UnusedPort();
  ssh::test::WriteFile(Folder + "/sshd_config", SSHDConfig(Folder, Port, Limits));
  // Run as root, the server wants its privilege-separation folder (systemd makes it at boot).
  if (::getuid() == 0) fs::create_directories("/run/sshd");
  Program = std::make_unique<server::test::TRunningService>(
      std::vector<std::string>{"-f", Folder + "/sshd_config", "-D", "-E", Folder + "/sshd.log"}, SSHDProgram);
  if (HostKey.ExitCode != 0 || !WaitForListener(Port, 10s)) {
    std::ifstream Log(Folder + "/sshd.log");
    std::stringstream Text;
    Text << Log.rdbuf();
    FFailure += "the OpenSSH server did not start: " + Text.str();
    return {};
  }
  return {Port, Program->Pid(), CurrentUser(), Files, Files};
}

std::vector<std::string> TServerPeers::ClientOptions(const TServerPeer& Peer, const TCipherSuite& Suite,
                                                     const char* PortOption) const {
  return {"-F", "/dev/null", PortOption, std::to_string(Peer.Port), "-i", File("client/id_rsa"), "-o",
          "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
          "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "ConnectTimeout=10", "-o",
          "KexAlgorithms=diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=ssh-rsa", "-o",
          "PubkeyAcceptedAlgorithms=ssh-rsa", "-o", std::string("Ciphers=") + Suite.Cipher, "-o",
          std::string("MACs=") + Suite.MAC, "-o", "Compression=no"};
}

TServerPeers& Peers() {
  static TServerPeers Instance;
  return Instance;
}

namespace {

// The processes that Pid started and that still run (or wait to be reaped).
std::vector<pid_t> Children(pid_t Pid) {
  std::vector<pid_t> Result;
  std::error_code Error;
  for (const auto& Task : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/task", Error)) {
    std::ifstream List(Task.path() / "children");
    for (pid_t Child = 0; List >> Child;) Result.push_back(Child);
  }
  return Result;
}

// User, system and reaped children's CPU seconds of one process.
double ProcessCPUSeconds(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  const std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  const size_t NameEnd = Text.rfind(')');
  if (NameEnd == std::string::npos) return 0;
  // The fields after the parenthesised name, from the 3rd (state); utime is the 14th.
  std::istringstream Fields(Text.substr(NameEnd + 2));
  std::string Skipped;
  for (int Field = 3; Field < 14; ++Field) Fields >> Skipped;
  long long Ticks[4] = {};
  for (long long& Value : Ticks) Fields >> Value;
  return static_cast<double>(Ticks[0] + Ticks[1] + Ticks[2] + Ticks[3]) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double ServerMemoryKiB(pid_t Pid) {
  std::ifstream Rollup("/proc/" + std::to_string(Pid) + "/smaps_rollup");
  double KiB = 0;
  for (std::string Line; std::getline(Rollup, Line);) {
    if (Line.starts_with("Pss:")) KiB = std::stod(Line.substr(4));
  }
  for (const pid_t Child : Children(Pid)) KiB += ServerMemoryKiB(Child);
  return KiB;
}

size_t ServerDescriptors(pid_t Pid) {
  std::error_code Error;
  size_t Count = 0;
  for (auto Entry = fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error);
       !Error && Entry != fs::directory_iterator(); Entry.increment(Error))
    ++Count;
  for (const pid_t Child : Children(Pid)) Count += ServerDescriptors(Child);
  return Count;
}

double ServerCPUSeconds(pid_t Pid) {
  double Seconds = ProcessCPUSeconds(Pid);
  for (const pid_t Child : Children(Pid)) Seconds += ServerCPUSeconds(Child);
  return Seconds;
}

void WaitForChildrenReaped(pid_t Pid, std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (!Children(Pid).empty() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
}

}  // namespace corvane::bench
