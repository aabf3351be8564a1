// The transport against the real OpenSSH client: key exchange with every method the client
// and the server share, every cipher and MAC pair both offer, the DSA host key, and zlib
// compression. This server wires no authentication events, so every method is refused and each
// run ends at the client's first authentication request; what it logs up to there shows the
// transport at work (logins and re-keying under load: SSHSessionInteropTest).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "tests/ssh/TestSSHServer.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::ssh::test {
namespace {

struct TClientRun {
  int ExitCode = -1;
  std::string Log;
};

// Runs `ssh -vvv` against the server with Options (each "-o Name=Value" pair given as
// "Name=Value"), in a throw-away HOME, bounded by a timeout.
TClientRun RunOpenSSH(uint16_t Port, const std::vector<std::string>& Options) {
  TTempDir Home;
  std::string Command = "HOME=" + Home.File("") + " timeout 20 ssh -vvv -F /dev/null -o BatchMode=yes" +
                        " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10" +
                        " -p " + std::to_string(Port);
  for (const auto& Option : Options) Command += " -o " + Option;
  Command += " alice@127.0.0.1 true </dev/null 2>&1";
  TClientRun Run;
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Command.c_str(), "r"), ::pclose);
  if (!Pipe) return Run;
  char Chunk[4096];
  for (size_t N; (N = std::fread(Chunk, 1, sizeof(Chunk), Pipe.get())) > 0;) Run.Log.append(Chunk, N);
  const int Status = ::pclose(Pipe.release());
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Run;
}

// The names `ssh -Q What` lists.
std::vector<std::string> ClientOffers(const std::string& What) {
  std::vector<std::string> Names;
  std::istringstream Lines(RunTool("ssh -Q " + What).value_or(""));
  for (std::string Line; std::getline(Lines, Line);)
    if (!Line.empty()) Names.push_back(Line);
  return Names;
}

template <class TTable>
std::vector<std::string> Shared(const std::string& What, const TTable& Names) {
  std::vector<std::string> Result;
  for (const auto& Name : ClientOffers(What))
    if (FindSSHAlgorithm(Names, Name) && Name != "none") Result.push_back(Name);
  return Result;
}

// The client got through key exchange and NEWKEYS both ways and had its service request
// answered under the new keys with exactly these algorithms.
void ExpectTransportUp(const TClientRun& Run, const std::string& Kex, const std::string& Cipher,
                       const std::string& Mac, const std::string& Compression = "none") {
  EXPECT_NE(Run.Log.find("kex: algorithm: " + Kex), std::string::npos) << Run.Log;
  EXPECT_NE(Run.Log.find("kex: host key algorithm: ssh-"), std::string::npos) << Run.Log;
  for (const char* Direction : {"server->client", "client->server"})
    EXPECT_NE(Run.Log.find(std::string("kex: ") + Direction + " cipher: " + Cipher + " MAC: " + Mac +
                           " compression: " + Compression),
              std::string::npos)
        << Run.Log;
  EXPECT_NE(Run.Log.find("SSH2_MSG_NEWKEYS received"), std::string::npos) << Run.Log;
  EXPECT_NE(Run.Log.find("SSH2_MSG_SERVICE_ACCEPT received"), std::string::npos) << Run.Log;
  EXPECT_NE(Run.Log.find("Authentications that can continue"), std::string::npos) << Run.Log;
}

// The server saw no failure of its own: at most the client's "no more authentication
// methods" DISCONNECT (14).
void ExpectCleanServer(const std::vector<TSSHConnectionReport>& Reports, size_t Count) {
  ASSERT_EQ(Reports.size(), Count);
  for (const auto& Report : Reports) {
    EXPECT_TRUE(Report.KeysInPlace);
    for (const int32_t Code : Report.Errors) EXPECT_EQ(Code, 14);
    EXPECT_NE(Report.ClientSoftware.find("OpenSSH"), std::string::npos);
  }
}

class SSHServerOpenSSHInterop : public testing::Test {
protected:
  void SetUp() override {
    if (!ToolAvailable("ssh")) GTEST_SKIP() << "OpenSSH client not installed";
  }
};

TEST_F(SSHServerOpenSSHInterop, KeyExchangeWithEveryMethod) {
  TTestSSHServer Server([](TSSHServer& Engine) { Engine.SetKexAlgorithms(SSH_KEX_DH_GEX_SHA256, true); });
  const std::vector<std::string> Methods = {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1",
                                            "diffie-hellman-group-exchange-sha1",
                                            "diffie-hellman-group-exchange-sha256"};
  for (const auto& Kex : Methods) {
    SCOPED_TRACE(Kex);
    const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=" + Kex, "HostKeyAlgorithms=ssh-rsa",
                                                "Ciphers=aes128-ctr", "MACs=hmac-sha2-256"});
    ExpectTransportUp(Run, Kex, "aes128-ctr", "hmac-sha2-256");
  }
  const auto Reports = Server.WaitForReports(Methods.size());
  ExpectCleanServer(Reports, Methods.size());
}

TEST_F(SSHServerOpenSSHInterop, DefaultGroupExchangeRequestGetsTheLargestStoredGroup) {
  // OpenSSH asks for 8192 bits at most and prefers more than the largest stored group.
  TTestSSHServer Server;
  const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=diffie-hellman-group-exchange-sha1",
                                              "HostKeyAlgorithms=ssh-rsa", "Ciphers=aes256-ctr",
                                              "MACs=hmac-sha2-512"});
  ExpectTransportUp(Run, "diffie-hellman-group-exchange-sha1", "aes256-ctr", "hmac-sha2-512");
  EXPECT_NE(Run.Log.find("SSH2_MSG_KEX_DH_GEX_GROUP received"), std::string::npos);
  ExpectCleanServer(Server.WaitForReports(1), 1);
}

class SSHServerOpenSSHCipherInterop : public SSHServerOpenSSHInterop,
                                      public testing::WithParamInterface<std::string> {};

TEST_P(SSHServerOpenSSHCipherInterop, EveryMacWithTheCipher) {
  const std::string Cipher = GetParam();
  const auto Offered = ClientOffers("cipher");
  if (std::ranges::find(Offered, Cipher) == Offered.end())
    GTEST_SKIP() << Cipher << " not offered by this ssh";
  const auto MACs = Shared("mac", MACAlgorithmNames);
  ASSERT_FALSE(MACs.empty());
  TTestSSHServer Server;
  for (const auto& Mac : MACs) {
    SCOPED_TRACE(Mac);
    const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=diffie-hellman-group14-sha1",
                                                "HostKeyAlgorithms=ssh-rsa", "Ciphers=" + Cipher, "MACs=" + Mac});
    ExpectTransportUp(Run, "diffie-hellman-group14-sha1", Cipher, Mac);
  }
  ExpectCleanServer(Server.WaitForReports(MACs.size()), MACs.size());
}

INSTANTIATE_TEST_SUITE_P(Ciphers, SSHServerOpenSSHCipherInterop,
                         testing::Values("aes128-ctr", "aes192-ctr", "aes256-ctr", "aes128-cbc", "aes192-cbc",
                                         "aes256-cbc", "3des-cbc"),
                         [](const auto& Info) {
                           std::string Name = Info.param;
                           std::replace(Name.begin(), Name.end(), '-', '_');
                           return Name;
                         });

TEST_F(SSHServerOpenSSHInterop, ZlibCompressesFromTheFirstNewKeys) {
  // Without the delayed method the client's list leads to plain "zlib", which compresses the
  // service request and its answer already.
  TTestSSHServer Server([](TSSHServer& Engine) { Engine.SetCompressionAlgorithms(SSH_COMPRESSION_ZLIB_DELAYED, false); });
  const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=diffie-hellman-group14-sha1", "HostKeyAlgorithms=ssh-rsa",
                                              "Ciphers=aes128-ctr", "MACs=hmac-sha1", "Compression=yes"});
  ExpectTransportUp(Run, "diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1", "zlib");
  const auto Reports = Server.WaitForReports(1);
  ExpectCleanServer(Reports, 1);
  EXPECT_EQ(Reports[0].CompressionSC, SSH_COMPRESSION_ZLIB);
}

TEST_F(SSHServerOpenSSHInterop, DelayedZlibIsAgreedAndWaitsForAuthentication) {
  TTestSSHServer Server;
  const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=diffie-hellman-group14-sha1", "HostKeyAlgorithms=ssh-rsa",
                                              "Ciphers=aes128-ctr", "MACs=hmac-sha1", "Compression=yes"});
  ExpectTransportUp(Run, "diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1", "zlib@openssh.com");
  ExpectCleanServer(Server.WaitForReports(1), 1);
}

TEST_F(SSHServerOpenSSHInterop, DSAHostKeySignsTheExchange) {
  TSSHKey DSA;
  ASSERT_EQ(DSA.LoadPrivateKey(FixturePath("dsa-pem"), ""), SSH_KEY_OK);
  TSSHMemoryKeyStorage Keys;
  Keys.Add(&DSA);
  TTestSSHServer Server([&](TSSHServer& Engine) { Engine.SetKeyStorage(&Keys); });
  const auto Run = RunOpenSSH(Server.Port(), {"KexAlgorithms=diffie-hellman-group14-sha1", "HostKeyAlgorithms=ssh-dss",
                                              "Ciphers=aes128-ctr", "MACs=hmac-sha1"});
  ExpectTransportUp(Run, "diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1");
  EXPECT_NE(Run.Log.find("kex: host key algorithm: ssh-dss"), std::string::npos);
  ExpectCleanServer(Server.WaitForReports(1), 1);
}

}  // namespace
}  // namespace corvane::ssh::test
