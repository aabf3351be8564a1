// The service's start and stop: banners, the live monitor's lifetime, fresh modules on a
// restart, and the starts that must fail (bind, host key).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/RTMDBObj.h"
#include "platform/Socket.h"
#include "tests/core/LogTestSupport.h"
#include "tests/server/ServerTestSupport.h"

namespace corvane::server::test {
namespace {

const std::string Line67(67, '#');

// The positions of Texts in Lines, in order; fails when one is missing or out of order.
void ExpectInOrder(const std::vector<std::string>& Lines, const std::vector<std::string>& Texts) {
  size_t From = 0;
  for (const std::string& Text : Texts) {
    const auto Found = std::find(Lines.begin() + static_cast<std::ptrdiff_t>(From), Lines.end(), Text);
    ASSERT_NE(Found, Lines.end()) << "missing or out of order: " << Text;
    From = static_cast<size_t>(Found - Lines.begin()) + 1;
  }
}

using ServiceStartStop = TServerTest;

TEST_F(ServiceStartStop, StartAndStopWriteTheBannersAndTheLiveMonitorLivesBetween) {
  StartService();
  EXPECT_GT(Port(), 0);
  const std::string Monitor = DataFolder() + core::RTMDataFileName;
  {
    TTestClient Client(Port());
    EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);
    EXPECT_TRUE(WaitForSessions(1));
    EXPECT_EQ(core::test::Rows(Monitor, "SELECT COUNT(*) FROM SESSIONS"), std::vector<std::string>{"1"});
  }
  Service.ServiceStop();
  // The file stays (a console may be connected to it); the sessions went with the service.
  EXPECT_EQ(core::test::Rows(Monitor, "SELECT COUNT(*) FROM SESSIONS"), std::vector<std::string>{"0"});
  EXPECT_FALSE(Service.Running());

  const std::vector<std::string> Texts = LogTexts();
  ExpectInOrder(Texts, {"{000} " + Line67, "{000} # Corvane is starting...",
                        "{000} # Server version: " + core::GetFileVersion(), "{000} # Configuration database OK",
                        "{000} # SSH/SFTP engine started", "{000} # Corvane started", "{000} " + Line67,
                        "{000} " + Line67, "{000} # Corvane is stopping...", "{000} # SSH/SFTP engine stopped",
                        "{000} # Corvane stopped", "{000} " + Line67});
}

TEST_F(ServiceStartStop, StartStopStartMakesFreshModulesThatServeAgain) {
  StartService();
  {
    TTestClient Client(Port());
    EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);
  }
  Service.ServiceStop();
  EXPECT_EQ(Service.ServerDM(), nullptr);
  StartService();
  ASSERT_NE(Service.ServerDM(), nullptr);
  TTestClient Client(Port());
  EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);
}

TEST_F(ServiceStartStop, ABindFailureFailsTheStartWithALoggedReason) {
  // Hold a port so the server cannot have it.
  platform::TSocket Holder;
  ASSERT_TRUE(Holder.Bind("127.0.0.1", 0) && Holder.Listen(1));
  SetSetting("IPORT", static_cast<int32_t>(Holder.BoundPort()));
  EXPECT_THROW(Service.ServiceStart(), std::exception);
  EXPECT_FALSE(Service.Running());
  EXPECT_TRUE(Logged("Failed to bind server socket [127.0.0.1:" + std::to_string(Holder.BoundPort()) + "]"));
  EXPECT_TRUE(Logged("Corvane could not start: "));
  EXPECT_FALSE(Logged("# Corvane started"));
}

TEST_F(ServiceStartStop, AHostKeyThatDoesNotLoadRefusesTheStart) {
  SetSetting("CSERVERKEY", std::string("-----BEGIN RSA PRIVATE KEY-----\nnot a key\n-----END RSA PRIVATE KEY-----\n"));
  EXPECT_THROW(Service.ServiceStart(), std::exception);
  EXPECT_FALSE(Service.Running());
  EXPECT_TRUE(Logged("{000} Corvane could not start: Host key check failed: the stored host key does not load"));
  EXPECT_FALSE(Logged("# Corvane is starting..."));
}

TEST_F(ServiceStartStop, AHostNameAsBindingAddressListensOnEveryInterface) {
  SetSetting("CBINDIP", std::string("localhost"));
  StartService();
  TTestClient Client(Port());
  EXPECT_EQ(Client.ReadLine().rfind("SSH-2.0-", 0), 0u);
}

}  // namespace
}  // namespace corvane::server::test
