// The SFTP channel handler behind the SSH server against the OpenSSH `sftp` client: upload,
// listing, download and removal over an in-memory file system, with every step bounded by a
// time limit.
#include <gtest/gtest.h>

#include "crypto/primitives/Random.h"
#include "sftp/SftpHandler.h"
#include "tests/sftp/SftpMemoryFiles.h"
#include "tests/ssh/TestSSHServer.h"
#include "tests/ssh/TestSSHSession.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::sftp {
namespace {

using ssh::test::TTempDir;

// The file system and the channel threads of one connection.
struct TSftpWorkers {
  // Members are destroyed in reverse order, so the threads, whose handlers use this file system,
  // go first. Swapping the two declarations would let a handler outlive the files it works on.
  test::TMemoryFileSystem Files;
  std::vector<std::unique_ptr<ssh::TSSHSubsystemThread>> Threads;
};

TEST(SftpSessionInterop, OpenSSHClientUploadsListsDownloadsAndRemoves) {
  // Shared between the test and the subsystem callback, which keeps its own reference for as long
  // as the server holds it.
  auto Workers = std::make_shared<TSftpWorkers>();
  ssh::TSSHKey ClientKey;
  ASSERT_EQ(ClientKey.LoadPrivateKey(std::string(CORVANE_TEST_DATA_DIR) + "/rsa-pem", ""), ssh::SSH_KEY_OK);
  const ByteArray ClientBlob = ssh::test::BlobOf(ClientKey);
  ssh::test::TTestSSHServer Server([&](ssh::TSSHServer& Engine) {
    Engine.AllowedSubsystems().push_back("sftp");
    // Lets the attempt through so that the decision falls in the public-key callback, which asks
    // for both the user name and the key.
    Engine.OnAuthAttempt = [](ssh::TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Engine.OnAuthPublicKey = [ClientBlob](ssh::TSSHServer&, const std::string& User, ssh::TSSHKey& Key,
                                          ssh::TSSHPublicKeyProof, bool& Accept) {
      Accept = User == "alice" && ssh::test::BlobOf(Key) == ClientBlob;
    };
    Engine.OnOpenSubsystem = [Workers](ssh::TSSHServer&, const ssh::TSSHChannel& Channel, const std::string&) {
      auto Thread = std::make_unique<ssh::TSSHSubsystemThread>(
          ssh::TCustomSSHSubsystemHandler::ClassOf<TSFTPSSHSubsystemHandler>(), Channel, true);
      // The cast holds because the thread was created for exactly this handler class. The file
      // callbacks must be in place before Start, after which the handler may serve requests on its
      // own thread.
      Workers->Files.Attach(*static_cast<TSFTPSSHSubsystemHandler&>(*Thread->Handler()).Server());
      Thread->Start();
      // Storing the thread keeps it alive after this callback returns.
      Workers->Threads.push_back(std::move(Thread));
    };
  });

  TTempDir Home;
  const std::string Key = Home.Write("id", ssh::test::FixtureText("rsa-pem"));
  // 3 << 20 is 3145728 bytes, far more than one request carries, so the transfer is spread over
  // many reads and writes.
  ByteArray Upload(3 << 20);
  crypto::RandomBytes(Upload.data(), static_cast<int32_t>(Upload.size()));
  ssh::test::WriteFile(Home.File("up.bin"), Upload);
  // In batch mode the client gives up at the first of these commands that fails, so an exit code
  // of 0 covers the four of them.
  const std::string Batch = Home.Write("batch", "put " + Home.File("up.bin") + " /up.bin\nls -l /\nget /up.bin " +
                                                    Home.File("down.bin") + "\nrm /up.bin\n");
  corvane::test::TChildOptions Options;
  Options.Environment = {{"HOME", Home.File("")}};
  Options.Limit = std::chrono::seconds(60);
  // BatchMode rules out prompts, so a refused login ends the run without waiting for input. The
  // older algorithms are named because current OpenSSH clients do not offer them by default.
  const auto Run = corvane::test::RunChild(
      "/usr/bin/sftp",
      {"-F", "/dev/null", "-b", Batch, "-P", std::to_string(Server.Port()), "-i", Key, "-o", "BatchMode=yes", "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "HostKeyAlgorithms=+ssh-rsa", "-o",
       "PubkeyAcceptedAlgorithms=+ssh-rsa", "-o", "KexAlgorithms=diffie-hellman-group14-sha1", "-o",
       "IdentitiesOnly=yes", "-o", "ConnectTimeout=10", "alice@127.0.0.1"},
      Options);
  EXPECT_FALSE(Run.TimedOut);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find("up.bin"), std::string::npos) << Run.Out;
  EXPECT_TRUE(ssh::test::ReadFile(Home.File("down.bin")) == Upload);
  // The connection has to be over before the threads are dropped and the file system is read from
  // here.
  Server.WaitForReports(1);
  Workers->Threads.clear();  // the handlers have finished with the file system
  EXPECT_TRUE(Workers->Files.Files.empty());  // removed again
}

}  // namespace
}  // namespace corvane::sftp
