// File tests, folders, renaming, copying and deleting for scripts.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/Exceptions.h"
#include "scripting/FileSearch.h"
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

namespace fs = std::filesystem;

// stat follows links, so the tests built on this describe a link's target, and a link to nothing
// counts as missing.
bool StatOf(const std::string& Name, struct stat& Info) { return !Name.empty() && ::stat(Name.c_str(), &Info) == 0; }

// A file on another file system: copied (never over an existing one), then the original removed.
bool MoveAcrossFileSystems(const std::string& OldName, const std::string& NewName) {
  struct stat Info;
  // lstat looks at the name itself, so links and folders are not moved this way.
  if (::lstat(OldName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
  if (!FileCopy(OldName, NewName)) return false;
  // If the original cannot be removed, the copy is deleted again, so that a failed move does not
  // leave two files.
  if (::unlink(OldName.c_str()) == 0) return true;
  ::unlink(NewName.c_str());
  return false;
}

}  // namespace

// Whatever is not a folder counts, devices and pipes included.
bool FileExists(const std::string& FileName) {
  struct stat Info;
  return StatOf(FileName, Info) && !S_ISDIR(Info.st_mode);
}

bool DirectoryExists(const std::string& FileName) {
  struct stat Info;
  return StatOf(FileName, Info) && S_ISDIR(Info.st_mode);
}

bool ForceDirectories(const std::string& Path) {
  if (Path.empty()) throw platform::EBaseError("Unable to create directory");
  std::error_code Failure;
  // The call also returns false for a folder that already exists, so its result is ignored and the
  // check below decides. Passing Failure keeps it from throwing on file system errors.
  fs::create_directories(Path, Failure);
  return DirectoryExists(Path);
}

// Renames without replacing an existing NewName. The flag makes the kernel check and rename in one
// step; the other ways are tried only for the errors that call for them.
bool FileRename(const std::string& OldName, const std::string& NewName) {
  if (OldName.empty() || NewName.empty()) return false;
  if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL) {
    // A file system without the no-replace flag: look first, then rename.
    struct stat Info;
    if (::lstat(NewName.c_str(), &Info) == 0) return false;
    if (::rename(OldName.c_str(), NewName.c_str()) == 0) return true;
  }
  // errno comes from whichever rename failed last, so the copy is reached from both routes, and
  // only when the names lie on different file systems.
  return errno == EXDEV && MoveAcrossFileSystems(OldName, NewName);
}

bool FileCopy(const std::string& Src, const std::string& Dst) {
  if (Src.empty() || Dst.empty()) return false;
  std::error_code Failure;
  // With no options set, an existing Dst is an error and stays as it is.
  return fs::copy_file(Src, Dst, fs::copy_options::none, Failure) && !Failure;
}

// A plain name deletes one file and reports whether that worked. A pattern deletes each match that
// is not a folder, write-protected files included.
bool FileDelete(const std::string& FileName) {
  if (!HasWildcards(FileName)) {
    struct stat Info;
    // lstat judges a link itself, so a link to a folder can be deleted and the folder stays.
    if (FileName.empty() || ::lstat(FileName.c_str(), &Info) != 0 || S_ISDIR(Info.st_mode)) return false;
    // A file that nobody may write is write-protected: only a pattern deletes it.
    if (S_ISREG(Info.st_mode) && (Info.st_mode & 0222) == 0) return false;
    return ::unlink(FileName.c_str()) == 0;
  }
  for (const TFoundEntry& Entry : FindMatches(FileName)) {
    if (Entry.IsFolder) continue;
    struct stat Info;
    // A file its owner may not write first gains that permission: mode 0444 becomes 0644. The mask
    // 07777 strips the file type, which chmod does not take.
    if (::lstat(Entry.Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && (Info.st_mode & 0200) == 0) {
      ::chmod(Entry.Path.c_str(), (Info.st_mode & 07777) | 0200);
    }
    ::unlink(Entry.Path.c_str());
  }
  // True even when nothing matched or a file could not be deleted.
  return true;
}

}  // namespace corvane::scripting
