/*
 * Checks a log that writes its lines to SQLite files, starting a new file by the time of the line
 * and committing rows in batches. The time is passed in with each line, so days, periods and
 * seconds are tested without waiting for them. Finished files are read back after close, which
 * commits what still waits. The batching tests look into the file while the log has it open, and a
 * separate connection shows how many rows are committed at that point.
 */
#include "core/VtLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/core/LogTestSupport.h"

namespace corvane::core {
namespace {

using platform::EncodeDateTime;
using test::FileNames;
using test::Rows;

class VtLogTest : public ::testing::Test {
protected:
  std::string Folder() const { return Temp.File("Logs") + "/"; }
  std::vector<std::string> Files() const { return FileNames(Temp.File("Logs")); }
  // Opens a new connection for each call, so it sees committed rows only. The batching tests
  // depend on this: a row that was written but still waits for its commit is not counted.
  int64_t Count(const std::string& Name) {
    TSQLiteDatabase DB;
    DB.Open(Folder() + Name);
    auto Query = DB.Prepare("SELECT COUNT(*) FROM L");
    Query.Step();
    return Query.ColumnInt64(0);
  }

  ssh::test::TTempDir Temp;
};

TEST_F(VtLogTest, DailyFilesFollowTheDayOfEachLine) {
  TVtLog Log;
  Log.Setpref("CorvaneSvc.exe.");
  Log.init(Folder(), rtday);
  const double Morning = EncodeDateTime(2013, 5, 31, 10, 0, 0, 0);
  EXPECT_TRUE(Log.XlogAt(Morning, 7, 3900, "gr\xC3\xBC\xC3\x9F"));
  // The last millisecond of 31 May still belongs to that day's file, and the next line, one
  // millisecond later, opens the file for 1 June.
  EXPECT_TRUE(Log.XlogAt(EncodeDateTime(2013, 5, 31, 23, 59, 59, 999), 8, 3900, "late"));
  EXPECT_TRUE(Log.XlogAt(EncodeDateTime(2013, 6, 1, 0, 0, 0, 0), 9, 3900, "midnight"));
  // A day without lines leaves no file; the next line opens the file of its own day.
  EXPECT_TRUE(Log.XlogAt(EncodeDateTime(2013, 6, 3, 8, 0, 0, 0), 10, 1, "later"));
  Log.close();

  EXPECT_EQ(Files(), (std::vector<std::string>{"CorvaneSvc.exe.20130531.sqlite", "CorvaneSvc.exe.20130601.sqlite",
                                               "CorvaneSvc.exe.20130603.sqlite"}));
  const auto May = Rows(Folder() + "CorvaneSvc.exe.20130531.sqlite", "SELECT LDATE, IDF, IDT, LOG FROM L");
  ASSERT_EQ(May.size(), 2u);
  // LDATE is a count of days: 41425 is 31 May 2013, and 10:00 is 10 / 24 = 0.41666... of a day.
  EXPECT_EQ(May[0], "41425.4166666667|7|3900|gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(Rows(Folder() + "CorvaneSvc.exe.20130601.sqlite", "SELECT IDF, LOG FROM L"),
            std::vector<std::string>{"9|midnight"});
}

TEST_F(VtLogTest, ShorterPeriodsStampAndLastAsLongAsTheirLength) {
  struct TCase {
    TRotateType Rotation;
    double LastInFirstFile;
    double FirstInNextFile;
    std::vector<std::string> Names;
  };
  // Deliberately off the round marks, to show where each period begins. Hourly files turn at the
  // full hour, 11:00. The rtmin file counts ten minutes from the start of the first line's minute,
  // 10:03 to 10:13, and the rtsec file thirty seconds from its second, 10:03:20 to 10:03:50.
  const double First = EncodeDateTime(2013, 5, 31, 10, 3, 20, 0);
  const TCase Cases[] = {
      {rthour, EncodeDateTime(2013, 5, 31, 10, 59, 59, 999), EncodeDateTime(2013, 5, 31, 11, 0, 0, 0),
       {"20130531-10.sqlite", "20130531-11.sqlite"}},
      {rtmin, EncodeDateTime(2013, 5, 31, 10, 12, 59, 999), EncodeDateTime(2013, 5, 31, 10, 13, 0, 0),
       {"20130531-1003.sqlite", "20130531-1013.sqlite"}},
      {rtsec, EncodeDateTime(2013, 5, 31, 10, 3, 49, 999), EncodeDateTime(2013, 5, 31, 10, 3, 50, 0),
       {"20130531-100320.sqlite", "20130531-100350.sqlite"}},
  };
  for (const TCase& Case : Cases) {
    // A folder for each rotation, so that the file lists do not mix.
    ssh::test::TTempDir Own;
    TVtLog Log;
    Log.init(Own.File("L") + "/", Case.Rotation);
    Log.XlogAt(First, 1, 1, "first");
    Log.XlogAt(Case.LastInFirstFile, 1, 1, "still the first file");
    Log.XlogAt(Case.FirstInNextFile, 1, 1, "next file");
    Log.close();
    EXPECT_EQ(FileNames(Own.File("L")), Case.Names) << Case.Rotation;
    EXPECT_EQ(Rows(Own.File("L/") + Case.Names[0], "SELECT COUNT(*) FROM L"), std::vector<std::string>{"2"});
  }
}

TEST_F(VtLogTest, CommitsEveryThousandRowsAndWhenAskedWithNoText) {
  TVtLog Log;
  Log.init(Folder(), rtday);
  // With no file open, a commit opens nothing.
  EXPECT_TRUE(Log.Xlog(0, 0, ""));
  EXPECT_TRUE(Files().empty());

  // All rows carry the same time, so the limit of one second on waiting rows cannot cause a commit
  // here and only the count of calls can.
  const double When = EncodeDateTime(2013, 5, 31, 10, 0, 0, 0);
  // The call that opens the file starts the count; 1000 more calls are still one batch.
  for (int I = 0; I <= 1000; ++I) Log.XlogAt(When, I, 1, "row");
  const std::string Name = "20130531.sqlite";
  EXPECT_EQ(Count(Name), 0);
  // The next call finds more than 1000 calls since the file opened: it commits, then writes.
  Log.XlogAt(When, 1001, 1, "row");
  // These are rows 0 to 1000; the row that set off the commit belongs to the next batch and is not
  // yet visible.
  EXPECT_EQ(Count(Name), 1001);
  Log.XlogAt(When, 0, 0, "");
  // The call with empty text commits the waiting row and adds none of its own, or the total after
  // close would be 1004.
  EXPECT_EQ(Count(Name), 1002);
  Log.XlogAt(When, 1002, 1, "row");
  Log.close();
  EXPECT_EQ(Count(Name), 1003);
}

TEST_F(VtLogTest, NoRowWaitsMoreThanASecondForItsCommit) {
  TVtLog Log;
  Log.init(Folder(), rtday);
  const double Second = 1.0 / 86400;
  const double When = EncodeDateTime(2013, 5, 31, 10, 0, 0, 0);
  const std::string Name = "20130531.sqlite";
  Log.XlogAt(When, 1, 1, "first");
  Log.XlogAt(When + 0.9 * Second, 2, 1, "within the second");
  EXPECT_EQ(Count(Name), 0);
  // A second after the first waiting row: the batch commits before the new row is written.
  Log.XlogAt(When + 1.01 * Second, 3, 1, "a second later");
  // The two earlier rows are committed, while the third starts a new batch and waits.
  EXPECT_EQ(Count(Name), 2);
  // A quiet log: the timer's call commits what waits, and nothing when nothing does.
  Log.CommitPending();
  EXPECT_EQ(Count(Name), 3);
  Log.CommitPending();
  EXPECT_EQ(Count(Name), 3);
}

TEST_F(VtLogTest, AFileThatCannotBeMadeLosesItsRowAndIsTriedAgain) {
  // A plain file under the folder's name keeps the folder from being created, so the log cannot
  // open its database.
  ssh::test::WriteFile(Temp.File("Logs"), std::string("a file where the folder should be"));
  TVtLog Log;
  Log.init(Folder(), rtday);
  const double When = EncodeDateTime(2013, 5, 31, 10, 0, 0, 0);
  EXPECT_FALSE(Log.XlogAt(When, 1, 1, "lost"));
  std::filesystem::remove(Temp.File("Logs"));
  // The same time means the same file name, so this shows that an earlier failure does not block
  // the period.
  EXPECT_TRUE(Log.XlogAt(When, 2, 1, "kept"));
  Log.close();
  // Only the second row is there: the failed one is not held back for a later try, and the false
  // result is the caller's only sign of the loss.
  EXPECT_EQ(Rows(Folder() + "20130531.sqlite", "SELECT IDF, LOG FROM L"), std::vector<std::string>{"2|kept"});
}

}  // namespace
}  // namespace corvane::core
