// The SFTP subsystem against real clients over the test SSH server: OpenSSH `sftp` (protocol
// version 3) and paramiko upload, list, rename, download and remove files in a temporary folder
// served by a small POSIX file handler; the downloaded bytes must hash as the uploaded ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sftp/SftpHandler.h"
#include "tests/sftp/SftpFolderFiles.h"
#include "tests/ssh/TestSSHServer.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::sftp::test {
namespace {

using ssh::test::RunTool;
using ssh::test::TTempDir;

// One SFTP worker thread per subsystem channel, each engine answered by the same folder.
class TSftpWorkers {
public:
  explicit TSftpWorkers(TFolderFileSystem& Files) : FFiles(Files) {}

  // Runs on the session thread inside the engine's event.
  void Start(const ssh::TSSHChannel& Channel) {
    auto Thread = std::make_unique<ssh::TSSHSubsystemThread>(
        ssh::TCustomSSHSubsystemHandler::ClassOf<TSFTPSSHSubsystemHandler>(), Channel, true);
    FFiles.Attach(*static_cast<TSFTPSSHSubsystemHandler*>(Thread->Handler())->Server());
    Thread->Start();
    std::lock_guard Lock(FMutex);
    FThreads.push_back(std::move(Thread));
  }

  // Whether Count workers have started and all have ended (their engines closed) in time.
  bool WaitFinished(size_t Count, std::chrono::seconds Time = std::chrono::seconds(20)) {
    const auto Deadline = std::chrono::steady_clock::now() + Time;
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      {
        std::lock_guard Lock(FMutex);
        if (FThreads.size() >= Count &&
            std::all_of(FThreads.begin(), FThreads.end(), [](const auto& Thread) { return Thread->Finished(); }))
          return true;
      }
      if (std::chrono::steady_clock::now() > Deadline) return false;
    }
  }

private:
  TFolderFileSystem& FFiles;
  std::mutex FMutex;
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> FThreads;
};

// A test SSH server whose "sftp" subsystem serves Root, with the harness's password table.
struct TSftpTestServer {
  explicit TSftpTestServer(const std::string& Root)
      : Files(Root), Workers(Files), Server([this](ssh::TSSHServer& Engine) {
          Engine.SetKexAlgorithms(ssh::SSH_KEX_DH_GEX_SHA256, true);
          Engine.AllowedSubsystems().push_back("sftp");
          Engine.OnAuthAttempt = [](ssh::TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
          Engine.OnAuthPassword = [this](ssh::TSSHServer&, const std::string& User, const std::string& Password,
                                         bool& Accept, bool&) {
            const auto Found = Server.Passwords().find(User);
            Accept = Found != Server.Passwords().end() && Found->second == Password;
          };
          Engine.OnOpenSubsystem = [this](ssh::TSSHServer&, const ssh::TSSHChannel& Channel, const std::string&) {
            Workers.Start(Channel);
          };
        }) {}

  // Declared in this order so that the server's sessions end first, then the workers (whose
  // engines close their handles through Files).
  TFolderFileSystem Files;
  TSftpWorkers Workers;
  ssh::test::TTestSSHServer Server;
};

// Size bytes of random data in Path.
void WriteRandomFile(const std::string& Path, size_t Size) {
  std::mt19937_64 Random(Size);
  std::string Data(Size, '\0');
  for (size_t I = 0; I < Size; I += 8) {
    const uint64_t Value = Random();
    std::memcpy(Data.data() + I, &Value, std::min<size_t>(8, Size - I));
  }
  ssh::test::WriteFile(Path, Data);
}

// Runs Command without input, bounded by Seconds; its exit status and everything it printed.
struct TClientRun {
  int ExitCode = -1;
  std::string Output;
};

TClientRun RunClient(const std::string& Command, int Seconds) {
  TClientRun Run;
  const std::string Bounded = "timeout " + std::to_string(Seconds) + " " + Command + " </dev/null 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Bounded.c_str(), "r"), ::pclose);
  if (!Pipe) return Run;
  char Chunk[4096];
  for (size_t N; (N = std::fread(Chunk, 1, sizeof(Chunk), Pipe.get())) > 0;) Run.Output.append(Chunk, N);
  const int Status = ::pclose(Pipe.release());
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Run;
}

std::string Sha256Of(const std::string& Path) {
  const std::string Line = RunTool("sha256sum " + Path).value_or("");
  return Line.substr(0, Line.find(' '));
}

TEST(SftpInterop, OpenSSHClientTransfersFilesAndFolders) {
  if (!ssh::test::ToolAvailable("sftp") || !ssh::test::ToolAvailable("sha256sum")) GTEST_SKIP() << "no sftp client";
  TTempDir Served, Local;
  TSftpTestServer Test(Served.File(""));
  constexpr size_t Size = 100u << 20;
  WriteRandomFile(Local.File("big"), Size);
  WriteRandomFile(Local.File("small"), 1000);
  const std::string Pass = Local.Write("pass.sh", "#!/bin/sh\necho wonderland\n");
  ::chmod(Pass.c_str(), 0700);
  Local.Write("batch", "mkdir d\n"
                       "put " + Local.File("big") + " d/big\n"
                       "put " + Local.File("small") + " d/small\n"
                       "ls -l d\n"
                       "rename d/big d/moved\n"
                       "get d/moved " + Local.File("back") + "\n"
                       "rm d/small\n"
                       "rm d/moved\n"
                       "rmdir d\n");
  // Password through the askpass helper; BatchMode=no ahead of -b keeps it allowed.
  const TClientRun Run =
      RunClient("env HOME=" + Local.File("") + " SSH_ASKPASS=" + Pass + " SSH_ASKPASS_REQUIRE=force setsid -w sftp" +
                    " -F /dev/null -o BatchMode=no -b " + Local.File("batch") +
                    " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o HostKeyAlgorithms=+ssh-rsa" +
                    " -o PreferredAuthentications=password -o NumberOfPasswordPrompts=1 -o ConnectTimeout=10" +
                    " -o ServerAliveInterval=10 -P " + std::to_string(Test.Server.Port()) + " alice@127.0.0.1",
                90);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  EXPECT_NE(Run.Output.find(" 104857600 "), std::string::npos) << Run.Output;  // ls -l
  EXPECT_NE(Run.Output.find(" 1000 "), std::string::npos) << Run.Output;
  const std::string Sent = Sha256Of(Local.File("big"));
  EXPECT_EQ(Sent.size(), 64u);
  EXPECT_EQ(Sha256Of(Local.File("back")), Sent);
  EXPECT_TRUE(std::filesystem::is_empty(Served.File("")));
  for (const auto& Report : Test.Server.WaitForReports(1)) EXPECT_TRUE(Report.Errors.empty());
  ASSERT_TRUE(Test.Workers.WaitFinished(1));
  EXPECT_EQ(Test.Files.OpenObjects(), 0u);
}

TEST(SftpInterop, ParamikoWritesBeyond32KiB) {
  if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "paramiko not installed";
  TTempDir Served, Local;
  TSftpTestServer Test(Served.File(""));
  WriteRandomFile(Local.File("up"), 8u << 20);
  const TClientRun Run = RunClient("/usr/bin/python3 " + std::string(CORVANE_TEST_DATA_DIR) + "/paramiko-sftp.py " +
                                       std::to_string(Test.Server.Port()) + " bob builder " + Local.File("up") + " " +
                                       Local.File("back"),
                                   60);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  EXPECT_NE(Run.Output.find("listed ['up.bin']"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("size 8388608"), std::string::npos) << Run.Output;
  const std::string Sent = Sha256Of(Local.File("up"));
  EXPECT_EQ(Sent.size(), 64u);
  EXPECT_NE(Run.Output.find("sha256 " + Sent), std::string::npos) << Run.Output;
  EXPECT_EQ(Test.Files.LargestWrite, 60000);
  EXPECT_NE(Run.Output.find("left []"), std::string::npos) << Run.Output;
  EXPECT_TRUE(std::filesystem::is_empty(Served.File("")));
  ASSERT_TRUE(Test.Workers.WaitFinished(1));
  EXPECT_EQ(Test.Files.OpenObjects(), 0u);
}

}  // namespace
}  // namespace corvane::sftp::test
