// Long names, the six-month rule and the attribute bits with which entries are described.
#include <gtest/gtest.h>

#include <ctime>

#include "server/SFTPFileInfo.h"

namespace corvane::server::test {
namespace {

// std::tm counts years from 1900 and months from 0, so Date(2026, 6, 18) holds tm_year 126 and
// tm_mon 5.
std::tm Date(int Year, int Month, int Day) {
  std::tm Result{};
  Result.tm_year = Year - 1900;
  Result.tm_mon = Month - 1;
  Result.tm_mday = Day;
  return Result;
}

std::time_t LocalTime(int Year, int Month, int Day, int Hour, int Minute) {
  std::tm Value = Date(Year, Month, Day);
  Value.tm_hour = Hour;
  Value.tm_min = Minute;
  // A negative value makes mktime work out whether summer time holds on that date; 0 would shift a
  // summer date by an hour in zones that observe it.
  Value.tm_isdst = -1;
  return std::mktime(&Value);
}

TEST(SFTPFileInfo, SixMonthsBackFromToday) {
  struct TCase {
    std::tm Date;
    std::tm Today;
    bool Within;
  };
  // The limit is the same day of the month six months back, and that day still counts: against 18
  // December, 18 June is within and 17 June is not. The March cases cross a year end, and a date
  // after today counts as within.
  const TCase Cases[] = {
      {Date(2026, 6, 18), Date(2026, 12, 18), true},  {Date(2026, 6, 17), Date(2026, 12, 18), false},
      {Date(2026, 5, 30), Date(2026, 12, 18), false}, {Date(2025, 9, 18), Date(2026, 3, 18), true},
      {Date(2025, 9, 17), Date(2026, 3, 18), false},  {Date(2027, 1, 1), Date(2026, 3, 18), true},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(IsWithinSixMonths(Case.Date, Case.Today), Case.Within) << Case.Date.tm_year << "-" << Case.Date.tm_mon;
  }
}

TEST(SFTPFileInfo, LongNamesShowTimeOrYear) {
  const std::time_t Now = LocalTime(2026, 12, 18, 12, 0);
  EXPECT_EQ(FileLongName("a.txt", false, 1234, LocalTime(2026, 12, 17, 9, 5), Now),
            "-rwxrwxrwx   1 user     group        1234 Dec 17 09:05 a.txt");
  EXPECT_EQ(FileLongName("old", true, 0, LocalTime(2026, 5, 1, 9, 5), Now),
            "drwxrwxrwx   1 user     group           0 May  1  2026 old");
  // Ten digits exceed the width to which the shorter sizes are padded, so the line grows by two
  // characters instead of losing digits.
  EXPECT_EQ(FileLongName("big", false, 5000000000, LocalTime(2026, 12, 1, 0, 0), Now),
            "-rwxrwxrwx   1 user     group    5000000000 Dec  1 00:00 big");
  EXPECT_EQ(VirtualDirLongName("data", Now), "dr-xr-xr-x   1 user     group           0 Dec 18 12:00 data");
}

TEST(SFTPFileInfo, AttributeBitsAndDescriptions) {
  // A mode without write bits gives 0x1 and a name with a leading dot gives 0x4, but ".." is
  // exempt from the latter.
  EXPECT_EQ(PosixAttribBits("a", 0644), 0u);
  EXPECT_EQ(PosixAttribBits("a", 0444), 0x1u);
  EXPECT_EQ(PosixAttribBits(".profile", 0600), 0x4u);
  EXPECT_EQ(PosixAttribBits("..", 0755), 0u);

  struct stat Status {};
  Status.st_mode = S_IFDIR | 0755;
  Status.st_size = 4096;
  Status.st_mtim.tv_sec = 1000;
  sftp::TSftpFileInfo Info;
  StatToFileInfo("d", Status, Info);
  EXPECT_TRUE(Info.Attributes().Directory());
  EXPECT_EQ(Info.Attributes().Size(), 0);
  EXPECT_EQ(Info.Attributes().MTimeInt64(), 1000);
  EXPECT_EQ(Info.Attributes().Owner(), "user");

  Status.st_mode = S_IFREG | 0644;
  // Info still holds the folder's values, so the directory flag and the zero size must both be
  // overwritten. The mode 0644 comes out as 0666.
  StatToFileInfo("f", Status, Info);
  EXPECT_FALSE(Info.Attributes().Directory());
  EXPECT_EQ(Info.Attributes().Size(), 4096);
  EXPECT_EQ(Info.Attributes().Permissions() & 0777, 0666u);

  RootFolderInfo("/", Info);
  EXPECT_EQ(Info.Name(), "/");
  EXPECT_TRUE(Info.Attributes().Directory());
  EXPECT_EQ(Info.Attributes().MTimeInt64(), 0);
  VirtualFolderInfo("data", Info);
  EXPECT_EQ(Info.Attributes().Owner(), "nobody");
  EXPECT_EQ(Info.Attributes().Group(), "nogroup");
}

}  // namespace
}  // namespace corvane::server::test
