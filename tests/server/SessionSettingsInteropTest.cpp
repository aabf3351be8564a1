// The settings a session applies to the engine, seen from the OpenSSH client: the MAC and
// cipher lists enable exactly the indexes they name as whole entries.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace corvane::server::test {
namespace {

using SessionSettingsInterop = TServerTest;

constexpr char Refused[] = "Permission denied";

TEST_F(SessionSettingsInterop, TheMACListEnablesWholeEntriesOnly) {
  if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP();
  // 15 is hmac-sha2-512; "014" names no index, so hmac-sha2-256 (14) stays off.
  SetSetting("TXMACLIST", std::string("15,014"));
  StartService();
  const auto Off = RunSSHClient(Port(), {"-o", "MACs=hmac-sha2-256"});
  EXPECT_NE(Off.Err.find("no matching MAC found"), std::string::npos) << Off.Err;
  const auto On = RunSSHClient(Port(), {"-o", "MACs=hmac-sha2-512"});
  EXPECT_NE(On.Err.find(Refused), std::string::npos) << On.Err;
}

TEST_F(SessionSettingsInterop, TheCipherListEnablesTheNamedCiphersOnly) {
  if (!ssh::test::ToolAvailable("ssh")) GTEST_SKIP();
  // 18 is aes256-ctr.
  SetSetting("TXCRYPTOLIST", std::string("18"));
  StartService();
  const auto Off = RunSSHClient(Port(), {"-c", "aes128-ctr"});
  EXPECT_NE(Off.Err.find("no matching cipher found"), std::string::npos) << Off.Err;
  const auto On = RunSSHClient(Port(), {"-c", "aes256-ctr"});
  EXPECT_NE(On.Err.find(Refused), std::string::npos) << On.Err;
}

}  // namespace
}  // namespace corvane::server::test
