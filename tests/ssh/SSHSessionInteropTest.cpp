// Logins, commands, shells and subsystems against the real OpenSSH client (paramiko for many
// channels in one connection, PuTTY's plink for the Blowfish ciphers), on the test server with
// authentication and channels served. Every client run is bounded by a time limit.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/primitives/Random.h"
#include "crypto/primitives/SHA.h"
#include "tests/ssh/TestSessionServer.h"
#include "tests/ssh/ToolSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::ssh::test {
namespace {

using corvane::test::RunChild;
using corvane::test::TChildOptions;
using corvane::test::TChildResult;

// The public-key blobs of the fixtures' RSA and DSA keys.
std::vector<ByteArray> FixtureKeys() {
  std::vector<ByteArray> Blobs;
  for (const char* Name : {"rsa-pem", "dsa-pem"}) {
    TSSHKey Key;
    Key.LoadPrivateKey(FixturePath(Name), "");
    Blobs.push_back(BlobOf(Key));
  }
  return Blobs;
}

// No error on the server's side; at most the client's own DISCONNECT (11, "by application").
bool EndedByTheClient(const TSSHConnectionReport& Report) {
  return Report.Errors.empty() || Report.Errors == std::vector<int32_t>{11};
}

class SSHSessionInterop : public testing::Test {
protected:
  SSHSessionInterop()
      : Server([this](TSSHServer& Engine) {
          ServeSessions(Engine, Passwords, FixtureKeys());
          if (ConfigureMore) ConfigureMore(Engine);
        }) {
    // An askpass program that answers every prompt with the password in $TEST_PASSWORD.
    AskPass = Home.Write("askpass", "#!/bin/sh\nprintf '%s\\n' \"$TEST_PASSWORD\"\n");
    ::chmod(AskPass.c_str(), 0700);
    for (const char* Name : {"rsa-pem", "dsa-pem"}) Home.Write(Name, FixtureText(Name));
  }

  // ssh with the options every run needs, then Extra, then user@127.0.0.1 and Command.
  // Input, when a file name is given for it, and output to a file go through the shell, so
  // neither end needs to fit a pipe.
  TChildResult RunSSH(const std::string& User, const std::vector<std::string>& Extra, const std::string& Command,
                      const std::string& Password = "", const std::string& Input = "",
                      const std::string& InputFile = "", const std::string& OutputFile = "") {
    std::vector<std::string> Args = {"-F", "/dev/null", "-p", std::to_string(Server.Port()),
                                     "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                     "-o", "HostKeyAlgorithms=+ssh-rsa", "-o", "KexAlgorithms=diffie-hellman-group14-sha1",
                                     "-o", "PubkeyAcceptedAlgorithms=+ssh-rsa,ssh-dss",
                                     "-o", "ConnectTimeout=10", "-o", "NumberOfPasswordPrompts=1",
                                     "-o", "IdentitiesOnly=yes", "-o", "LogLevel=ERROR"};
    if (Password.empty()) Args.insert(Args.end(), {"-o", "BatchMode=yes"});
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    Args.push_back(User + "@127.0.0.1");
    if (!Command.empty()) Args.push_back(Command);
    TChildOptions Options;
    Options.Environment = {{"HOME", Home.File("")},
                           {"SSH_ASKPASS", AskPass},
                           {"SSH_ASKPASS_REQUIRE", std::string("force")},
                           {"DISPLAY", std::string(":0")},
                           {"TEST_PASSWORD", Password}};
    Options.Input = Input;
    Options.Limit = std::chrono::seconds(30);
    if (InputFile.empty() && OutputFile.empty()) return RunChild("/usr/bin/ssh", Args, Options);
    Args.insert(Args.begin(), {"-c", "exec /usr/bin/ssh \"$@\" <" + (InputFile.empty() ? "/dev/null" : InputFile) +
                                         " >" + OutputFile, "sh"});
    return RunChild("/bin/sh", Args, Options);
  }
  std::vector<std::string> KeyOptions(const char* Name) {
    return {"-i", Home.File(Name), "-o", "PreferredAuthentications=publickey"};
  }
  static std::vector<std::string> PasswordOnly() { return {"-o", "PreferredAuthentications=password"}; }

  // Sends Size random bytes through "cat" and back with Extra options; they must return intact.
  void ExpectEchoedIntact(const std::vector<std::string>& Extra, size_t Size) {
    ByteArray Input(Size);
    crypto::RandomBytes(Input.data(), Input.size());
    const std::string In = Home.File("in"), Out = Home.File("out");
    WriteFile(In, Input);
    const auto Run = RunSSH("alice", Extra, "cat", "wonderland", "", In, Out);
    EXPECT_FALSE(Run.TimedOut);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    const ByteArray Echoed = ReadFile(Out);
    EXPECT_EQ(Echoed.size(), Input.size());
    EXPECT_EQ(crypto::THashFunction::Hash(crypto::ALG_HASH_SHA256, Echoed),
              crypto::THashFunction::Hash(crypto::ALG_HASH_SHA256, Input));
  }

  std::map<std::string, std::string> Passwords{{"alice", "wonderland"}, {"bob", "builder"}};
  // Runs on each new engine after the sessions are wired (set it before the client starts).
  std::function<void(TSSHServer&)> ConfigureMore;
  TTempDir Home;
  std::string AskPass;
  TTestSSHServer Server;
};

TEST_F(SSHSessionInterop, PasswordKeyAndKeyboardLogins) {
  auto Run = RunSSH("alice", PasswordOnly(), "echo password-ok", "wonderland");
  EXPECT_FALSE(Run.TimedOut);
  EXPECT_EQ(Run.Out, "password-ok\n") << Run.Err;
  EXPECT_EQ(Run.ExitCode, 0);

  Run = RunSSH("alice", PasswordOnly(), "echo no", "wrong");
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Run.ExitCode, 255);
  EXPECT_NE(Run.Err.find("Permission denied"), std::string::npos) << Run.Err;

  for (const char* Key : {"rsa-pem", "dsa-pem"}) {
    Run = RunSSH("alice", KeyOptions(Key), std::string("echo ") + Key);
    EXPECT_EQ(Run.Out, std::string(Key) + "\n") << Key << ": " << Run.Err;
    EXPECT_EQ(Run.ExitCode, 0);
  }
  // A key the server does not know (bob has none).
  Run = RunSSH("bob", KeyOptions("rsa-pem"), "echo no");
  EXPECT_EQ(Run.ExitCode, 255);
  EXPECT_NE(Run.Err.find("Permission denied"), std::string::npos) << Run.Err;

  Run = RunSSH("bob", {"-o", "PreferredAuthentications=keyboard-interactive"}, "echo keyboard-ok", "builder");
  EXPECT_EQ(Run.Out, "keyboard-ok\n") << Run.Err;
  Run = RunSSH("bob", {"-o", "PreferredAuthentications=keyboard-interactive"}, "echo no", "wonderland");
  EXPECT_EQ(Run.ExitCode, 255);
}

TEST_F(SSHSessionInterop, CommandsExitStatusAndStandardInput) {
  for (const std::vector<std::string>& Extra : {PasswordOnly(), std::vector<std::string>{"-n", "-o",
                                                                                         "PreferredAuthentications=password"}}) {
    const auto Run = RunSSH("alice", Extra, "echo hi; echo err >&2; exit 3", "wonderland");
    EXPECT_EQ(Run.Out, "hi\n") << Run.Err;
    EXPECT_NE(Run.Err.find("err\n"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.ExitCode, 3);
  }
  const auto Killed = RunSSH("alice", {"-v", "-o", "PreferredAuthentications=password"}, "kill -TERM $$", "wonderland");
  EXPECT_EQ(Killed.ExitCode, 255);
  EXPECT_NE(Killed.Err.find("rtype exit-signal"), std::string::npos) << Killed.Err;
}

TEST_F(SSHSessionInterop, TenMebibytesBothWaysArriveIntact) {
  ByteArray Input(10 << 20);
  crypto::RandomBytes(Input.data(), Input.size());
  const std::string In = Home.File("in"), Out = Home.File("out");
  WriteFile(In, Input);
  auto Run = RunSSH("alice", PasswordOnly(), "cat", "wonderland", "", In, Out);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  const ByteArray Echoed = ReadFile(Out);
  EXPECT_EQ(Echoed.size(), Input.size());
  EXPECT_EQ(crypto::THashFunction::Hash(crypto::ALG_HASH_SHA256, Echoed),
            crypto::THashFunction::Hash(crypto::ALG_HASH_SHA256, Input));

  Run = RunSSH("alice", PasswordOnly(), "head -c 10485760 /dev/zero | tr '\\0' 'z'", "wonderland", "", "", Out);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  const ByteArray Printed = ReadFile(Out);
  EXPECT_EQ(Printed.size(), 10u << 20);
  EXPECT_EQ(std::count(Printed.begin(), Printed.end(), 'z'), 10 << 20);
}

// OpenSSH re-keys after every mebibyte while data flows both ways, also with CBC (whose
// chaining restarts with the new keys) and delayed compression.
TEST_F(SSHSessionInterop, ClientReKeysEveryMebibyteMidTransfer) {
  const std::vector<std::string> Cases[] = {
      {"-o", "PreferredAuthentications=password", "-o", "RekeyLimit=1M"},
      {"-o", "PreferredAuthentications=password", "-o", "RekeyLimit=1M", "-o", "Compression=yes", "-c", "aes128-cbc",
       "-m", "hmac-sha1"},
  };
  for (size_t Index = 0; Index < std::size(Cases); ++Index) {
    SCOPED_TRACE(Index);
    ExpectEchoedIntact(Cases[Index], 6 << 20);
    const auto Reports = Server.WaitForReports(Index + 1);
    ASSERT_EQ(Reports.size(), Index + 1);
    EXPECT_GE(Reports[Index].Renegotiations, 4);
    EXPECT_TRUE(EndedByTheClient(Reports[Index]));
  }
  const auto Reports = Server.WaitForReports(2);
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[1].CompressionSC, SSH_COMPRESSION_ZLIB_DELAYED);
  EXPECT_EQ(EncryptionAlgorithmNames[Reports[1].CipherCS], "aes128-cbc");
}

// The owner asks for new keys again and again while data flows both ways (the server has no
// data or time limit of its own): channel data held during each exchange goes out in order
// under the new keys.
TEST_F(SSHSessionInterop, ServerStartedReKeysMidTransfer) {
  std::mutex Lock;
  TSSHChannel Command;
  ConfigureMore = [&](TSSHServer& Engine) {
    Engine.OnOpenCommand = [&, Open = Engine.OnOpenCommand](TSSHServer& Sender, const TSSHChannel& Channel,
                                                            const std::string& Text) {
      Open(Sender, Channel, Text);
      std::lock_guard Guard(Lock);
      Command = Channel;
    };
  };
  auto Transfer = std::async(std::launch::async, [&] { ExpectEchoedIntact(PasswordOnly(), 10 << 20); });
  while (Transfer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    TSSHChannel Channel;
    {
      std::lock_guard Guard(Lock);
      Channel = Command;
    }
    if (!Channel) continue;
    try {
      // Under the engine lock, while the engine still exists (a new exchange starts only
      // between exchanges).
      Channel->WithLock([&] {
        if (TSSHClass* Engine = Channel->Parent()) Engine->RenegotiateCiphers();
      });
    } catch (const std::exception&) {
      // The client went away at the end of the transfer.
    }
  }
  Transfer.get();
  const auto Reports = Server.WaitForReports(1);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_GE(Reports[0].Renegotiations, 2);
  EXPECT_TRUE(EndedByTheClient(Reports[0]));
}

TEST_F(SSHSessionInterop, ScriptedShellOnAPseudoTerminal) {
  const auto Run = RunSSH("alice", {"-tt", "-o", "PreferredAuthentications=password"}, "", "wonderland",
                          "echo hello-$((6*7)); tty; stty size; exit 7\n");
  EXPECT_EQ(Run.ExitCode, 7) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find("hello-42"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("/dev/pts/"), std::string::npos) << Run.Out;
}

TEST_F(SSHSessionInterop, TwentyParallelSubsystemChannelsInOneConnection) {
  if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no paramiko";
  const std::string Script = Home.Write("channels.py", R"(import hashlib, os, sys, threading, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.get_security_options().key_types = ("ssh-rsa",)
t.connect(username="alice", password="wonderland")
results = []
def run(n):
    data = os.urandom(1 << 20)
    ch = t.open_session(timeout=10)
    ch.settimeout(20)
    ch.invoke_subsystem("echo")
    def feed():
        ch.sendall(data)
        ch.shutdown_write()
    w = threading.Thread(target=feed); w.start()
    got = bytearray()
    while True:
        chunk = ch.recv(65536)
        if not chunk: break
        got += chunk
    w.join()
    results.append(hashlib.sha256(got).digest() == hashlib.sha256(data).digest() and ch.recv_exit_status() == 0)
    ch.close()
threads = [threading.Thread(target=run, args=(n,)) for n in range(20)]
for th in threads: th.start()
for th in threads: th.join()
t.close()
print("ok" if len(results) == 20 and all(results) else "bad %d %d" % (len(results), sum(results)))
)");
  TChildOptions Options;
  Options.Limit = std::chrono::seconds(60);
  const auto Run = RunChild("/usr/bin/python3", {Script, std::to_string(Server.Port())}, Options);
  EXPECT_EQ(Run.Out, "ok\n") << Run.Err;
}

// paramiko asks for the authentication service before every attempt: "none", a wrong
// password and the right one follow each other on one connection, which then runs a command.
TEST_F(SSHSessionInterop, ParamikoRetriesAuthenticationOnOneConnection) {
  if (std::system("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no paramiko";
  const std::string Script = Home.Write("retry.py", R"(import sys, paramiko
t = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
t.get_security_options().key_types = ("ssh-rsa",)
t.start_client(timeout=10)
try:
    t.auth_none("alice")
    print("none accepted")
except paramiko.BadAuthenticationType as e:
    print("none refused:", ",".join(e.allowed_types))
try:
    t.auth_password("alice", "wrong", fallback=False)
    print("wrong accepted")
except paramiko.AuthenticationException:
    print("wrong refused")
t.auth_password("alice", "wonderland", fallback=False)
ch = t.open_session(timeout=10)
ch.settimeout(20)
ch.exec_command("echo logged-in")
print(ch.makefile("rb").read().decode().strip(), ch.recv_exit_status())
t.close()
)");
  TChildOptions Options;
  Options.Limit = std::chrono::seconds(30);
  const auto Run = RunChild("/usr/bin/python3", {Script, std::to_string(Server.Port())}, Options);
  EXPECT_FALSE(Run.TimedOut);
  EXPECT_EQ(Run.Out, "none refused: password,publickey,keyboard-interactive,hostbased\nwrong refused\nlogged-in 0\n") << Run.Err;
  const auto Reports = Server.WaitForReports(1);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_TRUE(EndedByTheClient(Reports[0]));
}

// PuTTY still speaks Blowfish (OpenSSH dropped it, paramiko never had it). Its "blowfish" entry,
// put first in a saved session's cipher list, offers blowfish-ctr before blowfish-cbc: with both
// on (the default) plink takes the CTR form, and the CBC form once CTR is switched off.
TEST_F(SSHSessionInterop, PlinkRunsACommandOverBlowfish) {
  if (!ToolAvailable("plink")) GTEST_SKIP() << "plink not installed";
  const std::string Sessions = Home.File(".putty/sessions");
  std::filesystem::create_directories(Sessions);
  WriteFile(Sessions + "/blowfish", "Cipher=blowfish,WARN,aes,chacha20,aesgcm,3des,des,arcfour\n");
  std::string HostKey;  // MD5 fingerprint: in batch mode plink trusts no host key it was not given
  for (const uint8_t Byte : crypto::DigestBytes(Server.HostKey().FingerprintMD5()))
    HostKey += (HostKey.empty() ? "" : ":") + platform::BytesToHex({&Byte, 1});
  const struct {
    const char* Cipher;
    const char* ClientLog;  // how plink -v names it
  } Cases[] = {{"blowfish-ctr", "Blowfish-256 SDCTR"}, {"blowfish-cbc", "Blowfish-128 CBC"}};
  for (size_t Index = 0; Index < std::size(Cases); ++Index) {
    SCOPED_TRACE(Cases[Index].Cipher);
    if (Index == 1)
      ConfigureMore = [](TSSHServer& Engine) {
        Engine.SetEncryptionAlgorithms(*FindSSHAlgorithm(EncryptionAlgorithmNames, "blowfish-ctr"), false);
      };
    TChildOptions Options;
    Options.Environment = {{"HOME", Home.File("")}};
    Options.Limit = std::chrono::seconds(30);
    const auto Run = RunChild("/usr/bin/plink",
                              {"-load", "blowfish", "-batch", "-v", "-P", std::to_string(Server.Port()), "-hostkey",
                               HostKey, "-l", "alice", "-pw", "wonderland", "127.0.0.1", "echo plink-$((6*7)); exit 3"},
                              Options);
    EXPECT_FALSE(Run.TimedOut);
    EXPECT_EQ(Run.Out, "plink-42\n") << Run.Err;
    EXPECT_EQ(Run.ExitCode, 3);
    for (const char* Direction : {" outbound encryption", " inbound encryption"})
      EXPECT_NE(Run.Err.find(Cases[Index].ClientLog + std::string(Direction)), std::string::npos) << Run.Err;
    const auto Reports = Server.WaitForReports(Index + 1);
    ASSERT_EQ(Reports.size(), Index + 1);
    EXPECT_EQ(EncryptionAlgorithmNames[Reports[Index].CipherCS], Cases[Index].Cipher);
    EXPECT_EQ(EncryptionAlgorithmNames[Reports[Index].CipherSC], Cases[Index].Cipher);
    EXPECT_TRUE(EndedByTheClient(Reports[Index]));
  }
}

}  // namespace
}  // namespace corvane::ssh::test
