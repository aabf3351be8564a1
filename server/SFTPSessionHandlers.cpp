// The SFTP channel's start and end, the shared steps of every handler, and the file handlers:
// open, read, write and close.
#include "server/SFTPSessionHandlers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/CoreLog.h"
#include "core/LogDM.h"
#include "server/ConfinedPath.h"
#include "server/SFTPHandleState.h"
#include "server/SessionTrace.h"

namespace corvane::server {

using namespace sftp;

namespace {

// The kind of an open picks the right to check, the script event to raise and, in OpenForKind, the
// open flags. Write and Modify open the file in the same way; they differ only in the right and
// the event that SftpOpenFile uses.
enum class TOpenKind { Read, Write, Modify, Create };

// The order of the tests matters, since a client may combine flags. Create with truncate is Create
// even for a file that exists, as its content is to go. Create without truncate depends on Exists:
// read, write and create on a file that is there gives Modify at the second test, and on a missing
// one gives Create. The plain read and write tests come last, so they see only opens without
// create or append.
TOpenKind OpenKind(TSftpFileOpenModes Modes, bool Exists) {
  if (Modes.Contains(fmCreate) && Modes.Contains(fmTruncate)) return TOpenKind::Create;
  if (Modes.Contains(fmCreate) || Modes.Contains(fmOpenOrCreate)) return Exists ? TOpenKind::Modify : TOpenKind::Create;
  if (Modes.Contains(fmAppend)) return TOpenKind::Modify;
  if (Modes.Contains(fmRead) && Modes.Contains(fmWrite)) return TOpenKind::Modify;
  if (Modes.Contains(fmRead)) return TOpenKind::Read;
  if (Modes.Contains(fmWrite)) return TOpenKind::Write;
  return TOpenKind::Modify;
}

constexpr const char* DownloadRefused = "User is not allowed to download files here. Permission denied.";
constexpr const char* ModifyRefused = "User is not allowed to modify files here. Permission denied.";
constexpr const char* UploadRefused = "User is not allowed to upload files here. Permission denied.";

// Returns nothing, so a handler can set the status and leave in one statement with "return
// Fail(...)".
void Fail(int32_t& Code, std::string& Comment, int32_t AsCode, std::string AsComment) {
  Code = AsCode;
  Comment = std::move(AsComment);
}

// Opens the file for its kind: readers deny nobody, writers deny other writers (an exclusive
// lock that every writer of the server takes); a new file replaces an old one only once it is
// open and locked, by truncating it in place, so a failure leaves the old file as it was.
// Only a regular file is opened: the open does not wait (a FIFO put there after the caller
// looked would block the channel's worker), and what it opened is checked before any use.
platform::TDescriptor OpenForKind(const TMappedPath& Path, TOpenKind Kind, const std::optional<TFileOwner>& Owner) {
  // All kinds but Read get O_RDWR, so one handle serves both pread and pwrite. O_NOCTTY keeps a
  // terminal device from becoming the process's controlling terminal before the type check below
  // turns it away.
  const bool Writes = Kind != TOpenKind::Read;
  const int Flags = (Writes ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK;
  platform::TDescriptor Handle;
  // O_EXCL tells a file made here from one that was already there: only when this first open
  // succeeds is the file new, and only then is its owner set.
  if (Kind == TOpenKind::Create) {
    // A file made here belongs to the account; one that was there keeps its owner.
    Handle = OpenBeneath(Path, Flags | O_CREAT | O_EXCL, CreatedFileMode);
    // If the owner cannot be set the whole open fails, so no upload goes into a file that belongs
    // to the wrong account. Without an Owner the file keeps the one the system gave it.
    if (Handle.Valid() && Owner && ::fchown(Handle.Get(), Owner->User, Owner->Group) != 0) return {};
  }
  // Write, Modify and Read come here without a first try. Create comes here only when the file
  // already exists; another error, such as a missing folder, is final. The errno tested is that of
  // the exclusive open, so no call that may change it can go between the two. If the file vanishes
  // in the meantime, this open fails too, because it does not create.
  if (!Handle.Valid() && (Kind != TOpenKind::Create || errno == EEXIST)) Handle = OpenBeneath(Path, Flags);
  if (!Handle.Valid()) return Handle;
  struct stat Status {};
  // The steps run left to right and stop at the first failure. The type is checked first, then
  // blocking mode is restored, then the lock is taken, and truncation comes last: done before the
  // lock, it would empty a file that another writer is still filling. LOCK_NB makes a second
  // writer fail at once instead of waiting. The lock belongs to this open file and goes when its
  // descriptor is closed.
  if (::fstat(Handle.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
      ::fcntl(Handle.Get(), F_SETFL, ::fcntl(Handle.Get(), F_GETFL) & ~O_NONBLOCK) != 0 ||
      (Writes && ::flock(Handle.Get(), LOCK_EX | LOCK_NB) != 0) ||
      (Kind == TOpenKind::Create && ::ftruncate(Handle.Get(), 0) != 0)) {
    return {};
  }
  return Handle;
}

// The status of a failed write: the codes that name a full disk or quota (an older client gets
// the nearest code it knows), else a failure; the comment names the cause.
void FailWrite(int Error, int32_t& Code, std::string& Comment) {
  Code = Error == ENOSPC ? SSH_FX_NO_SPACE_ON_FILESYSTEM : Error == EDQUOT ? SSH_FX_QUOTA_EXCEEDED : SSH_FX_FAILURE;
  Comment = std::string("File write error: ") + std::strerror(Error);
}

// Lets the read and write handlers, which run for each block, skip building a log text that would
// be dropped. With a log depth of 1, depths 0 and 1 pass and 2 does not; without a log module only
// depth 0 passes.
bool LogWanted(uint32_t Depth) {
  const core::TLogDM* Logging = core::LogDM();
  return Logging != nullptr ? static_cast<int32_t>(Depth) <= Logging->LogDepth() : Depth == 0;
}

}  // namespace

TSftpSessionHandlers::TSftpSessionHandlers(TSftpSessionContext& Context) : FContext(Context) {}

// Gives back the channel count when the channel was opened but its close event never came.
// SftpClose clears FChannelCounted, so the count is not lowered twice.
TSftpSessionHandlers::~TSftpSessionHandlers() {
  if (FChannelCounted && FContext.OpenChannels != nullptr) --*FContext.OpenChannels;
}

// The lambdas hold a bare pointer to this object, so it must live as long as Server can raise
// events. Data is the handle that the engine keeps for the client: the open handler sets it to the
// address of the open file, and later events bring it back. Arguments that a handler does not use
// are dropped here.
void TSftpSessionHandlers::Attach(TSFTPServer& Server) {
  Server.OnOpen = [this](TSFTPServer& S) { SftpOpen(S); };
  Server.OnClose = [this](TSFTPServer&) { SftpClose(); };
  // The version can change after SftpOpen has read it, and SftpOpenFile chooses a status code by
  // it.
  Server.OnVersionChange = [this](TSFTPServer& S, TSftpVersion) { FSftpVersion = S.ServerVersion(); };
  // Only the mode flags are passed on; they alone decide the kind of open and so the rights that
  // are checked.
  Server.OnOpenFile = [this](TSFTPServer&, const std::string& Path, TSftpFileOpenModes Modes, TSftpFileOpenAccess, uint32_t,
                             TSftpFileAttributes&, void*& Data, int32_t& Code, std::string& Comment) {
    SftpOpenFile(Path, Modes, Data, Code, Comment);
  };
  Server.OnReadFile = [this](TSFTPServer&, void* Data, int64_t Offset, void* Buffer, int32_t Count, int32_t& Read,
                             int32_t& Code, std::string& Comment) {
    SftpReadFile(Data, Offset, Buffer, Count, Read, Code, Comment);
  };
  Server.OnWriteFile = [this](TSFTPServer&, void* Data, int64_t Offset, const void* Buffer, int32_t Count, int32_t& Code,
                              std::string& Comment) { SftpWriteFile(Data, Offset, Buffer, Count, Code, Comment); };
  Server.OnCloseHandle = [this](TSFTPServer&, void* Data, int32_t& Code, std::string& Comment) {
    SftpCloseHandle(Data, Code, Comment);
  };
  Server.OnFindFirst = [this](TSFTPServer&, const std::string& Path, void*& Data, TSftpFileInfo& Info, int32_t& Code,
                              std::string& Comment) { SftpFindFirst(Path, Data, Info, Code, Comment); };
  Server.OnFindNext = [this](TSFTPServer&, void* Data, TSftpFileInfo& Info, int32_t& Code, std::string& Comment) {
    SftpFindNext(Data, Info, Code, Comment);
  };
  Server.OnFindClose = [this](TSFTPServer&, void* Data, int32_t& Code, std::string& Comment) {
    SftpFindClose(Data, Code, Comment);
  };
  Server.OnCreateDirectory = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes*, int32_t& Code,
                                    std::string& Comment) { SftpCreateDir(Path, Code, Comment); };
  Server.OnRemove = [this](TSFTPServer&, const std::string& Path, int32_t& Code, std::string& Comment) {
    SftpRemove(Path, Code, Comment);
  };
  Server.OnRenameFile = [this](TSFTPServer&, const std::string& OldPath, const std::string& NewPath, TSftpRenameFlags,
                               int32_t& Code, std::string& Comment) { SftpRename(OldPath, NewPath, Code, Comment); };
  Server.OnRequestAbsolutePath = [this](TSFTPServer&, const std::string& Path, std::string& AbsolutePath,
                                        TSftpRealpathControl, const std::vector<std::string>*, int32_t& Code,
                                        std::string& Comment) { ReqAbsolutePath(Path, AbsolutePath, Code, Comment); };
  Server.OnRequestAttributes = [this](TSFTPServer&, const std::string& Path, bool, TSftpFileAttributes& Attributes,
                                      int32_t& Code, std::string& Comment) { SftpReqAttr(Path, Attributes, Code, Comment); };
  Server.OnRequestAttributes2 = [this](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code,
                                       std::string& Comment) { SftpReqAttr2(Data, Attributes, Code, Comment); };
  Server.OnSetAttributes = [this](TSFTPServer&, const std::string& Path, TSftpFileAttributes& Attributes, int32_t& Code,
                                  std::string& Comment) { SftpSetAttr(Path, Attributes, Code, Comment); };
  Server.OnSetAttributes2 = [this](TSFTPServer&, void* Data, TSftpFileAttributes& Attributes, int32_t& Code,
                                   std::string& Comment) { SftpSetAttr2(Data, Attributes, Code, Comment); };
  Server.OnRequestFileHash = [this](TSFTPServer&, TSftpCheckFileExtension& Extension, TSftpCheckFileReply& Reply,
                                    int32_t& Code, std::string& Comment) { ReqFileHash(Extension, Reply, Code, Comment); };
  Server.OnRequestFileHashByHandle = [this](TSFTPServer&, void* Data, TSftpCheckFileExtension& Extension,
                                            TSftpCheckFileReply& Reply, int32_t& Code, std::string& Comment) {
    ReqFileHashByHandle(Data, Extension, Reply, Code, Comment);
  };
  Server.OnSendVendorID = [this](TSFTPServer&, TSftpVendorIDExtension& VendorID, bool& Send) { SendVendorID(VendorID, Send); };
  Server.OnRequestAvailableSpace = [this](TSFTPServer&, const std::string& Path, TSftpSpaceAvailableReply& Reply,
                                          int32_t& Code, std::string& Comment) {
    RequestAvailableSpace(Path, Reply, Code, Comment);
  };
}

// ---- shared steps ----

std::string TSftpSessionHandlers::Normalize(const std::string& Path) const {
  return NormalizeSftpPath(FContext.CurrentDir, Path);
}

// The result carries both the real path and the rights that hold there. SftpOpenFile uses one
// result for the check and for the open, so both speak of the same place. It works on the session
// and its database object, and SftpOpenFile calls it with the script lock held.
TMappedPath TSftpSessionHandlers::Map(const std::string& NormalizedPath) {
  return VirtualPathToReal(FContext.DBO, FContext.Session, NormalizedPath, FContext.ThreadID);
}

// The configured right is only the starting value: it is put into the session, the scripts run,
// and what the flag holds afterwards is the answer. The flag is shared by the whole session, so
// the caller must hold the script lock over all three steps, or another channel's check could
// overwrite it.
bool TSftpSessionHandlers::Allowed(bool Right, core::TEventHandlerType Event, const std::string& Param) {
  FContext.Session.SetAllowNextOperation(Right);
  RunScripts(Event, Param);
  return FContext.Session.AllowNextOperation();
}

void TSftpSessionHandlers::RunScripts(core::TEventHandlerType Event, const std::string& Param) {
  // A context may come without a script runner; calling an empty std::function would throw.
  if (FContext.RunScripts) FContext.RunScripts(FContext.Session.UserID(), Event, Param);
}

void TSftpSessionHandlers::FlushStatistics() {
  // Taking the value and setting it to zero is one atomic step, so bytes counted by another thread
  // at this moment are not lost. If 5000 are taken and 200 more arrive during the update, those
  // 200 stay for the next flush.
  const int64_t Up = FContext.SessUp.exchange(0);
  const int64_t Down = FContext.SessDown.exchange(0);
  FContext.DBO.UpdateUDStats(Up, Down);
  if (core::TLogDM* Logging = core::LogDM()) Logging->RTM().UpdateUDStats(FContext.ThreadID, Up, Down);
}

void TSftpSessionHandlers::Log(uint32_t Depth, uint32_t Code, const std::string& Text) const {
  core::CoreLog(Depth, FContext.ThreadID, Code, Text, true);
}

// Writes at depth 0, the lowest. The texts passed in start with a space because the user name is
// put directly before them.
void TSftpSessionHandlers::LogUser(uint32_t Code, const std::string& Text) const {
  Log(0, Code, FContext.LogUsername + Text);
}

// Data is only compared with the addresses in the list and not followed, so a handle that is
// closed, or that belongs to a listing, gives null instead of a read of freed or foreign memory.
TSftpSessionHandlers::TOpenFile* TSftpSessionHandlers::FileOf(void* Data) const {
  const auto Found = std::find_if(FOpenFiles.begin(), FOpenFiles.end(), [Data](const auto& F) { return F.get() == Data; });
  return Found == FOpenFiles.end() ? nullptr : Found->get();
}

// The same search among the listings; the handle of an open file is not found here.
TSftpSessionHandlers::TListing* TSftpSessionHandlers::ListingOf(void* Data) const {
  const auto Found = std::find_if(FListings.begin(), FListings.end(), [Data](const auto& L) { return L.get() == Data; });
  return Found == FListings.end() ? nullptr : Found->get();
}

// ---- channel ----

void TSftpSessionHandlers::SftpOpen(TSFTPServer& Server) {
  TSessionTrace Trace(FContext.ThreadID, "SftpOpen");
  // FChannelCounted makes a repeated open event count once, and tells SftpClose and the destructor
  // that there is a count to give back.
  if (!FChannelCounted && FContext.OpenChannels != nullptr) ++*FContext.OpenChannels;
  FChannelCounted = true;
  LogUser(160, " has opened sftp subsystem");
  FSftpVersion = Server.ServerVersion();
  FUseUTF8 = Server.UseUTF8();
  Log(1, 140, FContext.LogUsername + " has negotiated SFTP version " + std::to_string(FSftpVersion));
  Log(1, 140, FContext.LogUsername + " has negotiated charset: " + Server.NegotiatedCharset());
}

void TSftpSessionHandlers::SftpClose() {
  TSessionTrace Trace(FContext.ThreadID, "SftpClose");
  try {
    {
      // The scripts work on session state that other channels share, so they run under the lock;
      // it is released before the log line is written.
      std::lock_guard Lock(FContext.Session.ScriptLock());
      RunScripts(core::htOnSFTPClosed, "");
    }
    LogUser(161, " has closed sftp subsystem");
  } catch (const std::exception& E) {
    Log(0, 999, FContext.LogUsername + " closing the sftp subsystem failed: " + E.what());
  }
  // Stands after the try block, so the channel is given back even when a closing script throws.
  if (FChannelCounted && FContext.OpenChannels != nullptr) --*FContext.OpenChannels;
  FChannelCounted = false;
}

// ---- files ----

void TSftpSessionHandlers::SftpOpenFile(const std::string& Path, TSftpFileOpenModes Modes, void*& Data, int32_t& Code,
                                        std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpOpenFile " + Path);
  // A unique_lock, because it is released by hand before the file is opened. It covers the path
  // mapping, the rights and the scripts, which all use the shared session.
  std::unique_lock Lock(FContext.Session.ScriptLock());
  const TMappedPath Mapped = Map(Normalize(Path));
  struct stat Status {};
  // A folder counts as not existing here. The open refuses it later: a reader's open is stopped by
  // the regular-file check in OpenForKind, and a writer's by the system, which does not open
  // folders for writing.
  const bool Exists = StatBeneath(Mapped, Status) && !S_ISDIR(Status.st_mode);
  // A FIFO, socket or device is no file to transfer: reading one could wait forever.
  if (Exists && !S_ISREG(Status.st_mode)) {
    LogUser(364, " cannot open file " + Path + ": not a regular file");
    return Fail(Code, Comment, SSH_FX_FAILURE, "Not a regular file");
  }
  if (Modes.Contains(fmCreate) && Modes.Contains(fmExcl) && Exists) {
    LogUser(364, " tries to create file " + Path + " but failed because file alreay exists");
    return Fail(Code, Comment, FSftpVersion <= 2 ? SSH_FX_FAILURE : SSH_FX_FILE_ALREADY_EXISTS, "Can't open file");
  }
  // Exists was read before the open and can be out of date by then; OpenForKind looks again at
  // what it really opened.
  const TOpenKind Kind = OpenKind(Modes, Exists);
  const core::TPermissions& Rights = Mapped.Rights;
  // Only chooses the wording of a refusal: append and truncate are reported as modifying, others
  // mostly as uploading. Read and write without append is of kind Modify, yet a refusal there
  // speaks of uploading.
  const bool Rewrites = Modes.Contains(fmAppend) || Modes.Contains(fmTruncate);
  const auto RefuseModify = [&] {
    LogUser(365, " not allowed to modify file " + Path + " (permission denied)");
    Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, ModifyRefused);
  };
  const auto RefuseUpload = [&] {
    LogUser(366, " not allowed to upload file " + Path + " (permission denied)");
    Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, UploadRefused);
  };
  switch (Kind) {
    case TOpenKind::Read:
      // The real path, not the one the client sent, goes to the scripts. They run even when the
      // right is missing, since they have the last word on it.
      if (!Allowed(Rights.canGetFile(), core::htBeforeGetFile, Mapped.RealPath)) {
        LogUser(367, " not allowed to download file " + Path + " (permission denied)");
        return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, DownloadRefused);
      }
      break;
    case TOpenKind::Write:
      // Writing into a file that exists changes it: that takes the modify right as well.
      if (!Allowed(Rights.canPutFile(), core::htBeforePutFile, Mapped.RealPath) || (Exists && !Rights.canModFile()))
        return Rewrites || (Exists && !Rights.canModFile()) ? RefuseModify() : RefuseUpload();
      break;
    case TOpenKind::Modify:
      // Here the modify right alone counts; the upload right is not asked for.
      if (!Allowed(Rights.canModFile(), core::htBeforeModFile, Mapped.RealPath))
        return Rewrites ? RefuseModify() : RefuseUpload();
      break;
    case TOpenKind::Create:
      if (!Allowed(Rights.canPutFile(), core::htBeforePutFile, Mapped.RealPath)) return RefuseUpload();
      // Tested on the right itself after the scripts have run, so a script that allows the upload
      // still cannot allow overwriting a file without the modify right.
      if (Exists && !Rights.canModFile()) {
        LogUser(368, " not allowed to overwrite file " + Path + " (permission denied)");
        return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, ModifyRefused);
      }
      break;
  }
  // Opening can wait for the disk; with the lock still held, the scripts and checks of the
  // session's other channels would wait as well.
  Lock.unlock();

  auto File = std::make_unique<TOpenFile>();
  File->Handle = OpenForKind(Mapped, Kind, FContext.Owner);
  // Data is still untouched and nothing is in the list, so a failed open leaves no handle behind.
  if (!File->Handle.Valid()) {
    LogUser(364, " cannot open file " + Path);
    return Fail(Code, Comment, SSH_FX_FAILURE, "Can't open file");
  }
  File->RealPath = Mapped.RealPath;
  // The rights are copied as they stood at the open; a later change does not reach a file that is
  // already open.
  File->CanGetFile = Rights.canGetFile();
  File->CanModFile = Rights.canModFile();
  // The object stays at its address when the unique_ptr moves into the list or the list grows, so
  // this pointer remains a valid handle until SftpCloseHandle removes it.
  Data = File.get();
  FOpenFiles.push_back(std::move(File));
  if (Kind == TOpenKind::Read) {
    LogUser(203, " is downloading file " + Path);
  } else {
    LogUser(202, " is uploading file " + Path);
  }
}

void TSftpSessionHandlers::SftpReadFile(void* Data, int64_t Offset, void* Buffer, int32_t Count, int32_t& Read,
                                        int32_t& Code, std::string& Comment) {
  // Set first, so each early return reports no bytes.
  Read = 0;
  TOpenFile* File = FileOf(Data);
  if (File == nullptr) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  if (LogWanted(2)) {
    Log(2, 204, FContext.LogUsername + " is about to read file " + File->RealPath + " [Offset=" + std::to_string(Offset) +
                    " - ReqBytes=" + std::to_string(Count) + "]");
  }
  // Asking for nothing succeeds with nothing. Without this, a count of 0 would look like the end
  // of the file below, and a negative one would turn into a huge size in the cast.
  if (Count <= 0) return;
  ssize_t Got;
  do {
    Got = ::pread(File->Handle.Get(), Buffer, static_cast<size_t>(Count), Offset);
  } while (Got < 0 && errno == EINTR);
  if (Got < 0) {
    // The text is taken before logging, which may change errno.
    const std::string Message = std::strerror(errno);
    LogUser(370, " caused a file-read error: " + Message);
    return Fail(Code, Comment, SSH_FX_FAILURE, "File read error: " + Message);
  }
  // Fewer bytes than asked for are no error. In a file of 100 bytes, a request for 32 at offset 90
  // returns 10, and only the next one, at offset 100, gets 0 and the end-of-file status.
  if (Got == 0) {
    if (LogWanted(2)) Log(2, 369, FContext.LogUsername + " tried to read beyond the end of the file");
    return Fail(Code, Comment, SSH_FX_EOF, "Reading beyond end of file");
  }
  // Marked only once bytes were read, so a file opened and closed without any, such as an empty
  // one, does not raise the downloaded event.
  File->IsDoing |= TOpenFile::Read;
  Read = static_cast<int32_t>(Got);
  if (LogWanted(1)) {
    Log(1, 208, FContext.LogUsername + " has read file " + File->RealPath + " [Bytes=" + std::to_string(Read) + "]");
  }
}

void TSftpSessionHandlers::SftpWriteFile(void* Data, int64_t Offset, const void* Buffer, int32_t Count, int32_t& Code,
                                         std::string& Comment) {
  TOpenFile* File = FileOf(Data);
  if (File == nullptr) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  if (LogWanted(1)) {
    Log(1, 207, FContext.LogUsername + " is writing file " + File->RealPath + " [Offset=" + std::to_string(Offset) +
                    " - Bytes=" + std::to_string(Count) + "]");
  }
  // Marked before the first byte goes out, so that a file whose very first write fails is reported
  // as a failed upload when it is closed.
  File->IsDoing |= TOpenFile::Written;
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  size_t Done = 0;
  const size_t Total = Count > 0 ? static_cast<size_t>(Count) : 0;
  // pwrite may take only part of the block. Of 32768 bytes it might take 20000; the next round
  // then writes the other 12768 at Offset + 20000.
  while (Done < Total) {
    // Cleared because a negative offset skips the system call, and an old errno would otherwise
    // pass for the cause, or, if it were EINTR, repeat the loop forever.
    errno = 0;
    const ssize_t Put = Offset < 0 ? -1 : ::pwrite(File->Handle.Get(), Bytes + Done, Total - Done, Offset + static_cast<int64_t>(Done));
    if (Put < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as failed; going on would loop without progress.
    if (Put <= 0) {
      // A negative offset, or a write that took nothing, leaves no error of the system's.
      const int Error = Put < 0 && errno != 0 ? errno : EIO;
      // The first error is kept and is not cleared by later writes that succeed, because the file
      // has a gap from then on. SftpCloseHandle reports it.
      if (File->WriteError == 0) File->WriteError = Error;
      LogUser(375, " encountered a file-write error");
      return FailWrite(Error, Code, Comment);
    }
    Done += static_cast<size_t>(Put);
  }
}

void TSftpSessionHandlers::SftpCloseHandle(void* Data, int32_t& Code, std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "SftpCloseHandle");
  const auto Found = std::find_if(FOpenFiles.begin(), FOpenFiles.end(), [Data](const auto& F) { return F.get() == Data; });
  if (Found == FOpenFiles.end()) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  // Taken out of the list before anything can fail, so a second close of the same handle gets the
  // invalid-handle status. File is declared outside the try block because the catch still logs its
  // path.
  const std::unique_ptr<TOpenFile> File = std::move(*Found);
  FOpenFiles.erase(Found);
  try {
    const bool Wrote = (File->IsDoing & TOpenFile::Written) != 0;
    const bool Read = (File->IsDoing & TOpenFile::Read) != 0;
    // Some file systems report a failed write only when the file is closed.
    if (::close(File->Handle.Release()) != 0 && errno != EINTR && Wrote && File->WriteError == 0) File->WriteError = errno;
    // The byte counts are brought up to date at each file's close, before the scripts run and
    // whether or not the upload succeeded.
    FlushStatistics();
    if (Wrote && File->WriteError != 0) {
      // An incomplete upload: the client hears why, and nothing treats the file as uploaded.
      FailWrite(File->WriteError, Code, Comment);
      LogUser(375, " failed to upload file " + File->RealPath + ": " + std::strerror(File->WriteError));
    } else {
      // A file that was both written and read is "modified"; one opened without any transfer is
      // just "closed".
      const char* KindWord = Wrote && Read ? "modified" : Wrote ? "uploaded" : Read ? "downloaded" : "closed";
      LogUser(209, std::string(" has ") + KindWord + " file " + File->RealPath);
    }
    // By now the descriptor is closed and a writer's lock is gone, so a script can open or move
    // the finished file. A file that was written and read raises both events.
    std::lock_guard Lock(FContext.Session.ScriptLock());
    if (Wrote && File->WriteError == 0) RunScripts(core::htAfterFileUploaded, File->RealPath);
    if (Read) RunScripts(core::htAfterFileDownloaded, File->RealPath);
  } catch (const std::exception& E) {
    Log(0, 999, FContext.LogUsername + " closing file " + File->RealPath + " failed: " + E.what());
  }
}

}  // namespace corvane::server
