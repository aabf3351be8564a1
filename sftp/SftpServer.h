// The SFTP server engine (protocol versions 0 to 6 over a byte stream). It frames packets,
// negotiates the version, decodes every request and builds every reply, but touches no file:
// each operation goes to the owner as an event, answered through the event's out-parameters
// and its error pair (code and comment; the code is 0 on success). Bytes come in through
// OnReceive when the owner calls DataAvailable and go out through OnSend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/SharedResource.h"
#include "platform/Streams.h"
#include "sftp/SftpAttributes.h"
#include "sftp/SftpExtendedReplies.h"
#include "sftp/SftpExtensions.h"
#include "sftp/SftpHandles.h"
#include "sftp/SftpTypes.h"

namespace corvane::sftp {

class TSFTPServer;

using TSftpNotifyEvent = std::function<void(TSFTPServer& Sender)>;
using TSftpErrorEvent = std::function<void(TSFTPServer& Sender, int32_t ErrorCode, const std::string& Comment)>;
using TSFTPServerReceiveEvent = std::function<void(TSFTPServer& Sender, void* Buffer, int32_t MaxSize, int32_t& Written)>;
using TSFTPServerSendEvent = std::function<void(TSFTPServer& Sender, const void* Buffer, int32_t Size)>;
using TSFTPServerOpenFileEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Path, TSftpFileOpenModes Modes, TSftpFileOpenAccess Access,
                       uint32_t DesiredAccess, TSftpFileAttributes& Attributes, void*& Data, int32_t& ErrorCode,
                       std::string& Comment)>;
using TSFTPServerCloseHandleEvent = std::function<void(TSFTPServer& Sender, void* Data, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerReadEvent = std::function<void(TSFTPServer& Sender, void* Data, int64_t Offset, void* Buffer, int32_t Count,
                                                int32_t& Read, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerWriteEvent = std::function<void(TSFTPServer& Sender, void* Data, int64_t Offset, const void* Buffer,
                                                 int32_t Count, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerFindFirstEvent = std::function<void(TSFTPServer& Sender, const std::string& Path, void*& Data,
                                                     TSftpFileInfo& Info, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerFindNextEvent =
    std::function<void(TSFTPServer& Sender, void* Data, TSftpFileInfo& Info, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerFindCloseEvent = std::function<void(TSFTPServer& Sender, void* SearchRec, int32_t& ErrorCode, std::string& Comment)>;
// Attributes is null: MKDIR's attribute block is not read.
using TSFTPServerCreateDirectoryEvent = std::function<void(TSFTPServer& Sender, const std::string& Path,
                                                           TSftpFileAttributes* Attributes, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerRemoveEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Path, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerRenameFileEvent = std::function<void(TSFTPServer& Sender, const std::string& OldPath, const std::string& NewPath,
                                                      TSftpRenameFlags Flags, int32_t& ErrorCode, std::string& Comment)>;
// ComposePath is null below version 6.
using TSFTPServerRequestAbsolutePathEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Path, std::string& AbsolutePath, TSftpRealpathControl Control,
                       const std::vector<std::string>* ComposePath, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerRequestAttributesEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Path, bool FollowSymLinks, TSftpFileAttributes& Attributes,
                       int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerRequestAttributes2Event = std::function<void(TSFTPServer& Sender, void* Data, TSftpFileAttributes& Attributes,
                                                              int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerSetAttributesEvent = std::function<void(TSFTPServer& Sender, const std::string& Path,
                                                         TSftpFileAttributes& Attributes, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerSetAttributes2Event = TSFTPServerRequestAttributes2Event;
using TSFTPServerReadSymLinkEvent = std::function<void(TSFTPServer& Sender, const std::string& Path, TSftpFileInfo& Info,
                                                       int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerCreateSymLinkEvent = std::function<void(TSFTPServer& Sender, const std::string& LinkPath,
                                                         const std::string& TargetPath, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerCreateHardLinkEvent = std::function<void(TSFTPServer& Sender, const std::string& NewLinkPath,
                                                          const std::string& ExistingPath, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerBlockEvent = std::function<void(TSFTPServer& Sender, void* Data, int64_t Offset, int64_t Length,
                                                 TSftpFileOpenAccess LockMask, int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerUnblockEvent = std::function<void(TSFTPServer& Sender, void* Data, int64_t Offset, int64_t Length,
                                                   int32_t& ErrorCode, std::string& Comment)>;
using TSFTPServerTextSeekEvent =
    std::function<void(TSFTPServer& Sender, void* Data, int64_t LineNumber, int32_t& ErrorCode, std::string& Comment)>;
using TSftpServerVersionChangeEvent = std::function<void(TSFTPServer& Sender, TSftpVersion Version)>;
using TSFTPServerSendVendorIDEvent = std::function<void(TSFTPServer& Sender, TSftpVendorIDExtension& VendorID, bool& Send)>;
using TSFTPServerExtendedRequestEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Request, const void* Buffer, int32_t Size,
                       platform::TStream& Response, int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerRequestFileHashEvent = std::function<void(TSFTPServer& Sender, TSftpCheckFileExtension& Extension,
                                                           TSftpCheckFileReply& Reply, int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerRequestFileHashByHandleEvent =
    std::function<void(TSFTPServer& Sender, void* Data, TSftpCheckFileExtension& Extension, TSftpCheckFileReply& Reply,
                       int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerRequestAvailableSpaceEvent = std::function<void(
    TSFTPServer& Sender, const std::string& Path, TSftpSpaceAvailableReply& Reply, int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerRequestHomeDirectoryEvent = std::function<void(TSFTPServer& Sender, const std::string& Username,
                                                                std::string& HomeDir, int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerCopyRemoteFileEvent =
    std::function<void(TSFTPServer& Sender, const std::string& Source, const std::string& Destination, bool Overwrite,
                       int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerCopyRemoteDataEvent =
    std::function<void(TSFTPServer& Sender, void* ReadFromData, int64_t ReadFromOffset, void* WriteToData, int64_t WriteToOffset,
                       int64_t DataLength, int32_t& ErrCode, std::string& ErrComment)>;
using TSFTPServerReturnPathEvent =
    std::function<void(TSFTPServer& Sender, std::string& Path, int32_t& ErrCode, std::string& ErrComment)>;

class TSFTPServer {
public:
  // Both packet buffers hold this much; a packet's length field is at most 4 less.
  static constexpr int32_t BufferSize = 132072;
  static constexpr int32_t MaxPacketLength = BufferSize - 4;
  // The most a READ hands out at once.
  static constexpr uint32_t MaxReadLength = 32768;

  TSFTPServer();
  ~TSFTPServer();
  TSFTPServer(const TSFTPServer&) = delete;
  TSFTPServer& operator=(const TSFTPServer&) = delete;

  // Empties the input and makes the engine active.
  void Open();
  // Closes every open handle through its close event (in slot order), raises OnClose when the
  // engine was active, empties the input and makes the engine inactive. An owner that drives a
  // channel ends it when the engine is no longer active.
  void Close();
  // Pulls what fits through OnReceive and handles every complete packet. After a packet of an
  // impossible length, or an INIT that leaves no common version, the engine closes and drops
  // all later input until it is opened again.
  void DataAvailable();
  // The slot of a table index, or null outside the table.
  TSftpHandle* GetHandle(int32_t Index) noexcept { return FHandles.GetHandle(Index); }
  TSftpHandleTable& Handles() noexcept { return FHandles; }

  bool Active() const noexcept { return FActive; }
  int32_t ServerVersion() const noexcept { return FServerVersion; }
  void SetServerVersion(int32_t Value) noexcept { FServerVersion = Value; }
  const ByteArray& NewLineConvention() const noexcept { return FNewLineConvention; }
  void SetNewLineConvention(ByteArray Value) { FNewLineConvention = std::move(Value); }
  const std::string& NegotiatedCharset() const noexcept { return FNegotiatedCharset; }
  TSftpVersion Version() const noexcept { return FVersion; }
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }
  bool UseUTF8OnSFTP3() const noexcept { return FUseUTF8OnSFTP3; }
  void SetUseUTF8OnSFTP3(bool Value) noexcept { FUseUTF8OnSFTP3 = Value; }
  // The peer's character set for names and texts; empty for none (then UseUTF8 decides). An
  // unknown name raises EConvertError and changes nothing.
  const std::string& RemoteCharset() const noexcept { return FRemoteCharset.Name(); }
  void SetRemoteCharset(std::string_view Value) { FRemoteCharset.SetName(Value); }
  TSftpSupportedExtension& Supported() noexcept { return FSupported; }
  // The last vendor record the client sent, or null.
  const TSftpVendorIDExtension* ClientVendorID() const noexcept { return FClientVendorID.get(); }
  const std::string& FilenameCharset() const noexcept { return FFilenameCharset; }
  void SetFilenameCharset(std::string Value) { FFilenameCharset = std::move(Value); }
  TSftpVersions Versions() const noexcept { return FVersions; }
  void SetVersions(TSftpVersions Value) noexcept { FVersions = Value; }

  TSftpNotifyEvent OnOpen;
  TSftpNotifyEvent OnClose;
  TSftpErrorEvent OnError;
  TSFTPServerReceiveEvent OnReceive;
  TSFTPServerSendEvent OnSend;
  TSFTPServerOpenFileEvent OnOpenFile;
  TSFTPServerCloseHandleEvent OnCloseHandle;
  TSFTPServerReadEvent OnReadFile;
  TSFTPServerWriteEvent OnWriteFile;
  TSFTPServerFindFirstEvent OnFindFirst;
  TSFTPServerFindNextEvent OnFindNext;
  TSFTPServerFindCloseEvent OnFindClose;
  TSFTPServerCreateDirectoryEvent OnCreateDirectory;
  TSFTPServerRemoveEvent OnRemove;
  TSFTPServerRenameFileEvent OnRenameFile;
  TSFTPServerRequestAbsolutePathEvent OnRequestAbsolutePath;
  TSFTPServerRequestAttributesEvent OnRequestAttributes;
  TSFTPServerRequestAttributes2Event OnRequestAttributes2;
  TSFTPServerSetAttributesEvent OnSetAttributes;
  TSFTPServerSetAttributes2Event OnSetAttributes2;
  TSFTPServerReadSymLinkEvent OnReadSymLink;
  TSFTPServerCreateSymLinkEvent OnCreateSymLink;
  TSFTPServerCreateHardLinkEvent OnCreateHardLink;
  TSFTPServerBlockEvent OnBlock;
  TSFTPServerUnblockEvent OnUnblock;
  TSFTPServerTextSeekEvent OnTextSeek;
  TSftpServerVersionChangeEvent OnVersionChange;
  TSFTPServerSendVendorIDEvent OnSendVendorID;
  TSFTPServerExtendedRequestEvent OnExtendedRequest;
  TSFTPServerRequestFileHashEvent OnRequestFileHash;
  TSFTPServerRequestFileHashByHandleEvent OnRequestFileHashByHandle;
  TSFTPServerRequestAvailableSpaceEvent OnRequestAvailableSpace;
  TSFTPServerRequestHomeDirectoryEvent OnRequestHomeDirectory;
  TSFTPServerCopyRemoteFileEvent OnCopyRemoteFile;
  TSFTPServerCopyRemoteDataEvent OnCopyRemoteData;
  TSFTPServerReturnPathEvent OnMakeTempFolder;
  TSFTPServerReturnPathEvent OnRequestTempFolder;

private:
  using TRequestHandler = void (TSFTPServer::*)(uint32_t Id, TSSHReader& Reader);
  enum class THandleKind { Any, File, Directory };
  struct TDispatchTable;

  // Framing and dispatch.
  void HandlePacket(std::span<const uint8_t> Packet);
  void FailRequest(uint32_t Id, const char* Reason);
  void CompactInput();
  // Closes the engine and drops all later input until Open: the stream cannot go on.
  void BreakInput();
  void DoError(int32_t ErrorCode, const std::string& Comment);
  void DoSend(const void* Buffer, int32_t Size);

  // Raises an event that carries an error pair, after resetting the pair; an event without a
  // handler leaves code 8 and Unsupported in the pair. Returns whether a handler ran.
  template <typename TEvent, typename... TArgs>
  bool RaiseWith(int32_t& ErrorCode, std::string& Comment, const char* Unsupported, const TEvent& Event, TArgs&&... Args);
  // The same with the engine's error pair.
  template <typename TEvent, typename... TArgs>
  bool Raise(const TEvent& Event, TArgs&&... Args) {
    return RaiseWith(FErrorCode, FComment, "Operation unsupported", Event, std::forward<TArgs>(Args)...);
  }

  // Text and handles of requests.
  std::string ReadText(TSSHReader& Reader) const;
  ByteArray RemoteBytes(const std::string& Text) const;
  // The slot a handle string names when it is allocated and of the kind asked for; null
  // otherwise (a file event must never see a listing's Data, nor a listing event a file's).
  TSftpHandle* ResolveHandle(std::span<const uint8_t> Handle, THandleKind Kind);
  TSftpHandle* ReadHandle(TSSHReader& Reader, THandleKind Kind) { return ResolveHandle(ReadHandleString(Reader), Kind); }
  static std::span<const uint8_t> ReadHandleString(TSSHReader& Reader);

  // Version negotiation.
  void HandleInit(TSSHReader& Reader);
  void SendVersion();

  // Requests.
  void HandleOpen(uint32_t Id, TSSHReader& Reader);
  void HandleClose(uint32_t Id, TSSHReader& Reader);
  void HandleRead(uint32_t Id, TSSHReader& Reader);
  void HandleWrite(uint32_t Id, TSSHReader& Reader);
  void HandleLStat(uint32_t Id, TSSHReader& Reader) { HandleStatPath(Id, Reader, false); }
  void HandleStat(uint32_t Id, TSSHReader& Reader) { HandleStatPath(Id, Reader, true); }
  void HandleStatPath(uint32_t Id, TSSHReader& Reader, bool FollowSymLinks);
  void HandleFStat(uint32_t Id, TSSHReader& Reader);
  void HandleSetStat(uint32_t Id, TSSHReader& Reader);
  void HandleFSetStat(uint32_t Id, TSSHReader& Reader);
  void HandleOpenDir(uint32_t Id, TSSHReader& Reader);
  void HandleReadDir(uint32_t Id, TSSHReader& Reader);
  void HandleRemove(uint32_t Id, TSSHReader& Reader);
  void HandleMkDir(uint32_t Id, TSSHReader& Reader);
  void HandleRealPath(uint32_t Id, TSSHReader& Reader);
  void HandleRename(uint32_t Id, TSSHReader& Reader);
  void HandleReadLink(uint32_t Id, TSSHReader& Reader);
  void HandleSymLink(uint32_t Id, TSSHReader& Reader);
  void HandleLink(uint32_t Id, TSSHReader& Reader);
  void HandleBlock(uint32_t Id, TSSHReader& Reader);
  void HandleUnblock(uint32_t Id, TSSHReader& Reader);
  void HandleExtended(uint32_t Id, TSSHReader& Reader);
  void SendLinkResult(uint32_t Id);

  // Extended requests; Data is what follows the name.
  void HandleTextSeek(uint32_t Id, std::span<const uint8_t> Data);
  void HandleVersionSelect(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  void HandleFilenameTranslationControl(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  void HandleVendorID(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  bool HandleCheckFile(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  bool HandleSpaceAvailable(uint32_t Id, std::span<const uint8_t> Data);
  bool HandleHomeDirectory(uint32_t Id, std::span<const uint8_t> Data);
  bool HandleCopyFile(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  bool HandleCopyData(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  bool HandleTempFolder(uint32_t Id, const TSFTPServerReturnPathEvent& Event);
  void HandleOtherExtension(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data);
  // A single string (a path or a user name), empty when it does not decode.
  std::string ReadExtensionText(std::span<const uint8_t> Data) const;

  // Replies, built in the output buffer behind its 4 length bytes.
  TSftpWriter BeginReply(uint8_t Type);
  TSftpWriter BeginReply(uint8_t Type, uint32_t Id);
  // Sends the reply built so far; a body above MaxPacketLength is cut when Cut is set, and is
  // a fault (raised) otherwise.
  void SendPacket(const TSftpWriter& Writer, bool Cut = true);
  void SendStatus(uint32_t Id, int32_t Code, const std::string& Message);
  void SendStatus(uint32_t Id) { SendStatus(Id, FErrorCode, FComment); }
  void SendHandle(uint32_t Id, int32_t Index);
  void SendNamePath(uint32_t Id, const std::string& Path);
  void SendNameInfo(uint32_t Id, const TSftpFileInfo& Info);
  void SendAttrs(uint32_t Id, const TSftpFileAttributes& Attributes);
  void SendExtendedReply(uint32_t Id, std::span<const uint8_t> Reply);
  void WriteEmptyAttributes(TSftpWriter& Writer) const;
  void WriteNameEntry(TSftpWriter& Writer, const TSftpFileInfo& Info);

  ByteArray FInBuffer;
  ByteArray FOutBuffer;
  platform::TSharedResource FSharedResource;
  int32_t FInBufferIndex = 0;
  // The first byte of FInBuffer not handled yet (input is moved to the front only when a
  // packet would not fit behind it).
  int32_t FInStart = 0;
  // An impossible packet length broke the stream: later input is dropped until Open.
  bool FInputBroken = false;
  bool FActive = false;
  bool FVersionSelect = false;
  bool FFTranslationControl = false;
  TSftpSupportedExtension FSupported;
  ByteArray FNewLineConvention;
  std::string FFilenameCharset;
  std::string FNegotiatedCharset;
  TSftpVersion FVersion = svSFTP0;
  TSftpVersions FVersions = AllSftpVersions;
  std::unique_ptr<TSftpVendorIDExtension> FClientVendorID;
  TSftpHandleTable FHandles;
  // Scratch records reused by every request that needs one.
  TSftpFileInfo FFileInfo;
  TSftpFileAttributes FRequestAttributes;
  int32_t FClientVersion = 0;
  int32_t FServerVersion = 0;
  std::string FLangTag;
  int32_t FErrorCode = 0;
  std::string FComment;
  bool FUseUTF8 = true;
  bool FUseUTF8OnSFTP3 = false;
  ssh::TSSHRemoteCharset FRemoteCharset;
};

}  // namespace corvane::sftp

namespace corvane::sftp {

template <typename TEvent, typename... TArgs>
bool TSFTPServer::RaiseWith(int32_t& ErrorCode, std::string& Comment, const char* Unsupported, const TEvent& Event, TArgs&&... Args) {
  ErrorCode = SSH_FX_OK;
  Comment.clear();
  if (!Event) {
    ErrorCode = SSH_FX_OP_UNSUPPORTED;
    Comment = Unsupported;
    return false;
  }
  Event(*this, std::forward<TArgs>(Args)..., ErrorCode, Comment);
  return true;
}

}  // namespace corvane::sftp
