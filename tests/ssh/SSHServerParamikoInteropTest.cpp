// The transport against paramiko: the cipher and MAC pairs OpenSSH no longer offers by
// default, group exchange with a small requested size and in its old form, and re-keying in
// both directions while 4 MiB of messages flow.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/ssh/TestSSHServer.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::ssh::test {
namespace {

// The availability check and the driver script use the same interpreter, so a module found by one
// is there for the other.
constexpr const char* Python = "/usr/bin/python3";

// A missing interpreter also gives a non-zero status from the shell, so it counts as paramiko not
// being available.
bool ParamikoAvailable() {
  return std::system((std::string(Python) + " -c 'import paramiko' >/dev/null 2>&1").c_str()) == 0;
}

// Runs the driver script against Port; its output when it exits with 0, else nothing.
std::optional<std::string> RunParamiko(uint16_t Port, const std::string& Arguments) {
  // The shell splits Arguments at its spaces, so one string carries several arguments for the
  // script.
  return RunTool(std::string(Python) + " " + FixturePath("paramiko-transport.py") + " " + std::to_string(Port) + " " +
                 Arguments);
}

class SSHServerParamikoInterop : public testing::Test {
protected:
  // Skipping in SetUp keeps the test body from running, so no server is started.
  void SetUp() override {
    if (!ParamikoAvailable()) GTEST_SKIP() << "paramiko not installed";
  }
};

TEST_F(SSHServerParamikoInterop, LegacyCipherAndMacPairs) {
  TTestSSHServer Server;
  const std::vector<std::pair<std::string, std::string>> Pairs = {
      {"3des-cbc", "hmac-md5"}, {"3des-cbc", "hmac-sha1-96"}, {"aes128-cbc", "hmac-md5-96"}, {"aes256-ctr", "hmac-sha1"}};
  for (const auto& [Cipher, Mac] : Pairs) {
    SCOPED_TRACE(Cipher + " " + Mac);
    const auto Output = RunParamiko(Server.Port(), Cipher + " " + Mac + " diffie-hellman-group14-sha1");
    ASSERT_TRUE(Output.has_value());
    // The script has to name the pair twice, as in "agreed 3des-cbc hmac-md5 3des-cbc hmac-md5".
    EXPECT_NE(Output->find("agreed " + Cipher + " " + Mac + " " + Cipher + " " + Mac), std::string::npos) << *Output;
  }
  const auto Reports = Server.WaitForReports(Pairs.size());
  ASSERT_EQ(Reports.size(), Pairs.size());
  for (const auto& Report : Reports) {
    EXPECT_TRUE(Report.KeysInPlace);
    // Either no error or a single 11 passes. A second entry or another code fails.
    EXPECT_TRUE(Report.Errors.empty() || Report.Errors == std::vector<int32_t>{11});
  }
}

TEST_F(SSHServerParamikoInterop, GroupExchangeWithSmallAndOldRequests) {
  // The second run below allows only the SHA-256 method, so the server must have it in its list.
  TTestSSHServer Server([](TSSHServer& Engine) { Engine.SetKexAlgorithms(SSH_KEX_DH_GEX_SHA256, true); });
  // The literals become std::string here, which the concatenations below rely on.
  for (const std::string Arguments : {"diffie-hellman-group-exchange-sha1 gex-small",
                                      "diffie-hellman-group-exchange-sha256 gex-small",
                                      "diffie-hellman-group-exchange-sha1 gex-old"}) {
    SCOPED_TRACE(Arguments);
    const auto Output = RunParamiko(Server.Port(), "aes128-ctr hmac-sha2-256 " + Arguments);
    ASSERT_TRUE(Output.has_value());
    EXPECT_NE(Output->find("session "), std::string::npos);
  }
  for (const auto& Report : Server.WaitForReports(3)) EXPECT_TRUE(Report.KeysInPlace);
}

TEST_F(SSHServerParamikoInterop, ReKeyingInBothDirectionsWhileDataFlows) {
  TTestSSHServer Server([](TSSHServer& Engine) {
    // The count lives in the handler itself, hence mutable. Comparing with == starts one
    // re-keying, at the eighth message, while the rest are still to come.
    Engine.OnSpecialMessageReceived = [Count = 0](TSSHServer& Sender, int32_t, std::span<const uint8_t>) mutable {
      if (++Count == 8) Sender.RenegotiateCiphers();
    };
  });
  const auto Output = RunParamiko(Server.Port(), "aes128-ctr hmac-sha2-256 diffie-hellman-group14-sha1 traffic");
  ASSERT_TRUE(Output.has_value());
  const auto Reports = Server.WaitForReports(1);
  ASSERT_EQ(Reports.size(), 1u);
  // One was started by the handler above, the other by the client.
  EXPECT_EQ(Reports[0].Renegotiations, 2);
  // An exact count shows that no message was lost or delivered twice across the key changes.
  EXPECT_EQ(Reports[0].IgnoreMessages, 64);
  // 64 messages of 65536 bytes make 4194304, the 4 MiB. More is allowed, less is not.
  EXPECT_GE(Reports[0].IgnoredBytes, 64u * 65536u);
  EXPECT_TRUE(Reports[0].Errors.empty());
}

}  // namespace
}  // namespace corvane::ssh::test
