// Connection admission over real sockets: the distinct-address and per-address limits, the
// address allow-list and the tarpit, each refusal with its log line, and the end of a session.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.h"
#include "server/ConnectionLimits.h"
#include "tests/server/ServerTestSupport.h"

namespace corvane::server::test {
namespace {

// Starts the service for each test, connects clients from chosen loopback addresses and judges
// admission by what they see: an SSH identification line when let in, a closed connection or an
// empty line when not. Settings, tarpit entries and script handlers are prepared before
// StartService, though limits can also change while the service runs. Where log lines are checked,
// that happens after ServiceStop, so that lines written by ending sessions are included.
bool Admitted(TTestClient& Client) { return Client.ReadLine().rfind("SSH-2.0-", 0) == 0; }

using Admission = TServerTest;

TEST_F(Admission, TheDistinctAddressLimitRefusesOnlyNewAddresses) {
  SetSetting("IMAXCONN", 2);
  SetSetting("ILOGDETAIL", 1);
  StartService();
  TTestClient A(Port(), "127.0.0.2"), B(Port(), "127.0.0.3");
  // Waiting for both identification lines makes sure that the two addresses are counted before C
  // connects.
  ASSERT_TRUE(Admitted(A));
  ASSERT_TRUE(Admitted(B));
  TTestClient C(Port(), "127.0.0.4");
  EXPECT_TRUE(C.WaitClosed());
  // This is a third open connection, but its address already counts among the two, so the limit
  // does not apply to it.
  TTestClient A2(Port(), "127.0.0.2");
  EXPECT_TRUE(Admitted(A2));
  Service.ServiceStop();

  EXPECT_TRUE(Logged("{111} Incoming connection request from [127.0.0.4]"));
  EXPECT_TRUE(Logged("{304} Client connection from [127.0.0.4] refused because it exceeded current limit [MAXCONN -> 2]"));
  EXPECT_FALSE(Logged("Client connection from [127.0.0.2] refused"));
  // The verbose lines list every address with its count, the new connection's included.
  EXPECT_TRUE(Logged("{108} Checking remote connection request before accepting it"));
  EXPECT_TRUE(Logged("{109} List of currently connected IP and count of per-IP connections:"));
  EXPECT_TRUE(Logged("{000}         * 127.0.0.2 -> 2 active connections"));
}

TEST_F(Admission, ThePerAddressLimitRefusesTheSecondConnection) {
  SetSetting("IMAXSUBCONN", 1);
  StartService();
  TTestClient First(Port(), "127.0.0.2");
  ASSERT_TRUE(Admitted(First));
  TTestClient Second(Port(), "127.0.0.2");
  EXPECT_TRUE(Second.WaitClosed());
  TTestClient Other(Port(), "127.0.0.3");
  EXPECT_TRUE(Admitted(Other));
  Service.ServiceStop();
  EXPECT_TRUE(
      Logged("{304} Client connection from [127.0.0.2] refused because it exceeded current limit [MAXSUBCONN -> 1]"));
  // Every request counts in the lifetime total, the refused one too.
  core::TCVDBObj Database;
  platform::TDateTime Started = 0;
  double Up = 0, Down = 0;
  int64_t Requests = 0;
  ASSERT_TRUE(Database.GetStats(Started, Up, Down, Requests));
  // First, the refused Second and Other make three.
  EXPECT_EQ(Requests, 3);
}

TEST_F(Admission, TheAllowListRefusesAddressesItDoesNotHold) {
  SetSetting("TXALLOWEDIPS", std::string("127.0.0.5,\n10.0.0.0/255.0.0.0"));
  StartService();
  TTestClient Outside(Port(), "127.0.0.2");
  EXPECT_TRUE(Outside.WaitClosed());
  TTestClient Listed(Port(), "127.0.0.5");
  EXPECT_TRUE(Admitted(Listed));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{302} Client connection from [127.0.0.2] was refused due to IP security configuration"));
  EXPECT_FALSE(Logged("[127.0.0.5] was refused"));
}

TEST_F(Admission, ATarpittedAddressIsDroppedBeforeTheIdentificationLineAndItsSessionStillEnds) {
  {
    // The inner scope destroys the test's own database object before the service starts.
    core::TCVDBObj Database;
    ASSERT_TRUE(Database.SetAllTarpit({{"127.0.0.6", platform::Now(), core::TarpitPermanent}}));
  }
  StartService();
  TTestClient Tarpitted(Port(), "127.0.0.6");
  EXPECT_EQ(Tarpitted.ReadLine(), "");
  // The dropped connection had a session as well, and it must leave the list by itself, before
  // ServiceStop could end it.
  EXPECT_TRUE(WaitForSessions(0));
  TTestClient Other(Port(), "127.0.0.7");
  EXPECT_TRUE(Admitted(Other));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{303} IP [127.0.0.6] is tarpitted: connection dropped"));
  EXPECT_TRUE(Logged("{103} thread is terminating [NTC -> 0]"));
}

TEST_F(Admission, AClientConnectionScriptRefusesOneAddressAndLetsOthersIn) {
  const std::string Script = Temp.File("connect.pas");
  // The script writes the flag only for the refused address, so the other client also proves that
  // a connection is allowed by default.
  ssh::test::WriteFile(Script,
                       "begin\n"
                       "  if Session.ClientIP = '127.0.0.8' then Session.AllowNextOperation := False;\n"
                       "end.\n");
  {
    core::TCVDBObj Database;
    // Filed under the global account, because no user has been named yet when a connection
    // arrives.
    Database.InsertEventHandler(core::NewGUIDStr(), std::string(core::GlobalID), Script, core::htOnClientConnection, 0);
  }
  StartService();
  TTestClient Refused(Port(), "127.0.0.8");
  EXPECT_EQ(Refused.ReadLine(), "");
  TTestClient Allowed(Port(), "127.0.0.9");
  EXPECT_TRUE(Admitted(Allowed));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{303} IP [127.0.0.8] is not allowed to connect (by script)"));
  EXPECT_FALSE(Logged("IP [127.0.0.9] is not allowed"));
}

TEST_F(Admission, ASlowClientConnectionScriptDelaysOnlyItsOwnSession) {
  const std::string Script = Temp.File("slow.pas");
  ssh::test::WriteFile(Script,
                       "begin\n"
                       "  if Session.ClientIP = '127.0.0.10' then ExecAppAndWait('sleep', '3');\n"
                       "end.\n");
  {
    core::TCVDBObj Database;
    Database.InsertEventHandler(core::NewGUIDStr(), std::string(core::GlobalID), Script, core::htOnClientConnection, 0);
  }
  StartService();
  TTestClient Slow(Port(), "127.0.0.10");
  // Gives the slow script time to begin, so that Quick connects while it is running.
  std::this_thread::sleep_for(200ms);
  const auto Begin = std::chrono::steady_clock::now();
  TTestClient Quick(Port(), "127.0.0.11");
  EXPECT_TRUE(Admitted(Quick));
  // About 2.8 of the script's 3 seconds are left when Quick connects. If sessions waited for each
  // other's scripts, Quick would take that long and exceed the 2 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, 2s);
  EXPECT_TRUE(Admitted(Slow));
}

TEST_F(Admission, EndedSessionsLeaveTheListWithTheCountOfThoseLeft) {
  StartService();
  auto First = std::make_unique<TTestClient>(Port());
  TTestClient Second(Port());
  ASSERT_TRUE(Admitted(*First));
  ASSERT_TRUE(Admitted(Second));
  EXPECT_EQ(SessionCount(), 2u);
  // Destroying the client closes its connection while Second stays open, so the ending session
  // must report one left, not zero.
  First.reset();
  EXPECT_TRUE(WaitForSessions(1));
  Service.ServiceStop();
  EXPECT_TRUE(Logged("{103} thread is terminating [NTC -> 1]"));
}

TEST_F(Admission, ALimitChangeAppliesFromTheNextConnection) {
  StartService();
  TTestClient First(Port(), "127.0.0.2");
  ASSERT_TRUE(Admitted(First));
  // First is still connected and the service is not restarted, so Second is refused only if the
  // new limit is read when it connects.
  SetSetting("IMAXSUBCONN", 1);
  TTestClient Second(Port(), "127.0.0.2");
  EXPECT_TRUE(Second.WaitClosed());
}

// A connection that sends nothing holds its session, not the listener: others are admitted
// at once meanwhile.
TEST_F(Admission, ManyConcurrentSessionsAreServedAndAllEndAtTheStop) {
  constexpr int Count = 200;
  SetSetting("IMAXSUBCONN", Count);
  StartService();
  // The current limits are read, changed in one field and written back, so the others keep their
  // values. The clients share one address and never log in, so the bound on startups per source
  // has to be raised to 200 along with the connection limit.
  TConnectionLimits Limits = Service.ServerDM()->SFTPSrvDM()->Limits();
  Limits.PerSourceStartups = Count;
  Service.ServerDM()->SFTPSrvDM()->SetLimits(Limits);
  std::vector<std::unique_ptr<TTestClient>> Clients;
  // All connections are opened before the first identification line is read, so the service has to
  // handle them side by side.
  for (int I = 0; I < Count; ++I) Clients.push_back(std::make_unique<TTestClient>(Port()));
  for (auto& Client : Clients) ASSERT_TRUE(Admitted(*Client));
  EXPECT_EQ(SessionCount(), static_cast<size_t>(Count));
  Service.ServiceStop();
  // Each ended when told to, none had its connection cut after the stop's wait.
  EXPECT_FALSE(Logged("did not end in time"));
  // The clients were never closed from this side, so a closed connection here is the service's
  // doing.
  for (auto& Client : Clients) EXPECT_TRUE(Client->WaitClosed(2s));
}

}  // namespace
}  // namespace corvane::server::test
