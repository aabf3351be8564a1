// File times and sizes for scripts; a name with wildcards stands for its first match.
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "scripting/FileSearch.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

enum class TFileTime { Creation, LastAccess, LastModified };

// Looks up the first match of Name and follows links; no match and a failed statx both give
// nullopt. The birth time is requested separately because the basic set lacks it, and stx_mask
// tells whether it was delivered.
std::optional<struct statx> StatxOf(const std::string& Name) {
  const std::optional<std::string> Found = FirstMatch(Name);
  struct statx Info;
  if (!Found || ::statx(AT_FDCWD, Found->c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &Info) != 0) return std::nullopt;
  return Info;
}

// Joins whole seconds and nanoseconds into one time point. The cast is needed where the system
// clock ticks more coarsely than a nanosecond.
platform::TDateTime DateTimeOf(const struct statx_timestamp& Stamp) {
  using namespace std::chrono;
  return platform::ToDateTime(system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(Stamp.tv_sec) + nanoseconds(Stamp.tv_nsec))));
}

platform::TDateTime FileTime(const std::string& Name, TFileTime Which) {
  const std::optional<struct statx> Info = StatxOf(Name);
  // A file that cannot be looked up gives -1, which the three functions below pass on to the
  // script.
  if (!Info) return -1.0;
  switch (Which) {
    case TFileTime::Creation:
      // File systems that keep no birth time: the last write is the oldest time known.
      return DateTimeOf((Info->stx_mask & STATX_BTIME) != 0 ? Info->stx_btime : Info->stx_mtime);
    case TFileTime::LastAccess: return DateTimeOf(Info->stx_atime);
    // Leaves the switch for the shared return of the last write time.
    case TFileTime::LastModified: break;
  }
  return DateTimeOf(Info->stx_mtime);
}

}  // namespace

platform::TDateTime FileCreationDT(const std::string& Filename) { return FileTime(Filename, TFileTime::Creation); }
platform::TDateTime FileLastAccessDT(const std::string& Filename) { return FileTime(Filename, TFileTime::LastAccess); }
platform::TDateTime FileLastModifiedDT(const std::string& Filename) { return FileTime(Filename, TFileTime::LastModified); }

// Gives -1 when the file cannot be looked up and 0 for a folder, whatever size the file system
// records for it.
int64_t FileSize(const std::string& FileName) {
  const std::optional<struct statx> Info = StatxOf(FileName);
  if (!Info) return -1;
  return S_ISDIR(Info->stx_mode) ? 0 : static_cast<int64_t>(Info->stx_size);
}

}  // namespace corvane::scripting
