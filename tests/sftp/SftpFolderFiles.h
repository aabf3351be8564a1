// A small file handler over a real folder for the interop tests: it answers an SFTP engine's
// events with POSIX calls under a root folder that the client sees as "/" (".." never climbs
// above it). Open files and listings are owned here; their address is the handle's Data.
// One instance may serve several engines at once: its own state is guarded.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sftp/SftpServer.h"

namespace corvane::sftp::test {

// Paths reach the disk through Local, open objects are found again through the Data pointer the
// engine hands back, and failures are answered through Fail. The handlers write Code only when a
// call fails or a read or listing is at its end; on success it stays as the engine passed it. The
// object must outlive the engines it is attached to, since most handlers hold its address.
class TFolderFileSystem {
public:
  explicit TFolderFileSystem(std::filesystem::path Root) : FRoot(std::move(Root)) {}

  // The largest WRITE any client sent.
  std::atomic<int32_t> LargestWrite = 0;

  // Open files and listings not yet released through a close event.
  size_t OpenObjects() const {
    // Counts both maps under one lock, so the sum is of a single moment. The interop tests expect
    // 0 once the workers have ended.
    std::lock_guard Lock(FMutex);
    return FOpenFiles.size() + FListings.size();
  }

  // The client's path as an absolute path without ".", ".." or repeated slashes.
  static std::string Normalize(const std::string& Path) {
    // Works on the text alone, without asking the file system. "/a/../b//c" splits into "", "a",
    // "..", "b", "", "c" and gives "/b/c"; "", "/" and "/.." all give "/".
    std::vector<std::string> Parts;
    // The bound is <= so that an empty path still takes one round; after the last part, Start
    // becomes size + 1 and ends the loop.
    for (size_t Start = 0; Start <= Path.size();) {
      size_t End = Path.find('/', Start);
      if (End == std::string::npos) End = Path.size();
      const std::string Part = Path.substr(Start, End - Start);
      if (Part == "..") {
        if (!Parts.empty()) Parts.pop_back();
      } else if (!Part.empty() && Part != ".") {
        Parts.push_back(Part);
      }
      Start = End + 1;
    }
    std::string Result;
    for (const auto& Part : Parts) Result += "/" + Part;
    return Result.empty() ? "/" : Result;
  }

  // Replaces the events listed here on Server, so call it before the engine starts working. A
  // caller that wants to wrap a handler must do so after Attach.
  void Attach(TSFTPServer& Server) {
    Server.OnOpenFile = [this](TSFTPServer&, const std::string& Path, TSftpFileOpenModes Modes, TSftpFileOpenAccess,
                               uint32_t, TSftpFileAttributes&, void*& Data, int32_t& Code, std::string& Comment) {
      // Read is the default: only fmWrite leads to a writable descriptor, and fmRead beside it
      // makes that O_RDWR.
      int Flags = Modes.Contains(fmWrite) ? (Modes.Contains(fmRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
      if (Modes.Contains(fmCreate) || Modes.Contains(fmOpenOrCreate)) Flags |= O_CREAT;
      // O_EXCL has a defined meaning only together with O_CREAT, hence the test for fmCreate too.
      if (Modes.Contains(fmCreate) && Modes.Contains(fmExcl)) Flags |= O_EXCL;
      if (Modes.Contains(fmTruncate)) Flags |= O_TRUNC;
      if (Modes.Contains(fmAppend)) Flags |= O_APPEND;
      // O_CLOEXEC keeps served files from being inherited by the client programs a test starts.
      // The mode 0644 matters only for a new file and is cut by the umask.
      const int Descriptor = ::open(Local(Path).c_str(), Flags | O_CLOEXEC, 0644);
      if (Descriptor < 0) return Fail(Code, Comment);
      auto File = std::make_unique<TOpenFile>(Descriptor);
      // Taken before the move below: moving the unique_ptr leaves the object where it is, so the
      // address stays valid as both handle and map key.
      Data = File.get();
      std::lock_guard Lock(FMutex);
      FOpenFiles[Data] = std::move(File);
    };
    Server.OnCloseHandle = [this](TSFTPServer&, void* Data, int32_t&, std::string&) {
      std::lock_guard Lock(FMutex);
      // Erasing destroys the TOpenFile, which closes the descriptor; Data must not be used
      // afterwards.
      FOpenFiles.erase(Data);
    };
    Server.OnReadFile = [](TSFTPServer&, void* Data, int64_t Offset, void* Buffer, int32_t Count, int32_t& Read,
                           int32_t& Code, std::string& Comment) {
      // pread takes the offset with the call, so there is no file position to keep between
      // requests. Fewer bytes than Count is a normal answer, and 0 bytes means the end of the
      // file.
      const ssize_t Got = ::pread(Descriptor(Data), Buffer, static_cast<size_t>(Count), Offset);
      if (Got < 0) return Fail(Code, Comment);
      if (Got == 0) return Fail(Code, Comment, SSH_FX_EOF, "End of file");
      Read = static_cast<int32_t>(Got);
    };
    Server.OnWriteFile = [this](TSFTPServer&, void* Data, int64_t Offset, const void* Buffer, int32_t Count, int32_t& Code,
                                std::string& Comment) {
      if (Count > LargestWrite) LargestWrite = Count;
      const auto* Bytes = static_cast<const uint8_t*>(Buffer);
      // pwrite may take only part of the block. If 40000 of 60000 bytes go out, the next round
      // writes the remaining 20000 at Offset + 40000.
      for (int32_t Done = 0; Done < Count;) {
        const ssize_t Put = ::pwrite(Descriptor(Data), Bytes + Done, static_cast<size_t>(Count - Done), Offset + Done);
        if (Put <= 0) return Fail(Code, Comment);
        Done += static_cast<int32_t>(Put);
      }
    };
    Server.OnFindFirst = [this](TSFTPServer&, const std::string& Path, void*& Data, TSftpFileInfo& Info, int32_t& Code,
                                std::string& Comment) {
      auto Listing = std::make_unique<TListing>(Local(Path));
      if (Listing->Directory == nullptr) return Fail(Code, Comment);
      Data = Listing.get();
      {
        // The lock covers only the map; reading the first entry happens after it is released. The
        // listing is owned by the map before NextEntry runs, whatever that answers.
        std::lock_guard Lock(FMutex);
        FListings[Data] = std::move(Listing);
      }
      NextEntry(Data, Info, Code, Comment);
    };
    Server.OnFindNext = [](TSFTPServer&, void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
      NextEntry(Data, Info, Code, Comment);
    };
    Server.OnFindClose = [this](TSFTPServer&, void* Data, int32_t&, std::string&) {
      std::lock_guard Lock(FMutex);
      FListings.erase(Data);
    };
    Server.OnCreateDirectory = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes*, int32_t& Code,
                                      std::string& Comment) {
      if (::mkdir(Local(Path).c_str(), 0755) != 0) Fail(Code, Comment);
    };
    // REMOVE and RMDIR alike.
    Server.OnRemove = [this](TSFTPServer&, const std::string& Path, int32_t& Code, std::string& Comment) {
      const std::string Name = Local(Path);
      struct stat Status {};
      // lstat, so that a link to a folder counts as a link and is unlinked itself, leaving the
      // folder alone.
      if (::lstat(Name.c_str(), &Status) != 0) return Fail(Code, Comment);
      if ((S_ISDIR(Status.st_mode) ? ::rmdir(Name.c_str()) : ::unlink(Name.c_str())) != 0) Fail(Code, Comment);
    };
    Server.OnRenameFile = [this](TSFTPServer&, const std::string& OldPath, const std::string& NewPath, TSftpRenameFlags Flags,
                                 int32_t& Code, std::string& Comment) {
      const std::string To = Local(NewPath);
      struct stat Status {};
      // rename() silently replaces an existing file, so without rfOverwrite the target is looked
      // up first. With lstat even a link that points nowhere counts as existing.
      if (!Flags.Contains(rfOverwrite) && ::lstat(To.c_str(), &Status) == 0)
        return Fail(Code, Comment, SSH_FX_FILE_ALREADY_EXISTS, "Already exists");
      if (::rename(Local(OldPath).c_str(), To.c_str()) != 0) Fail(Code, Comment);
    };
    Server.OnRequestAbsolutePath = [](TSFTPServer&, const std::string& Path, std::string& AbsolutePath, TSftpRealpathControl,
                                      const std::vector<std::string>* ComposePath, int32_t&, std::string&) {
      AbsolutePath = Normalize(Path);
      // Elements are applied one after another: "/a/b" with "..", "c" becomes "/a" and then
      // "/a/c". Nothing is looked up on disk, so the result need not exist.
      if (ComposePath != nullptr)
        for (const auto& Element : *ComposePath) AbsolutePath = Normalize(AbsolutePath + "/" + Element);
    };
    Server.OnRequestAttributes = [this](TSFTPServer&, const std::string& Path, bool FollowSymLinks,
                                        TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment) {
      struct stat Status {};
      const std::string Name = Local(Path);
      if ((FollowSymLinks ? ::stat(Name.c_str(), &Status) : ::lstat(Name.c_str(), &Status)) != 0) return Fail(Code, Comment);
      Describe(Status, Attributes);
    };
    Server.OnRequestAttributes2 = [](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code,
                                     std::string& Comment) {
      struct stat Status {};
      if (::fstat(Descriptor(Data), &Status) != 0) return Fail(Code, Comment);
      Describe(Status, Attributes);
    };
    Server.OnSetAttributes = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes& Attributes, int32_t& Code,
                                    std::string& Comment) {
      const std::string Name = Local(Path);
      // Size goes first: truncating by path needs write permission, which the new mode may take
      // away. If it fails, the permissions stay unchanged.
      if (Attributes.IsAttributeIncluded(saSize) && ::truncate(Name.c_str(), Attributes.Size()) != 0) return Fail(Code, Comment);
      // The mask drops the file type bits that Describe sends along with the mode: 0100644 becomes
      // 0644.
      if (Attributes.IsAttributeIncluded(saPermissions) && ::chmod(Name.c_str(), Attributes.Permissions() & 07777) != 0)
        Fail(Code, Comment);
    };
    Server.OnSetAttributes2 = [](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment) {
      if (Attributes.IsAttributeIncluded(saSize) && ::ftruncate(Descriptor(Data), Attributes.Size()) != 0)
        return Fail(Code, Comment);
      if (Attributes.IsAttributeIncluded(saPermissions) && ::fchmod(Descriptor(Data), Attributes.Permissions() & 07777) != 0)
        Fail(Code, Comment);
    };
  }

private:
  // Owns one descriptor. Copying is deleted because two owners would close the same number twice.
  struct TOpenFile {
    explicit TOpenFile(int Value) : Descriptor(Value) {}
    ~TOpenFile() { ::close(Descriptor); }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    int Descriptor;
  };
  // Owns an open directory stream. Directory is null if opendir failed; OnFindFirst then reports
  // the error and never stores the listing.
  struct TListing {
    explicit TListing(const std::string& Folder) : Path(Folder), Directory(::opendir(Folder.c_str())) {}
    ~TListing() {
      if (Directory != nullptr) ::closedir(Directory);
    }
    TListing(const TListing&) = delete;
    TListing& operator=(const TListing&) = delete;
    // Kept because readdir gives bare names, while lstat in NextEntry needs the full path.
    std::string Path;
    DIR* Directory;
  };

  // The leading slash must go: appending an absolute path with operator/ would discard FRoot.
  // "/d/big" becomes "d/big" under the root.
  std::string Local(const std::string& Path) const { return (FRoot / Normalize(Path).substr(1)).string(); }

  // Data must come from OnOpenFile and still be open; the cast cannot tell a listing from a file.
  static int Descriptor(void* Data) { return static_cast<TOpenFile*>(Data)->Descriptor; }

  static void Fail(int32_t& Code, std::string& Comment, int32_t Value, const char* Text) {
    Code = Value;
    Comment = Text;
  }
  // The status of the last failed call.
  static void Fail(int32_t& Code, std::string& Comment) {
    // Saved at once, since later library calls may change errno. For the same reason, call this
    // directly after the call that failed.
    const int Error = errno;
    switch (Error) {
      case ENOENT: Code = SSH_FX_NO_SUCH_FILE; break;
      case EEXIST: Code = SSH_FX_FILE_ALREADY_EXISTS; break;
      case EACCES: Code = SSH_FX_PERMISSION_DENIED; break;
      default: Code = SSH_FX_FAILURE;
    }
    Comment = std::strerror(Error);
  }

  static void Describe(const struct stat& Status, TSftpFileAttributes& Attributes) {
    // This set tells which values are valid, so it has to match the setters below.
    Attributes.SetIncludedAttributes({saSize, saPermissions, saUID, saGID, saATime, saMTime});
    Attributes.SetSize(Status.st_size);
    // The whole st_mode, type bits included, so a client can tell folders from files by it.
    Attributes.SetPermissions(Status.st_mode);
    Attributes.SetFileType(S_ISDIR(Status.st_mode) ? ftDirectory : S_ISREG(Status.st_mode) ? ftFile : ftSpecial);
    Attributes.SetUID(Status.st_uid);
    Attributes.SetGID(Status.st_gid);
    Attributes.SetATimeInt64(Status.st_atime);
    Attributes.SetMTimeInt64(Status.st_mtime);
  }

  // Shared by OnFindFirst and OnFindNext; the position lives in the directory stream, so each call
  // continues after the previous entry. "." and ".." are passed on like other names.
  static void NextEntry(void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
    auto& Listing = *static_cast<TListing*>(Data);
    while (const dirent* Entry = ::readdir(Listing.Directory)) {
      struct stat Status {};
      // An entry may vanish between readdir and lstat; it is skipped instead of ending the
      // listing.
      if (::lstat((Listing.Path + "/" + Entry->d_name).c_str(), &Status) != 0) continue;
      Info.SetName(Entry->d_name);
      // Only the type letter, the size and the name are real, the rest is fixed text. The interop
      // test searches the client's listing for the size with a space on either side.
      Info.SetLongName(std::string(S_ISDIR(Status.st_mode) ? "drwxr-xr-x" : "-rw-r--r--") + " 1 user group " +
                       std::to_string(Status.st_size) + " Jan  1 00:00 " + Entry->d_name);
      Describe(Status, Info.Attributes());
      return;
    }
    Fail(Code, Comment, SSH_FX_EOF, "No more files");
  }

  std::filesystem::path FRoot;
  // Guards the two maps, not the objects in them; mutable so that the const OpenObjects can lock
  // it.
  mutable std::mutex FMutex;
  std::map<void*, std::unique_ptr<TOpenFile>> FOpenFiles;
  std::map<void*, std::unique_ptr<TListing>> FListings;
};

}  // namespace corvane::sftp::test
