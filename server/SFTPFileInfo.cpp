// File infos and long names.
#include "server/SFTPFileInfo.h"

#include <array>

#include "platform/Exceptions.h"

namespace corvane::server {

namespace {

// A fixed table keeps the month names English whatever locale the process runs in.
constexpr std::array<const char*, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Attribute bits of the SFTP drafts.
constexpr uint32_t AttribReadOnly = 0x1;
constexpr uint32_t AttribHidden = 0x4;

// localtime_r fills a buffer of the caller, so sessions that list folders at the same time do not
// overwrite each other's result.
std::tm LocalTime(std::time_t Time) {
  std::tm Result{};
  localtime_r(&Time, &Result);
  return Result;
}

// Writes the date column in the style of "ls -l": "Mar  5 09:07 " for a recent date and "Mar  5
// 2021 " for an older one. Both forms have the same width, so the names after them line up.
std::string DatePart(std::time_t Time, std::time_t Now) {
  const std::tm Date = LocalTime(Time);
  std::string Text = MonthNames[static_cast<size_t>(Date.tm_mon) % MonthNames.size()];
  Text += platform::FormatText(" %2d ", Date.tm_mday);
  if (IsWithinSixMonths(Date, LocalTime(Now))) {
    Text += platform::FormatText("%2s:%2s ", ZeroPad2(Date.tm_hour).c_str(), ZeroPad2(Date.tm_min).c_str());
  } else {
    Text += platform::FormatText(" %d ", Date.tm_year + 1900);
  }
  return Text;
}

// The attribute set that every file info of the server names.
constexpr sftp::TSftpAttributes DescribedAttributes = [] {
  sftp::TSftpAttributes Set;
  for (sftp::TSftpAttribute A : {sftp::saSize, sftp::saOwner, sftp::saGroup, sftp::saUID, sftp::saGID, sftp::saPermissions,
                                 sftp::saATime, sftp::saMTime, sftp::saCTime, sftp::saAttribBits, sftp::saUName})
    Set.Include(A);
  return Set;
}();

// Name, long name and the fields shared by every folder that is not a real entry.
void FolderInfo(const std::string& Name, std::string LongName, uint32_t Permissions, std::time_t Times, const char* Owner,
                const char* Group, uint32_t AttribBits, sftp::TSftpFileInfo& Info) {
  // Clears first, because the caller may pass an Info that still holds the previous entry.
  Info.Clear();
  Info.SetName(Name);
  Info.SetLongName(std::move(LongName));
  sftp::TSftpFileAttributes& A = Info.Attributes();
  A.SetPermissions(Permissions);
  A.SetDirectory(true);
  A.SetATimeInt64(Times);
  A.SetMTimeInt64(Times);
  A.SetCTimeInt64(Times);
  A.SetAttribBits(AttribBits);
  A.SetOwner(Owner);
  A.SetGroup(Group);
  A.SetUntranslatedName(Name);
  A.SetIncludedAttributes(DescribedAttributes);
}

}  // namespace

std::string ZeroPad2(int Number) { return platform::FormatText("%02d", Number); }

// Finds the calendar day six months back and compares year, month and day in turn. On 15 March
// 2024 the limit is September 2023, so 15 September 2023 is still within and 14 September is not.
// On 20 August the limit month is February of the same year. Dates in the future count as within.
bool IsWithinSixMonths(const std::tm& Date, const std::tm& Today) {
  const int Month = Today.tm_mon + 1;
  const int LimitYear = Month > 6 ? Today.tm_year : Today.tm_year - 1;
  const int LimitMonth = Month > 6 ? Month - 6 : Month + 6;
  const int DateMonth = Date.tm_mon + 1;
  if (Date.tm_year != LimitYear) return Date.tm_year > LimitYear;
  if (DateMonth != LimitMonth) return DateMonth > LimitMonth;
  return Date.tm_mday >= Today.tm_mday;
}

// The rights, link count, owner and group are fixed text and do not come from the file. The size
// is padded to eight places; a longer number widens the column and is not cut.
std::string FileLongName(const std::string& Name, bool Directory, int64_t Size, std::time_t LastWrite, std::time_t Now) {
  std::string Text = Directory ? "drwxrwxrwx   1 user     group    " : "-rwxrwxrwx   1 user     group    ";
  Text += platform::FormatText("%8lld ", static_cast<long long>(Size));
  Text += DatePart(LastWrite, Now);
  Text += Name;
  return Text;
}

std::string VirtualDirLongName(const std::string& Name, std::time_t Now) {
  // Passing Now as both dates always selects the form with the clock time.
  return "dr-xr-xr-x   1 user     group    " + platform::FormatText("%8d ", 0) + DatePart(Now, Now) + Name;
}

// Read-only follows the owner's write bit alone. ".profile" with mode 0444 gets both bits, 0x5,
// while "." and ".." never count as hidden.
uint32_t PosixAttribBits(const std::string& Name, mode_t Mode) {
  uint32_t Bits = 0;
  if ((Mode & S_IWUSR) == 0) Bits |= AttribReadOnly;
  if (!Name.empty() && Name.front() == '.' && Name != "." && Name != "..") Bits |= AttribHidden;
  return Bits;
}

// Reports fixed permissions and owner names; the real mode shows only in the folder flag and the
// attribute bits. Size and modification time go into both the long name and the attributes, so the
// two agree.
void StatToFileInfo(const std::string& Name, const struct stat& Status, sftp::TSftpFileInfo& Info) {
  const bool Directory = S_ISDIR(Status.st_mode);
  // The condition covers all three tests, so folders and both dot names report size 0.
  const int64_t Size = Directory || Name == "." || Name == ".." ? 0 : static_cast<int64_t>(Status.st_size);
  Info.Clear();
  Info.SetName(Name);
  Info.SetLongName(FileLongName(Name, Directory, Size, Status.st_mtim.tv_sec, std::time(nullptr)));
  sftp::TSftpFileAttributes& A = Info.Attributes();
  A.SetSize(Size);
  A.SetPermissions(Directory ? 0444 : 0666);
  A.SetDirectory(Directory);
  A.SetMTimeInt64(Status.st_mtim.tv_sec);
  A.SetCTimeInt64(Status.st_ctim.tv_sec);
  A.SetATimeInt64(Status.st_atim.tv_sec);
  A.SetAttribBits(PosixAttribBits(Name, Status.st_mode));
  A.SetOwner("user");
  A.SetGroup("group");
  A.SetUntranslatedName(Name);
  A.SetIncludedAttributes(DescribedAttributes);
}

void RootFolderInfo(const std::string& Name, sftp::TSftpFileInfo& Info) {
  // Time 0 lies far in the past, so the long name shows a year and no clock time.
  FolderInfo(Name, FileLongName(Name, true, 0, 0, std::time(nullptr)), 0444, 0, "user", "group", 0, Info);
}

void VirtualFolderInfo(const std::string& Name, sftp::TSftpFileInfo& Info) {
  // Read once, so the long name and the attributes carry the same moment.
  const std::time_t Now = std::time(nullptr);
  FolderInfo(Name, VirtualDirLongName(Name, Now), 0666, Now, "nobody", "nogroup", 0, Info);
}

}  // namespace corvane::server
