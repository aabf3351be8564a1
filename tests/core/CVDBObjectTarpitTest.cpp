/*
 * Drives the tarpit and statistics calls of TCVDBObj against a real SQLite file. Failures per
 * address are recorded in PRETARPIT, and once an address has enough of them the same call also
 * writes to TARPIT, which IsTarpitted then consults. The tests mix those calls with direct SQL on
 * the same connection, either to plant rows with chosen ages or to break the tables and see what
 * each call reports. The last two tests cover the statistics and settings rows and the results
 * given when the database is closed.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "core/SSHSession.h"
#include "platform/Clock.h"
#include "tests/core/CoreTestSupport.h"

namespace corvane::core {
namespace {

// TDateTime counts in days and a day has 1440 minutes, so 15 minutes ago is Now() minus about
// 0.0104.
platform::TDateTime MinutesAgo(double Minutes) { return platform::Now() - Minutes / 1440.0; }

class CVDBObjectTarpitTest : public TDataFolderTest {
protected:
  // Only the tables are made, not the rows of a first start; the statistics test depends on
  // finding no row at first.
  void SetUp() override { MakeTables(Database); }

  // Counts rows instead of asking IsTarpitted, because one address can hold several entries.
  int64_t Entries(const std::string& IP) {
    auto Count = Database.DBObj.Prepare("SELECT COUNT(*) FROM TARPIT WHERE CIPADDR=?").Bind(IP);
    Count.Step();
    return Count.ColumnInt64(0);
  }

  // Writes the record directly because PreTarpitAdd takes no time, and the clean-up test needs
  // failures that lie in the past.
  void AddFailure(const std::string& IP, platform::TDateTime When) {
    Database.DBObj.Prepare("INSERT INTO PRETARPIT (CID, CIPADDR, DTWHEN, ITYPE) VALUES (?,?,?,0)")
        .Bind(NewGUIDStr(), IP, When)
        .Execute();
  }

  std::string Pragma(const std::string& Name) {
    auto Value = Database.DBObj.Prepare("PRAGMA " + Name);
    return Value.Step() ? Value.ColumnText(0) : "";
  }

  TCVDBObj Database;
};

TEST_F(CVDBObjectTarpitTest, ThresholdCountsEveryFailure) {
  const std::string IP = "192.0.2.7";
  int64_t Failures = -1, Added = 0;
  bool Tarpitted = true;
  // With a threshold of 3, the third failure makes the first entry, and the fourth adds a second
  // one instead of renewing the first.
  for (const int64_t Expected : {0, 0, 1, 2}) {
    ASSERT_TRUE(Database.PreTarpitAdd(IP, 0, 3));
    EXPECT_EQ(Entries(IP), Expected);
    EXPECT_EQ(Database.IsTarpitted(IP), Expected > 0);
    ASSERT_TRUE(Database.TarpitStanding(IP, Failures, Tarpitted));
    // Reaching the threshold does not clear the failure records, so the count runs on through 1,
    // 2, 3 and 4.
    EXPECT_EQ(Failures, ++Added);
    EXPECT_EQ(Tarpitted, Expected > 0);
  }
  EXPECT_FALSE(Database.IsTarpitted("192.0.2.8"));
  // An unknown address is a success with zero failures; the outputs still hold 4 and true from the
  // loop, so both must be overwritten.
  ASSERT_TRUE(Database.TarpitStanding("192.0.2.8", Failures, Tarpitted));
  EXPECT_EQ(std::tie(Failures, Tarpitted), std::tuple(int64_t{0}, false));

  // A threshold of zero or less is met by the first failure. The last octet becomes 10 and then
  // 11, so the second pass cannot pass on the first one's entry.
  for (const int32_t Threshold : {0, -1}) {
    const std::string Other = "198.51.100." + std::to_string(10 - Threshold);
    ASSERT_TRUE(Database.PreTarpitAdd(Other, 0, Threshold));
    EXPECT_TRUE(Database.IsTarpitted(Other)) << Threshold;
  }

  std::vector<TTarpitRow> All;
  ASSERT_TRUE(Database.GetAllTarpit(All));
  // Two rows from the repeated address plus one for each of the two low thresholds.
  ASSERT_EQ(All.size(), 4u);
  for (const TTarpitRow& Row : All) {
    EXPECT_EQ(Row.ITYPE, TarpitTemporary);
    EXPECT_NEAR(Row.DTSTAMP, platform::Now(), 1.0 / 1440);
  }
}

TEST_F(CVDBObjectTarpitTest, CleanUpExpiresOldFailuresAndTemporaryEntries) {
  AddFailure("192.0.2.1", MinutesAgo(20));
  AddFailure("192.0.2.1", MinutesAgo(15));
  AddFailure("192.0.2.1", MinutesAgo(1));
  ASSERT_TRUE(Database.SetAllTarpit({{"192.0.2.2", MinutesAgo(30), TarpitTemporary},
                                     {"192.0.2.3", MinutesAgo(5), TarpitTemporary},
                                     {"192.0.2.4", MinutesAgo(60 * 24 * 1000), TarpitPermanent}}));

  // Both limits are 10 minutes: the temporary entry of 30 minutes goes, the one of 5 stays, and
  // the permanent one stays although it is 1000 days old.
  ASSERT_TRUE(Database.PreTarpitGC(10, 10));
  EXPECT_FALSE(Database.IsTarpitted("192.0.2.2"));
  EXPECT_TRUE(Database.IsTarpitted("192.0.2.3"));
  EXPECT_TRUE(Database.IsTarpitted("192.0.2.4"));

  // Two failures were older than the span: the next one is the second that counts.
  ASSERT_TRUE(Database.PreTarpitAdd("192.0.2.1", 0, 3));
  // The failure of one minute ago and this new one make two. Had either older record survived,
  // this would be the third and the address would be tarpitted already.
  EXPECT_FALSE(Database.IsTarpitted("192.0.2.1"));
  ASSERT_TRUE(Database.PreTarpitAdd("192.0.2.1", 0, 3));
  EXPECT_TRUE(Database.IsTarpitted("192.0.2.1"));
}

TEST_F(CVDBObjectTarpitTest, ConsoleListAndReplace) {
  const std::vector<TTarpitRow> Entries = {{"192.0.2.9", 45000.5, TarpitPermanent},
                                           {"192.0.2.1", 45000.25, TarpitTemporary},
                                           {"192.0.2.9", 45001.0, TarpitTemporary}};
  ASSERT_TRUE(Database.SetAllTarpit(Entries));
  // The stale row must be dropped by GetAllTarpit, or the size below would be 4.
  std::vector<TTarpitRow> All{{"stale", 0, 0}};
  ASSERT_TRUE(Database.GetAllTarpit(All));
  ASSERT_EQ(All.size(), 3u);  // oldest first
  // Sorted by time the rows are 45000.25, 45000.5 and 45001.0, which are indexes 1, 0 and 2 of the
  // input.
  const std::vector<size_t> Order = {1, 0, 2};
  for (size_t I = 0; I < All.size(); ++I) {
    EXPECT_EQ(All[I].CIPADDR, Entries[Order[I]].CIPADDR);
    EXPECT_EQ(All[I].DTSTAMP, Entries[Order[I]].DTSTAMP);
    EXPECT_EQ(All[I].ITYPE, Entries[Order[I]].ITYPE);
  }

  // A failure half-way leaves the previous entries as they were.
  Database.DBObj.Execute(
      "CREATE TRIGGER RefuseBad BEFORE INSERT ON TARPIT WHEN NEW.CIPADDR='bad' BEGIN SELECT RAISE(ABORT, 'bad'); END");
  TCapturedLog Log;
  // The first row goes in and the trigger aborts the second, so clearing the table and inserting
  // must share one transaction for the old three rows to survive.
  EXPECT_FALSE(Database.SetAllTarpit({{"192.0.2.5", 45002, TarpitTemporary}, {"bad", 45003, TarpitTemporary}}));
  EXPECT_TRUE(Log.Holds("SetAllTarpit failed"));
  ASSERT_TRUE(Database.GetAllTarpit(All));
  EXPECT_EQ(All.size(), 3u);
  EXPECT_FALSE(Database.IsTarpitted("192.0.2.5"));

  ASSERT_TRUE(Database.SetAllTarpit({}));
  ASSERT_TRUE(Database.GetAllTarpit(All));
  EXPECT_TRUE(All.empty());
}

TEST_F(CVDBObjectTarpitTest, TarpitFailsClosed) {
  // One failure below the threshold of 5 leaves a record in PRETARPIT and no entry; it is the
  // single row counted at the end.
  ASSERT_TRUE(Database.PreTarpitAdd("192.0.2.1", 0, 5));
  Database.DBObj.Execute("DROP TABLE TARPIT");
  TCapturedLog Log;
  // This address has no entry, so true can only come from the failed lookup.
  EXPECT_TRUE(Database.IsTarpitted("192.0.2.1"));
  EXPECT_TRUE(Log.Holds("{999} Configuration database: IsTarpitted failed"));
  // The failure record is rolled back with the entry that could not be written.
  EXPECT_FALSE(Database.PreTarpitAdd("192.0.2.1", 0, 0));
  auto Count = Database.DBObj.Prepare("SELECT COUNT(*) FROM PRETARPIT");
  Count.Step();
  EXPECT_EQ(Count.ColumnInt64(0), 1);
}

TEST_F(CVDBObjectTarpitTest, StatisticsAndConnectionSettings) {
  // The values of -1 show whether an output was written: without a row GetStats succeeds and
  // leaves all four alone, while GetConnLimits reports false.
  platform::TDateTime First = -1;
  double Up = -1, Down = -1;
  int64_t Sessions = -1;
  ASSERT_TRUE(Database.GetStats(First, Up, Down, Sessions));  // no statistics row yet
  EXPECT_EQ(std::tie(First, Up, Down, Sessions), std::tuple(-1.0, -1.0, -1.0, int64_t{-1}));
  int32_t MaxConn = -1, MaxSubConn = -1;
  std::string AllowIPs = "untouched";
  ASSERT_TRUE(Database.CountSession());  // no statistics row yet
  EXPECT_FALSE(Database.GetConnLimits(MaxConn, MaxSubConn, AllowIPs));  // no settings row yet
  EXPECT_EQ(std::tie(MaxConn, MaxSubConn, AllowIPs), std::tuple(-1, -1, std::string("untouched")));

  Database.DBObj.Prepare("INSERT INTO STATS (CID, DTFIRSTSTART) VALUES (?, 44000.5)").Bind(GlobalID).Execute();
  Database.DBObj.Prepare("INSERT INTO MAINCFG (CCONFID, IMAXCONN, IMAXSUBCONN, TXALLOWEDIPS) VALUES (?, 7, 3, ?)")
      .Bind(GlobalID, "10.0.0.0/255.0.0.0\n192.0.2.1")
      .Execute();
  // Bytes are added up and kept as megabytes: 1048576 and 3 * 1048576 give 4.0 up, 524288 gives
  // 0.5 down.
  ASSERT_TRUE(Database.UpdateUDStats(1048576, 524288));
  ASSERT_TRUE(Database.UpdateUDStats(3 * 1048576, 0));
  ASSERT_TRUE(Database.CountSession());
  ASSERT_TRUE(Database.CountSession(2));
  ASSERT_TRUE(Database.GetConnLimits(MaxConn, MaxSubConn, AllowIPs));
  EXPECT_EQ(std::tie(MaxConn, MaxSubConn, AllowIPs), std::tuple(7, 3, std::string("10.0.0.0/255.0.0.0\n192.0.2.1")));

  ASSERT_TRUE(Database.GetStats(First, Up, Down, Sessions));
  EXPECT_EQ(First, 44000.5);
  EXPECT_EQ(Up, 4.0);
  EXPECT_EQ(Down, 0.5);
  EXPECT_EQ(Sessions, 3);  // the call before the row existed counted nothing

  // The file logs ahead; only the statistics' own commits skip waiting for the disk.
  EXPECT_EQ(Pragma("journal_mode"), "wal");
  // Read after the statistics writes, so a level lowered for them and not restored would show
  // here.
  EXPECT_EQ(Pragma("synchronous"), "2");  // FULL
  TCVDBObj Other;
  ASSERT_TRUE(Other.GetStats(First, Up, Down, Sessions));
  EXPECT_EQ(Sessions, 3);
}

TEST_F(CVDBObjectTarpitTest, FailuresGiveTheDocumentedResults) {
  TCapturedLog Log;
  // With the connection closed every call below fails. The variables start with recognisable
  // values, to tell outputs that are reset, such as List, from those left alone, such as the
  // connection limits.
  Database.DBObj.Close();
  std::string Text = "kept";
  std::vector<std::string> List{"stale"};
  int32_t Number = 7;
  bool Flag = true;
  platform::TDateTime When = 1;
  double Up = 1, Down = 1;
  int64_t Sessions = 1;
  TSSHSession Sess;
  EXPECT_FALSE(Database.CanAuth("alice", AuthTypePassword, Text));
  EXPECT_FALSE(Database.CacheUserAuthTypes("{1}", Number, Flag));
  EXPECT_EQ(Database.UserAuthPwd("alice", "pw", Flag), "");
  EXPECT_FALSE(Flag);
  EXPECT_FALSE(Database.InitUserSession(Sess));
  EXPECT_FALSE(Database.GetAllowShell("{1}"));
  EXPECT_FALSE(Database.GetAllowedFwd("{1}", List));
  EXPECT_TRUE(List.empty());
  EXPECT_EQ(Database.AdminLogin("admin", "", Text), AdminLoginRefused);
  EXPECT_FALSE(Database.AdminSetPwd("{1}", "pw"));
  EXPECT_FALSE(Database.PreTarpitGC(10, 10));
  EXPECT_FALSE(Database.PreTarpitAdd("192.0.2.1", 0, 3));
  EXPECT_TRUE(Database.IsTarpitted("192.0.2.1"));
  std::vector<TTarpitRow> Tarpit;
  EXPECT_FALSE(Database.GetAllTarpit(Tarpit));
  EXPECT_FALSE(Database.SetAllTarpit(Tarpit));
  EXPECT_FALSE(Database.UpdateUDStats(1, 1));
  EXPECT_FALSE(Database.GetStats(When, Up, Down, Sessions));
  EXPECT_FALSE(Database.CountSession());
  EXPECT_FALSE(Database.TarpitStanding("192.0.2.1", Sessions, Flag));
  int32_t Other = 8;
  EXPECT_FALSE(Database.GetConnLimits(Number, Other, Text));
  EXPECT_EQ(std::tie(Number, Other, Text), std::tuple(7, 8, std::string("kept")));
  // Eighteen calls ran on the closed database, so a call that hides its error or logs it twice
  // changes this number.
  EXPECT_EQ(Log.Lines.size(), 18u);  // one line per failure
}

}  // namespace
}  // namespace corvane::core
