/*
 * Turns a moment and two pieces of text into one stamped line and appends it to the file of that
 * day. A write formats the stamp and file name, takes the lock, picks a usable folder, then opens,
 * appends and closes. The lock covers the folder state and the two reused buffers, so threads may
 * share one object. Failures end silently with the line dropped.
 */
#include "platform/TextLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace corvane::platform {

namespace {

// The fallback folder is shared by every user of the machine: use it only when it is our own
// folder, not a link, and closed to others.
bool IsPrivateFolder(std::string Folder) {
  while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();  // a trailing "/" would follow a link
  struct stat Info {};
  // The mask 022 is write permission for group and others: mode 0755 passes, 0775 does not.
  return ::lstat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() &&
         (Info.st_mode & 022) == 0;
}

// One write per line with O_APPEND: lines of concurrent writers never interleave.
bool WriteAll(int File, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t Written = ::write(File, Data.data(), Data.size());
    if (Written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<size_t>(Written));
  }
  return true;
}

void AppendToFile(const std::string& Path, std::string_view Data) {
  // O_NOFOLLOW makes the open fail when the file name itself is a link, and 0600 keeps a new file
  // to its owner.
  const int File = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (File < 0) return;
  WriteAll(File, Data);
  ::close(File);
}

}  // namespace

TTextLog::TTextLog(std::string FileNamePrefix, std::string Folder)
    : FFileNamePrefix(std::move(FileNamePrefix)), FFolder(std::move(Folder)) {}

void TTextLog::SetFolder(std::string Folder) {
  std::lock_guard Lock(FLock);
  FFolder = std::move(Folder);
  FUseFallback = false;
}

void TTextLog::Write(TDateTime When, std::string_view Head, std::string_view Text) {
  int Year, Month, DayOfMonth, Hour, Minute, Second, Millisecond;
  DecodeDateTime(When, Year, Month, DayOfMonth, Hour, Minute, Second, Millisecond);
  char Stamp[40];
  const int StampSize = std::snprintf(Stamp, sizeof(Stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d; ", Year, Month,
                                      DayOfMonth, Hour, Minute, Second, Millisecond);
  char Name[32];
  std::snprintf(Name, sizeof(Name), ".%04d_%02d_%02d.log", Year, Month, DayOfMonth);

  std::lock_guard Lock(FLock);
  const std::string Folder = ReadyFolder();
  if (Folder.empty()) return;
  FLine.assign(Stamp, StampSize > 0 ? static_cast<size_t>(StampSize) : 0);
  FLine.append(Head);
  FLine.append(Text);
  FLine.append("\r\n");
  FPath.assign(Folder).append(FFileNamePrefix).append(Name);
  AppendToFile(FPath, FLine);
}

std::string TTextLog::ReadyFolder() {
  if (!FUseFallback) {
    // EEXIST covers another process making the folder between the two calls.
    if (::access(FFolder.c_str(), F_OK) == 0 || ::mkdir(FFolder.c_str(), 0700) == 0 || errno == EEXIST) return FFolder;
    // Stays set until SetFolder, so later lines do not try the chosen folder again.
    FUseFallback = true;
  }
  if (FFallbackFolder.empty()) {
    std::error_code Error;
    const std::filesystem::path Temp = std::filesystem::temp_directory_path(Error);
    if (!Error) FFallbackFolder = (Temp / "LOG").string() + "/";
  }
  if (FFallbackFolder.empty()) return {};
  ::mkdir(FFallbackFolder.c_str(), 0700);
  // Checked for every line, since mkdir's result is ignored and the folder may have been there
  // already with another owner.
  return IsPrivateFolder(FFallbackFolder) ? FFallbackFolder : std::string();
}

}  // namespace corvane::platform
