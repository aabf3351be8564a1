#include "core/RTMDBObj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Helpers.h"
#include "platform/Clock.h"
#include "tests/core/LogTestSupport.h"

namespace corvane::core {
namespace {

using test::Rows;

class RTMDBObjTest : public test::TMadeDataFolderTest {
protected:
  std::string File(const std::string& Suffix = "") const { return GetDataFolder() + RTMDataFileName + Suffix; }
  std::vector<std::string> Query(const std::string& SQL) const { return Rows(File(), SQL); }
  // DTFIRSTSTART was taken at or after Moment (allowing for the text form's rounding).
  bool StartedSince(double Moment) const {
    return std::stod(Query("SELECT DTFIRSTSTART FROM STATS").at(0)) >= Moment - 1e-8;
  }
};

TEST_F(RTMDBObjTest, StartsEmptyAndEndsWithoutSessions) {
  // A crashed run's file that is no database any more, and its write-ahead log, are made anew.
  ssh::test::WriteFile(File(), std::string("not a database"));
  ssh::test::WriteFile(File("-wal"), std::string("stale log"));
  const double Before = platform::Now();
  auto RTM = std::make_unique<TRTMDBObj>();
  const std::vector<std::string> Tables{"RTMLOG", "SESSIONS", "STATS"};
  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), Tables);
  EXPECT_EQ(Query("SELECT CID, FTOTMBUP, FTOTMBDOWN, ITOTSESSIONS FROM STATS"),
            std::vector<std::string>{"{0}|0.0|0.0|0"});
  EXPECT_TRUE(StartedSince(Before));
  EXPECT_EQ(Query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_TRUE(RTM->NewSession(1, "127.0.0.1"));
  EXPECT_TRUE(RTM->LogBuf(1, 7, "line"));

  // Emptied, the file kept for a console that may be connected to it.
  RTM.reset();
  for (const std::string& Table : Tables) EXPECT_TRUE(Query("SELECT * FROM " + Table).empty()) << Table;

  // The next run starts from nothing again.
  TRTMDBObj Next;
  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), Tables);
  EXPECT_EQ(Query("SELECT ITOTSESSIONS FROM STATS"), std::vector<std::string>{"0"});
}

// A console connected to the previous run's database while the next run starts: the file is
// the same one, so when the console's connection closes its SQLite deletes no write-ahead log
// that the new run writes to.
TEST_F(RTMDBObjTest, AConsoleConnectedAcrossARestartTakesNothingFromTheNextRun) {
  auto RTM = std::make_unique<TRTMDBObj>();
  auto Console = std::make_unique<TSQLiteDatabase>();
  Console->Open(File());
  EXPECT_EQ(Console->Prepare("SELECT COUNT(*) FROM STATS").Step(), true);
  RTM.reset();
  TRTMDBObj Next;
  Console.reset();
  EXPECT_TRUE(Next.NewSession(42, "10.0.0.1"));
  EXPECT_EQ(Query("SELECT CTID FROM SESSIONS"), std::vector<std::string>{"0000002A"});
}

TEST_F(RTMDBObjTest, FollowsSessionsTheirVolumeAndTheirLines) {
  TRTMDBObj RTM;
  EXPECT_TRUE(RTM.NewSession(3900, "10.0.0.1"));
  EXPECT_TRUE(RTM.NewSession(17, "10.0.0.2"));
  EXPECT_TRUE(RTM.SuccessAuth(3900, "alice"));
  EXPECT_TRUE(RTM.UpdateUDStats(3900, 1048576, 0));
  EXPECT_TRUE(RTM.UpdateUDStats(3900, 524288, 3 * 1048576));
  EXPECT_TRUE(RTM.LogBuf(3900, 7, "line one"));
  EXPECT_TRUE(RTM.LogBuf(17, 106, "line two"));
  // Lines of threads without a session stay out.
  EXPECT_FALSE(RTM.LogBuf(99, 111, "listener line"));

  EXPECT_EQ(Query("SELECT CTID, CREMOTEIP, VCUSERNAME, FTOTMBUP, FTOTMBDOWN FROM SESSIONS ORDER BY CTID"),
            (std::vector<std::string>{"00000011|10.0.0.2||0.0|0.0", "00000F3C|10.0.0.1|alice|1.5|3.0"}));
  EXPECT_EQ(Query("SELECT FTOTMBUP, FTOTMBDOWN, ITOTSESSIONS FROM STATS"), std::vector<std::string>{"1.5|3.0|2"});
  EXPECT_EQ(Query("SELECT CTID, ICODE, VCLOG FROM RTMLOG ORDER BY ICODE"),
            (std::vector<std::string>{"00000F3C|7|line one", "00000011|106|line two"}));

  // A session's end takes its lines with it.
  EXPECT_TRUE(RTM.RemoveSession(3900));
  EXPECT_TRUE(RTM.RemoveSession(12345));
  EXPECT_EQ(Query("SELECT CTID FROM SESSIONS"), std::vector<std::string>{"00000011"});
  EXPECT_EQ(Query("SELECT CTID FROM RTMLOG"), std::vector<std::string>{"00000011"});
  // A new session on a reused thread identifier starts without the old one's lines.
  EXPECT_TRUE(RTM.NewSession(17, "10.0.0.3"));
  EXPECT_TRUE(Query("SELECT CTID FROM RTMLOG").empty());

  const double Before = platform::Now();
  EXPECT_TRUE(RTM.StartRTM());
  EXPECT_EQ(Query("SELECT FTOTMBUP, FTOTMBDOWN, ITOTSESSIONS FROM STATS"), std::vector<std::string>{"0.0|0.0|0"});
  EXPECT_TRUE(StartedSince(Before));
}

TEST_F(RTMDBObjTest, WithoutItsFolderEveryOperationReportsFailure) {
  Env.Set("CORVANE_DATA_DIR", Temp.File("missing/data").c_str());
  TRTMDBObj RTM;
  EXPECT_FALSE(RTM.StartRTM());
  EXPECT_FALSE(RTM.NewSession(1, "10.0.0.1"));
  EXPECT_FALSE(RTM.SuccessAuth(1, "alice"));
  EXPECT_FALSE(RTM.UpdateUDStats(1, 1, 1));
  EXPECT_FALSE(RTM.LogBuf(1, 1, "x"));
  EXPECT_FALSE(RTM.RemoveSession(1));
}

}  // namespace
}  // namespace corvane::core
