// The tarpit ledger: checks of one address under way count beside its failures, so parallel
// checks stop at the threshold; an address whose failure could not be stored stays
// out for the tarpit delay; stored entries and unreadable failures refuse.
#include "server/TarpitLedger.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "platform/Clock.h"
#include "tests/server/SftpSessionTestSupport.h"

namespace corvane::server::test {
namespace {

using namespace std::chrono_literals;
using TVerdict = TTarpitLedger::TVerdict;

constexpr char IP[] = "192.0.2.1";

class TarpitLedgerTest : public TAccountTest {
protected:
  TTarpitLedger::TAdmission Admit(int32_t Threshold, std::chrono::milliseconds Limit = 20ms) {
    return Ledger.Admit(IP, Database, Threshold, Limit);
  }
  void Fail() { ASSERT_TRUE(Database.PreTarpitAdd(IP, core::TarpitTemporary, 1000)); }

  TTarpitLedger Ledger;
};

TEST_F(TarpitLedgerTest, ChecksUnderWayCountBesideTheFailures) {
  TTarpitLedger::TAdmission First = Admit(3), Second = Admit(3), Third = Admit(3);
  for (const auto* Admission : {&First, &Second, &Third}) {
    EXPECT_EQ(Admission->Verdict, TVerdict::Admitted);
    EXPECT_TRUE(Admission->Check.Held());
  }
  EXPECT_EQ(Admit(3).Verdict, TVerdict::Crowded);
  // Another address is not held up.
  EXPECT_EQ(Ledger.Admit("192.0.2.2", Database, 3, 20ms).Verdict, TVerdict::Admitted);

  // A check that failed still counts; one that ended without a failure makes room.
  Fail();
  First.Check.Failed(false);
  EXPECT_EQ(Admit(3).Verdict, TVerdict::Crowded);
  Second.Check.Release();
  TTarpitLedger::TAdmission Fourth = Admit(3);
  EXPECT_EQ(Fourth.Verdict, TVerdict::Admitted);
  // The failure that tarpits the address refuses the checks after it at once.
  Fail();
  Third.Check.Failed(true);
  EXPECT_EQ(Admit(3, 10s).Verdict, TVerdict::Tarpitted);
}

TEST_F(TarpitLedgerTest, TheStoredFailuresCountFromTheFirstCheck) {
  Fail();
  Fail();
  TTarpitLedger::TAdmission First = Admit(3);
  EXPECT_EQ(First.Verdict, TVerdict::Admitted);
  EXPECT_EQ(Admit(3).Verdict, TVerdict::Crowded);
}

TEST_F(TarpitLedgerTest, AWaitingCheckIsAdmittedWhenAnotherEnds) {
  TTarpitLedger::TAdmission Only = Admit(1);
  ASSERT_EQ(Only.Verdict, TVerdict::Admitted);
  auto Waiting = std::async(std::launch::async, [this] { return Admit(1, 10s).Verdict; });
  EXPECT_EQ(Waiting.wait_for(100ms), std::future_status::timeout);
  Only.Check.Release();
  EXPECT_EQ(Waiting.get(), TVerdict::Admitted);
}

// Alone, a check is admitted whatever the stored count says (the failure it may add is what
// tarpits the address), unless the address is in the tarpit.
TEST_F(TarpitLedgerTest, ALoneCheckFollowsTheStoredEntries) {
  for (int I = 0; I < 3; ++I) Fail();
  EXPECT_EQ(Admit(2).Verdict, TVerdict::Admitted);
  ASSERT_TRUE(Database.SetAllTarpit({{IP, platform::Now(), core::TarpitTemporary}}));
  EXPECT_EQ(Admit(2).Verdict, TVerdict::Tarpitted);
}

TEST_F(TarpitLedgerTest, AnAddressWhoseFailureWasNotStoredStaysOutForTheDelay) {
  Ledger.Block(IP, 10);
  EXPECT_TRUE(Ledger.Blocked(IP));
  EXPECT_EQ(Admit(100).Verdict, TVerdict::Tarpitted);
  EXPECT_FALSE(Ledger.Blocked("192.0.2.2"));
  // No delay, no block (as a tarpit entry of no delay expires at the next connection).
  Ledger.Block("192.0.2.3", 0);
  EXPECT_FALSE(Ledger.Blocked("192.0.2.3"));
}

TEST_F(TarpitLedgerTest, UnreadableFailuresRefuse) {
  Database.DBObj.Execute("DROP TABLE PRETARPIT");
  const core::TCapturedLog Log;
  EXPECT_EQ(Admit(100).Verdict, TVerdict::Unreadable);
  EXPECT_TRUE(Log.Holds("{999} Configuration database: TarpitStanding failed"));
}

}  // namespace
}  // namespace corvane::server::test
