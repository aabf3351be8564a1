// The session's answers to one SFTP channel's engine: files (open, read, write, close),
// folders (list, make, delete, rename), attributes, and the extensions the server serves
// (file hashes, vendor identification, free space). Every path goes through the virtual path
// mapping, every operation through the right of the place it names and the event's scripts,
// and every step is logged. One object serves one engine on the channel's thread; the state of
// an open file or a listing lives with its handle, so two open files or two listings never
// disturb each other. What the session shares with its other threads (the database object,
// the session record, the byte counters) is reached through the context.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "core/CVDBObject.h"
#include "core/EventTable.h"
#include "core/SSHSession.h"
#include "server/SFTPVirtualPath.h"
#include "sftp/SftpServer.h"

namespace corvane::server {

// What the handlers use of their session.
// The OS identity that the files and folders a session creates belong to.
inline constexpr mode_t CreatedFileMode = 0640;
inline constexpr mode_t CreatedFolderMode = 0750;

struct TFileOwner {
  uid_t User;
  gid_t Group;
};

struct TSftpSessionContext {
  TSftpSessionContext(core::TCVDBObj& ADBO, core::TSSHSession& ASession, std::atomic<int64_t>& ASessUp,
                      std::atomic<int64_t>& ASessDown)
      : DBO(ADBO), Session(ASession), SessUp(ASessUp), SessDown(ASessDown) {}

  core::TCVDBObj& DBO;
  // Shared with the session thread and other channels: handlers hold its script lock while
  // they map a path, set AllowNextOperation, run scripts and read the flag back.
  core::TSSHSession& Session;
  // Bytes received from and sent to the client since the last statistics flush.
  std::atomic<int64_t>& SessUp;
  std::atomic<int64_t>& SessDown;
  // The session thread's identifier in log lines and the live monitor.
  uint32_t ThreadID = 0;
  // The user name that log lines begin with.
  std::string LogUsername;
  // Whom created files and folders belong to (modes 0640 and 0750, so other accounts' shells
  // cannot read them); nothing: the service's own account.
  std::optional<TFileOwner> Owner;
  // The client's current folder (nothing changes it).
  std::string CurrentDir = "/";
  // The vendor identification sent in VERSION.
  std::string SoftwareName;
  std::string VendorID = "Tavrix";
  std::string Version = "6.0.0";
  int64_t BuildNo = 0;
  // SFTP channels open on the session; the session's end waits until none is.
  std::atomic<int32_t>* OpenChannels = nullptr;
  // Runs the scripts of an event for an account (then the global ones) with their parameter;
  // a script may clear Session.AllowNextOperation. Unset: no scripts.
  std::function<void(const std::string& UserID, core::TEventHandlerType Event, const std::string& Param)> RunScripts;
};

class TSftpSessionHandlers {
public:
  explicit TSftpSessionHandlers(TSftpSessionContext& Context);
  // Files and listings still open are released (an engine closes them first through its events).
  ~TSftpSessionHandlers();
  TSftpSessionHandlers(const TSftpSessionHandlers&) = delete;
  TSftpSessionHandlers& operator=(const TSftpSessionHandlers&) = delete;

  // Answers Server's events with this object's handlers; Server must not outlive it.
  void Attach(sftp::TSFTPServer& Server);

  int32_t SftpVersion() const noexcept { return FSftpVersion; }

  struct TOpenFile;
  struct TListing;

private:
  // Channel start and end.
  void SftpOpen(sftp::TSFTPServer& Server);
  void SftpClose();
  // Files.
  void SftpOpenFile(const std::string& Path, sftp::TSftpFileOpenModes Modes, void*& Data, int32_t& Code,
                    std::string& Comment);
  void SftpReadFile(void* Data, int64_t Offset, void* Buffer, int32_t Count, int32_t& Read, int32_t& Code,
                    std::string& Comment);
  void SftpWriteFile(void* Data, int64_t Offset, const void* Buffer, int32_t Count, int32_t& Code, std::string& Comment);
  void SftpCloseHandle(void* Data, int32_t& Code, std::string& Comment);
  // Folders.
  void SftpCreateDir(const std::string& Path, int32_t& Code, std::string& Comment);
  void SftpFindFirst(const std::string& Path, void*& Data, sftp::TSftpFileInfo& Info, int32_t& Code, std::string& Comment);
  void SftpFindNext(void* Data, sftp::TSftpFileInfo& Info, int32_t& Code, std::string& Comment);
  void SftpFindClose(void* Data, int32_t& Code, std::string& Comment);
  // The listing's next entry: the real ones, then (for the home folder) the visible virtual
  // folders; false when none is left.
  bool NextEntry(TListing& Listing, sftp::TSftpFileInfo& Info);
  void SftpRemove(const std::string& Path, int32_t& Code, std::string& Comment);
  void SftpRename(const std::string& OldPath, const std::string& NewPath, int32_t& Code, std::string& Comment);
  void ReqAbsolutePath(const std::string& Path, std::string& AbsolutePath, int32_t& Code, std::string& Comment);
  // Attributes.
  void SftpReqAttr(const std::string& Path, sftp::TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment);
  void SftpReqAttr2(void* Data, sftp::TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment);
  void SftpSetAttr(const std::string& Path, const sftp::TSftpFileAttributes& Attributes, int32_t& Code,
                   std::string& Comment);
  void SftpSetAttr2(void* Data, const sftp::TSftpFileAttributes& Attributes, int32_t& Code, std::string& Comment);
  // Extensions.
  void ReqFileHash(sftp::TSftpCheckFileExtension& Extension, sftp::TSftpCheckFileReply& Reply, int32_t& Code,
                   std::string& Comment);
  void ReqFileHashByHandle(void* Data, sftp::TSftpCheckFileExtension& Extension, sftp::TSftpCheckFileReply& Reply,
                           int32_t& Code, std::string& Comment);
  bool CalculateFileHash(int Handle, const std::string& RealPath, const sftp::TSftpCheckFileExtension& Extension,
                         sftp::TSftpCheckFileReply& Reply);
  void SendVendorID(sftp::TSftpVendorIDExtension& VendorID, bool& Send);
  void RequestAvailableSpace(const std::string& Path, sftp::TSftpSpaceAvailableReply& Reply, int32_t& Code,
                             std::string& Comment);

  // The normalised form of a client path, and its mapping (rights into Session.Permissions).
  std::string Normalize(const std::string& Path) const;
  TMappedPath Map(const std::string& NormalizedPath);
  // Sets AllowNextOperation to Right, runs the event's scripts with Param and returns the flag.
  // The caller holds the session's script lock.
  bool Allowed(bool Right, core::TEventHandlerType Event, const std::string& Param);
  // Runs the event's scripts of the session's account with Param.
  void RunScripts(core::TEventHandlerType Event, const std::string& Param);
  // Flushes the session's byte counters into the statistics.
  void FlushStatistics();
  void Log(uint32_t Depth, uint32_t Code, const std::string& Text) const;
  // "user " + Text, logged at depth 0.
  void LogUser(uint32_t Code, const std::string& Text) const;
  TOpenFile* FileOf(void* Data) const;
  TListing* ListingOf(void* Data) const;

  TSftpSessionContext& FContext;
  int32_t FSftpVersion = 0;
  bool FUseUTF8 = true;
  bool FChannelCounted = false;
  std::list<std::unique_ptr<TOpenFile>> FOpenFiles;
  std::list<std::unique_ptr<TListing>> FListings;
};

}  // namespace corvane::server
