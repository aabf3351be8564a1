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
  return ::lstat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() &&
         (Info.st_mode & 022) == 0;
}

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
  const int File = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (File < 0) return;
  WriteAll(File, Data);
  ::close(File);
}

}  // namespace

TTextLog::TTextLog(std::string FileNamePrefix, std::string Folder, size_t BufferLimit)
    : FFileNamePrefix(std::move(FileNamePrefix)), FBufferLimit(BufferLimit), FFolder(std::move(Folder)) {}

TTextLog::~TTextLog() { Flush(); }

void TTextLog::SetFolder(std::string Folder) {
  std::lock_guard Lock(FLock);
  FlushLocked();
  FFolder = std::move(Folder);
  FUseFallback = false;
}

void TTextLog::Write(TDateTime When, std::string_view Head, std::string_view Text) {
  int Year, Month, DayOfMonth, Hour, Minute, Second, Millisecond;
  DecodeDateTime(When, Year, Month, DayOfMonth, Hour, Minute, Second, Millisecond);
  char Stamp[40];
  const int StampSize = std::snprintf(Stamp, sizeof(Stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d; ", Year, Month,
                                      DayOfMonth, Hour, Minute, Second, Millisecond);
  const int32_t Day = Year * 10000 + Month * 100 + DayOfMonth;

  std::lock_guard Lock(FLock);
  TFileBuffer* Buffer = nullptr;
  for (TFileBuffer& Candidate : FBuffers) {
    if (Candidate.Day == Day) Buffer = &Candidate;
  }
  if (Buffer == nullptr) Buffer = &FBuffers.emplace_back(TFileBuffer{Day, {}});
  const size_t Before = Buffer->Lines.size();
  Buffer->Lines.append(Stamp, StampSize > 0 ? static_cast<size_t>(StampSize) : 0);
  Buffer->Lines.append(Head);
  Buffer->Lines.append(Text);
  Buffer->Lines.append("\r\n");
  FBuffered += Buffer->Lines.size() - Before;
  if (FBuffered > FBufferLimit) FlushLocked();
}

void TTextLog::Flush() {
  std::lock_guard Lock(FLock);
  FlushLocked();
}

void TTextLog::FlushLocked() {
  if (FBuffered == 0) return;
  const std::string Folder = ReadyFolder();
  for (TFileBuffer& Buffer : FBuffers) {
    if (Buffer.Lines.empty() || Folder.empty()) continue;
    char Name[32];
    std::snprintf(Name, sizeof(Name), ".%04d_%02d_%02d.log", Buffer.Day / 10000, Buffer.Day / 100 % 100,
                  Buffer.Day % 100);
    AppendToFile(Folder + FFileNamePrefix + Name, Buffer.Lines);
  }
  // Keep the newest day's buffer (and its memory) for the lines to come.
  if (FBuffers.size() > 1) FBuffers.erase(FBuffers.begin(), FBuffers.end() - 1);
  FBuffers.back().Lines.clear();
  FBuffered = 0;
}

std::string TTextLog::ReadyFolder() {
  if (!FUseFallback) {
    if (::mkdir(FFolder.c_str(), 0700) == 0 || errno == EEXIST) return FFolder;
    FUseFallback = true;
  }
  if (FFallbackFolder.empty()) {
    std::error_code Error;
    const std::filesystem::path Temp = std::filesystem::temp_directory_path(Error);
    if (!Error) FFallbackFolder = (Temp / "LOG").string() + "/";
  }
  if (FFallbackFolder.empty()) return {};
  ::mkdir(FFallbackFolder.c_str(), 0700);
  return IsPrivateFolder(FFallbackFolder) ? FFallbackFolder : std::string();
}

}  // namespace corvane::platform
