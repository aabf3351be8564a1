// The SFTP directory and attribute handlers: listing, making, deleting and renaming folders and
// files, path resolution, and reading and setting attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "core/CVDBObject.h"
#include "server/ConfinedPath.h"
#include "server/SFTPFileInfo.h"
#include "server/SFTPHandleState.h"
#include "server/SFTPSessionHandlers.h"
#include "server/SessionTrace.h"

namespace corvane::server {

using namespace sftp;

namespace {

// Handlers call this only on failure and leave Code as it came in on success. It returns nothing,
// which lets a handler write "return Fail(...)".
void Fail(int32_t& Code, std::string& Comment, int32_t AsCode, std::string AsComment) {
  Code = AsCode;
  Comment = std::move(AsComment);
}

// The mapping of an element inside a mapped folder.
TMappedPath Child(const TMappedPath& Folder, const std::string& Name) {
  // Copies the folder's mapping, rights included, and extends both paths. "b" inside Relative "a"
  // gives "a/b", and inside an empty Relative just "b". The test for "/" keeps RealPath from
  // becoming "//b".
  TMappedPath Result = Folder;
  Result.Relative = Folder.Relative.empty() ? Name : Folder.Relative + "/" + Name;
  Result.RealPath = Folder.RealPath == "/" ? "/" + Name : Folder.RealPath + "/" + Name;
  return Result;
}

// "a/b.txt" gives "b.txt"; a path without a slash comes back whole.
std::string LastElement(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The status of a name in an opened folder without following it (so it names the entry itself),
// S_IFMT bits 0 when there is none.
mode_t EntryType(const TParentAndName& Entry) {
  // Any failure of the call gives 0, not only a missing name, so callers must read 0 as "nothing
  // to work on".
  struct stat Status {};
  return ::fstatat(Entry.Folder.Get(), Entry.Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0 ? Status.st_mode & S_IFMT : 0;
}

// Describes what a mapped path names; false when it names nothing reachable.
bool PathToFileInfo(const TMappedPath& Path, TSftpFileInfo& Info) {
  // The root of an allowed folder gets a made-up description and no disk access; it is named "/"
  // for the home folder and, for example, "/docs" for the virtual folder "docs".
  if (!Path.Valid) return false;
  if (Path.IsRoot()) {
    RootFolderInfo(Path.VirtualDir.empty() ? "/" : "/" + Path.VirtualDir, Info);
    return true;
  }
  struct stat Status {};
  if (!StatBeneath(Path, Status)) return false;
  StatToFileInfo(LastElement(Path.Relative), Status, Info);
  return true;
}

// The access and modification times that Attributes carry (those after 1 January 1970).
bool TimesOf(const TSftpFileAttributes& Attributes, timespec (&Times)[2]) {
  // Both times start as "leave alone", so a request that carries only a modification time of 1000
  // changes that one and keeps the access time. The result is false when neither is to be set, and
  // callers then skip futimens altogether.
  Times[0] = {0, UTIME_OMIT};
  Times[1] = {0, UTIME_OMIT};
  if (Attributes.IsAttributeIncluded(saATime) && Attributes.ATimeInt64() > 0) Times[0] = {Attributes.ATimeInt64(), 0};
  if (Attributes.IsAttributeIncluded(saMTime) && Attributes.MTimeInt64() > 0) Times[1] = {Attributes.MTimeInt64(), 0};
  return Times[0].tv_nsec != UTIME_OMIT || Times[1].tv_nsec != UTIME_OMIT;
}

// Renames without ever replacing an existing target.
bool RenameNoReplace(const TParentAndName& From, const TParentAndName& To) {
  // An existing target makes this fail with an error other than EINVAL, so it ends at the next
  // line. EINVAL also stands for moving a folder into itself; the plain rename below then refuses
  // that too.
  if (::renameat2(From.Folder.Get(), From.Name.c_str(), To.Folder.Get(), To.Name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the flag: look first (a race here can only lose to another rename).
  if (EntryType(To) != 0) return false;
  // Reached only when the target name was not found, since a plain rename would replace an
  // existing file without asking.
  return ::renameat(From.Folder.Get(), From.Name.c_str(), To.Folder.Get(), To.Name.c_str()) == 0;
}

}  // namespace

// Works in the order that the other changing handlers follow too: map and ask for permission under
// the script lock, then touch the disk without it, then report. Mapped is declared outside the
// locked block because the disk step still needs it.
void TSftpSessionHandlers::SftpCreateDir(const std::string& Path, int32_t& Code, std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpCreateDir");
  const std::string Normalized = Normalize(Path);
  TMappedPath Mapped;
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Mapped = Map(Normalized);
    if (!Allowed(Mapped.Rights.canMakeDir(), core::htBeforeMakeDir, "")) {
      LogUser(360, " not allowed to create directory " + Path + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to create directories here. Permission denied.");
    }
  }
  // A real folder of this name would collide with the virtual one in the same listing, so the name
  // is refused even where making folders is allowed.
  if (NamesVirtualFolder(Mapped)) {
    LogUser(360, " tried to create a directory with the same name of an existing virtual dir: " + Path + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED,
                "User is not allowed to create directories with the same name of an existing virtual dir. Permission denied.");
  }
  TParentAndName Entry;
  // The parent is opened first and the name is used relative to that descriptor, so both calls act
  // in the same folder even if a part of the path is renamed between them. The ownership change
  // comes last and only when an owner is configured; it acts on the entry itself and follows no
  // link.
  if (!OpenParentBeneath(Mapped, Entry) || ::mkdirat(Entry.Folder.Get(), Entry.Name.c_str(), CreatedFolderMode) != 0 ||
      (FContext.Owner && ::fchownat(Entry.Folder.Get(), Entry.Name.c_str(), FContext.Owner->User,
                                    FContext.Owner->Group, AT_SYMLINK_NOFOLLOW) != 0)) {
    LogUser(361, " could not create directory " + Path);
    return Fail(Code, Comment, SSH_FX_FAILURE, "Can't create directory");
  }
  LogUser(200, " has created directory " + Path);
}

// Opens a listing and returns its first entry at once. The client's handle is the plain address of
// the listing, which FListings owns until SftpFindClose. On each early return the local pointer
// still owns the listing, so it is destroyed and Data stays unset.
void TSftpSessionHandlers::SftpFindFirst(const std::string& Path, void*& Data, TSftpFileInfo& Info, int32_t& Code,
                                         std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpFindFirst");
  auto Listing = std::make_unique<TListing>();
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Listing->Folder = Map(Normalize(Path));
    if (!Allowed(Listing->Folder.Rights.canListDir(), core::htBeforeListDir, "")) {
      LogUser(362, " not allowed to list contents of directory " + Path + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED,
                  "User is not allowed to list contents of directories here. Permission denied.");
    }
  }
  LogUser(201, " requests list of directory " + Path);
  // O_DIRECTORY makes the open fail for anything but a folder, so a file path ends in the "Invalid
  // directory path" answer below.
  platform::TDescriptor Handle = OpenBeneath(Listing->Folder, O_RDONLY | O_DIRECTORY);
  if (Handle.Valid()) {
    Listing->Dir.reset(::fdopendir(Handle.Get()));
    // A successful fdopendir takes over the descriptor, so Handle must let go of it or it would be
    // closed twice. After a failure Handle still owns it and closes it.
    if (Listing->Dir) static_cast<void>(Handle.Release());
  }
  if (!Listing->Dir) {
    LogUser(363, " tried to follow an inexistent path: " + Listing->Folder.RealPath);
    // Clients of protocol version 2 and below get the general failure code instead of the specific
    // one.
    return Fail(Code, Comment, FSftpVersion > 2 ? SSH_FX_NO_SUCH_FILE : SSH_FX_FAILURE, "Invalid directory path");
  }
  // Only the home folder, the root without a virtual folder, shows the virtual folders among its
  // entries.
  Listing->IsHome = Listing->Folder.IsRoot() && Listing->Folder.VirtualDir.empty();
  if (Listing->IsHome) {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    FContext.DBO.RefreshVF(FContext.Session);
    const core::TSSHFolderCollection& Folders = FContext.Session.VirtualFolders();
    // Names and visibility are copied while the lock is held, so later NextEntry calls need
    // neither the lock nor the session's collection, which may change in the meantime.
    for (int32_t I = 0; I < Folders.Count(); ++I) {
      Listing->VirtualFolders.push_back({Folders.Items(I).VirtualDir(), Folders.Items(I).Visible()});
    }
  }
  if (!NextEntry(*Listing, Info)) return Fail(Code, Comment, SSH_FX_EOF, "No files");
  // The address must be taken before the move, which leaves Listing null.
  Data = Listing.get();
  FListings.push_back(std::move(Listing));
}

// Yields one entry per call and keeps its place in the listing: the position of the directory
// stream first, then VFIdx. Real entries come before virtual folders, and false means that both
// are used up. Once readdir has reached the end, later calls go on with the virtual folders.
bool TSftpSessionHandlers::NextEntry(TListing& Listing, TSftpFileInfo& Info) {
  while (const dirent* Entry = ::readdir(Listing.Dir.get())) {
    const std::string Name = Entry->d_name;
    if (Name == "..") {
      // The home folder shows no parent; an allowed folder's parent is outside and told nothing.
      if (Listing.IsHome) continue;
      // The ".." at the root of a virtual folder gets the made-up root description. Deeper down,
      // the parent is still inside the allowed folder and is described like any other entry.
      if (Listing.Folder.IsRoot()) {
        RootFolderInfo(Name, Info);
        return true;
      }
    }
    struct stat Status {};
    // Looks the name up in the opened folder and not by path, so a renamed folder still lists
    // correctly. An entry deleted since readdir returned it is skipped and does not end the
    // listing.
    if (::fstatat(::dirfd(Listing.Dir.get()), Entry->d_name, &Status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A link is described by what it points to when that lies beneath the allowed folder.
    if (S_ISLNK(Status.st_mode)) {
      struct stat Target {};
      // When the target is missing or lies outside, Status keeps the link's own data and the link
      // is still listed.
      if (StatBeneath(Child(Listing.Folder, Name), Target)) Status = Target;
    }
    StatToFileInfo(Name, Status, Info);
    return true;
  }
  while (Listing.VFIdx < Listing.VirtualFolders.size()) {
    // The index moves on before the visibility test, so a hidden folder is passed once and the
    // next call starts after the entry returned here.
    const TListing::TVirtualEntry& Folder = Listing.VirtualFolders[Listing.VFIdx++];
    if (!Folder.Visible) continue;
    VirtualFolderInfo(Folder.Name, Info);
    return true;
  }
  return false;
}

// An unknown handle and a finished listing get the same answer, the end of the list.
void TSftpSessionHandlers::SftpFindNext(void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
  TListing* Listing = ListingOf(Data);
  if (Listing == nullptr || !NextEntry(*Listing, Info)) Fail(Code, Comment, SSH_FX_EOF, "No more files");
}

void TSftpSessionHandlers::SftpFindClose(void* Data, int32_t&, std::string&) {
  TSessionTrace Trace(FContext.ThreadID, "SftpFindClose");
  // Compares addresses without following Data, so a handle that is not in the list removes
  // nothing.
  FListings.remove_if([Data](const auto& L) { return L.get() == Data; });
}

// Removes a file or an empty folder, whichever the name turns out to be. The lock is held longer
// than in SftpCreateDir because the entry's type must be known first: it decides which right is
// tested and which script event runs.
void TSftpSessionHandlers::SftpRemove(const std::string& Path, int32_t& Code, std::string& Comment) {
  const std::string Normalized = Normalize(Path);
  TSessionTrace Trace(FContext.ThreadID, "SftpRemove " + Normalized);
  LogUser(205, " wishes to delete " + Normalized);
  std::unique_lock Lock(FContext.Session.ScriptLock());
  const TMappedPath Mapped = Map(Normalized);
  if (NamesVirtualFolder(Mapped)) {
    LogUser(371, " tried to delete the virtual directory " + Path + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to delete virtual directories. Permission denied.");
  }
  TParentAndName Entry;
  const bool Reached = OpenParentBeneath(Mapped, Entry);
  const mode_t Type = Reached ? EntryType(Entry) : 0;
  // The root of a mapping counts as a folder even when no entry type could be read, so it is
  // answered by the folder rules and not as an invalid path.
  if (S_ISDIR(Type) || (Mapped.Valid && Mapped.IsRoot())) {
    // Reached is part of the permission, so a folder whose parent could not be opened is not
    // allowed on its rights alone. It is tested again before unlinkat, whatever Allowed answers,
    // because Entry holds no opened folder then.
    if (!Allowed(Mapped.Rights.canDelDir() && Reached, core::htBeforeDelDir, Mapped.RealPath)) {
      LogUser(371, " not allowed to delete directory " + Normalized + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to delete directories here. Permission denied.");
    }
    Lock.unlock();
    // AT_REMOVEDIR removes empty folders only; one with contents stays and the client gets the
    // failure.
    if (!Reached || ::unlinkat(Entry.Folder.Get(), Entry.Name.c_str(), AT_REMOVEDIR) != 0) {
      LogUser(372, " could not delete directory");
      return Fail(Code, Comment, SSH_FX_FAILURE, "Can't remove directory. May be it isn't empty?");
    }
  } else if (Type != 0) {
    // Everything that is not a folder is handled as a file, symbolic links included.
    if (!Allowed(Mapped.Rights.canDelFile(), core::htBeforeDelFile, Mapped.RealPath)) {
      LogUser(371, " not allowed to delete file " + Normalized + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to delete files here. Permission denied.");
    }
    Lock.unlock();
    // Removes the name itself: for a link that is the link and not its target, which matches the
    // type read without following it.
    if (::unlinkat(Entry.Folder.Get(), Entry.Name.c_str(), 0) != 0) {
      LogUser(372, " could not delete file");
      return Fail(Code, Comment, SSH_FX_FAILURE, "Can't remove file");
    }
  } else {
    LogUser(372, " tried to delete an invalid directory or file");
    return Fail(Code, Comment, FSftpVersion > 2 ? SSH_FX_NO_SUCH_PATH : SSH_FX_FAILURE, "Invalid file or directory path");
  }
}

// Moves one entry, with the rights chosen by the type of the source. As in SftpRemove, the lock
// covers mapping, type and permission and is released before the rename itself.
void TSftpSessionHandlers::SftpRename(const std::string& OldPath, const std::string& NewPath, int32_t& Code,
                                      std::string& Comment) {
  const std::string OldNormalized = Normalize(OldPath);
  const std::string NewNormalized = Normalize(NewPath);
  TSessionTrace Trace(FContext.ThreadID, "SftpRename " + OldNormalized + " " + NewNormalized);
  LogUser(206, " is renaming " + OldNormalized + " to " + NewNormalized);
  std::unique_lock Lock(FContext.Session.ScriptLock());
  const TMappedPath From = Map(OldNormalized);
  if (NamesVirtualFolder(From)) {
    LogUser(373, " tried to rename the virtual directory " + OldPath + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to rename virtual directories. Permission denied.");
  }
  const TMappedPath To = Map(NewNormalized);
  TParentAndName Source;
  TParentAndName Target;
  const bool Reached = OpenParentBeneath(From, Source);
  const mode_t Type = Reached ? EntryType(Source) : 0;
  // Both places must allow it: the old one gives the entry away, the new one receives it.
  if (S_ISDIR(Type)) {
    if (!Allowed(From.Rights.canRenDir() && To.Rights.canRenDir(), core::htBeforeRenDir, From.RealPath)) {
      LogUser(373, " not allowed to rename directory " + OldPath + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to rename directories here. Permission denied.");
    }
  } else if (Type != 0) {
    if (!Allowed(From.Rights.canRenFile() && To.Rights.canRenFile(), core::htBeforeRenFile, From.RealPath)) {
      LogUser(373, " not allowed to rename file " + OldPath + " (permission denied)");
      return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to rename files here. Permission denied.");
    }
  }
  Lock.unlock();
  // A source that was not found has passed both permission branches untested, so Type == 0 must
  // stop it here, before its name is used. The target's parent is opened only now, after the
  // rights of both places were tested.
  if (Type == 0 || !OpenParentBeneath(To, Target) || !RenameNoReplace(Source, Target)) {
    LogUser(374, " failed to rename " + OldPath + " to " + NewPath);
    return Fail(Code, Comment, SSH_FX_FAILURE, "Can't rename file or directory");
  }
}

// Answers with the normalized text alone; nothing here tests whether the path exists, so a client
// may also ask about a name that it is going to create.
void TSftpSessionHandlers::ReqAbsolutePath(const std::string& Path, std::string& AbsolutePath, int32_t&, std::string&) {
  AbsolutePath = Normalize(Path);
  LogUser(170, " requested absolute path for " + Path + " -> " + AbsolutePath);
}

void TSftpSessionHandlers::SftpReqAttr(const std::string& Path, TSftpFileAttributes& Attributes, int32_t& Code,
                                       std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpReqAttr");
  LogUser(171, " requested attributes for " + Path);
  TMappedPath Mapped;
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Mapped = Map(Normalize(Path));
  }
  TSftpFileInfo Info;
  // A path outside the mapping, a missing entry and an unreachable one all get the same answer.
  if (!PathToFileInfo(Mapped, Info)) {
    LogUser(376, " no such file or directory: " + Path);
    return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file or directory");
  }
  Info.Attributes().CopyTo(&Attributes);
}

void TSftpSessionHandlers::SftpReqAttr2(void* Data, TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpReqAttr2");
  const TOpenFile* File = FileOf(Data);
  struct stat Status {};
  // Asks the open descriptor and not the path, so the answer still describes the right file after
  // a rename or deletion. The stored path supplies only the name.
  if (File == nullptr || ::fstat(File->Handle.Get(), &Status) != 0) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  TSftpFileInfo Info;
  StatToFileInfo(LastElement(File->RealPath), Status, Info);
  Info.Attributes().CopyTo(&Attributes);
}

// Applies the access and modification times and no other attribute. A request that carries neither
// changes nothing and still succeeds.
void TSftpSessionHandlers::SftpSetAttr(const std::string& Path, const TSftpFileAttributes& Attributes, int32_t& Code,
                                       std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpSetAttr");
  TMappedPath Mapped;
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Mapped = Map(Normalize(Path));
  }
  // The right is tested before the disk is looked at, so a user without it gets the same refusal
  // whether or not the file exists.
  if (!Mapped.Rights.canModFile()) {
    LogUser(365, " not allowed to modify file " + Path + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to modify files here. Permission denied.");
  }
  struct stat Status {};
  if (!StatBeneath(Mapped, Status) || !S_ISREG(Status.st_mode)) {
    LogUser(376, " no such file or directory: " + Path);
    return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file or directory");
  }
  // Reading access is enough for futimens with given times, which depends on the file's ownership
  // and not on how it was opened. O_NONBLOCK keeps the open from hanging should the name have
  // become a pipe since the check above.
  const platform::TDescriptor Handle = OpenBeneath(Mapped, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  timespec Times[2];
  // TimesOf fills Times before futimens reads them, and its false result skips the call.
  if (!Handle.Valid() || (TimesOf(Attributes, Times) && ::futimens(Handle.Get(), Times) != 0)) {
    LogUser(377, " could not set the attributes of " + Path);
    return Fail(Code, Comment, SSH_FX_FAILURE, "Attributes not set");
  }
  Comment = "Attributes set";
}

void TSftpSessionHandlers::SftpSetAttr2(void* Data, const TSftpFileAttributes& Attributes, int32_t& Code,
                                        std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpSetAttr2");
  const TOpenFile* File = FileOf(Data);
  if (File == nullptr) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  // Uses the permission kept with the open file; the path is not mapped again and no script lock
  // is needed.
  if (!File->CanModFile) {
    LogUser(365, " not allowed to modify file " + File->RealPath + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, "User is not allowed to modify files here. Permission denied.");
  }
  timespec Times[2];
  if (TimesOf(Attributes, Times) && ::futimens(File->Handle.Get(), Times) != 0) {
    LogUser(377, " could not set the attributes of " + File->RealPath);
    return Fail(Code, Comment, SSH_FX_FAILURE, "Attributes not set");
  }
  Comment = "Attributes set";
}

}  // namespace corvane::server
