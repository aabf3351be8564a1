// SFTP engine: packet framing, version negotiation, dispatch and reply building.
#include "sftp/SftpServer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sftp/SftpWire.h"

namespace corvane::sftp {

// One request handler per packet type; INIT is handled before the request id is read.
struct TSFTPServer::TDispatchTable {
  // Indexed by the raw type byte, so 256 entries cover every possible value without a range check.
  // Entries not assigned below stay null, which HandlePacket answers as unsupported.
  std::array<TRequestHandler, 256> Handlers{};

  constexpr TDispatchTable() {
    Handlers[SSH_FXP_OPEN] = &TSFTPServer::HandleOpen;
    Handlers[SSH_FXP_CLOSE] = &TSFTPServer::HandleClose;
    Handlers[SSH_FXP_READ] = &TSFTPServer::HandleRead;
    Handlers[SSH_FXP_WRITE] = &TSFTPServer::HandleWrite;
    Handlers[SSH_FXP_LSTAT] = &TSFTPServer::HandleLStat;
    Handlers[SSH_FXP_FSTAT] = &TSFTPServer::HandleFStat;
    Handlers[SSH_FXP_SETSTAT] = &TSFTPServer::HandleSetStat;
    Handlers[SSH_FXP_FSETSTAT] = &TSFTPServer::HandleFSetStat;
    Handlers[SSH_FXP_OPENDIR] = &TSFTPServer::HandleOpenDir;
    Handlers[SSH_FXP_READDIR] = &TSFTPServer::HandleReadDir;
    Handlers[SSH_FXP_REMOVE] = &TSFTPServer::HandleRemove;
    Handlers[SSH_FXP_MKDIR] = &TSFTPServer::HandleMkDir;
    // The handler receives the id and the reader but not the packet type, so from here on a
    // directory removal cannot be told from a file removal.
    Handlers[SSH_FXP_RMDIR] = &TSFTPServer::HandleRemove;
    Handlers[SSH_FXP_REALPATH] = &TSFTPServer::HandleRealPath;
    Handlers[SSH_FXP_STAT] = &TSFTPServer::HandleStat;
    Handlers[SSH_FXP_RENAME] = &TSFTPServer::HandleRename;
    Handlers[SSH_FXP_READLINK] = &TSFTPServer::HandleReadLink;
    Handlers[SSH_FXP_SYMLINK] = &TSFTPServer::HandleSymLink;
    Handlers[SSH_FXP_LINK] = &TSFTPServer::HandleLink;
    Handlers[SSH_FXP_BLOCK] = &TSFTPServer::HandleBlock;
    Handlers[SSH_FXP_UNBLOCK] = &TSFTPServer::HandleUnblock;
    Handlers[SSH_FXP_EXTENDED] = &TSFTPServer::HandleExtended;
  }
};

TSFTPServer::TSFTPServer() : FInBuffer(BufferSize), FOutBuffer(BufferSize), FNewLineConvention{'\r', '\n'} {
  FSupported.FillDefault();
}

TSFTPServer::~TSFTPServer() = default;

void TSFTPServer::Open() {
  // DataAvailable holds this lock while it handles packets and can reach Close, which takes it
  // again on the same thread, so FSharedResource has to allow re-entry.
  platform::TWriteLock Lock(FSharedResource);
  FInBufferIndex = 0;
  FInStart = 0;
  FInputBroken = false;
  FActive = true;
}

void TSFTPServer::Close() {
  platform::TWriteLock Lock(FSharedResource);
  // Taken before the flag drops: a Close called from one of the events below then finds the engine
  // inactive and does not raise OnClose a second time.
  const bool WasActive = FActive;
  FActive = false;
  for (int32_t Index = 0; Index < FHandles.Count(); ++Index) {
    TSftpHandle& Slot = *FHandles.GetHandle(Index);
    if (!Slot.Allocated) continue;
    // The slot is freed before its event runs. If the handler closes the engine again, the nested
    // loop skips this slot and Data is not released twice.
    void* Data = Slot.Data;
    Slot.Allocated = false;
    Slot.Data = nullptr;
    // A local pair, because Close can run inside a request's event, which is still filling
    // FErrorCode and FComment for its own reply.
    int32_t Code = 0;
    std::string Comment;
    try {
      if (Slot.Directory) {
        RaiseWith(Code, Comment, "", OnFindClose, Data);
      } else {
        RaiseWith(Code, Comment, "", OnCloseHandle, Data);
      }
    } catch (const std::exception& E) {
      // One failing release must not keep the other handles open.
      DoError(SSH_FX_FAILURE, E.what());
    }
  }
  // The owner closes the engine once more when its channel ends: the close event is the
  // channel's end and runs once, whoever closed first.
  if (WasActive && OnClose) OnClose(*this);
  // Also the signal to a DataAvailable loop further up the stack, which stops when it finds the
  // index at 0.
  FInBufferIndex = 0;
  FInStart = 0;
}

void TSFTPServer::DoError(int32_t ErrorCode, const std::string& Comment) {
  if (OnError) OnError(*this, ErrorCode, Comment);
}

void TSFTPServer::DoSend(const void* Buffer, int32_t Size) {
  if (OnSend) OnSend(*this, Buffer, Size);
}

// --- framing ---

void TSFTPServer::DataAvailable() {
  platform::TWriteLock Lock(FSharedResource);
  if (FInputBroken) {
    // The owner's data is still pulled, so it does not pile up on its side. Each call overwrites
    // the same buffer, and nothing is framed.
    int32_t Dropped = 0;
    if (OnReceive) OnReceive(*this, FInBuffer.data(), BufferSize, Dropped);
    return;
  }
  if (FInStart == FInBufferIndex) {
    FInStart = FInBufferIndex = 0;
  } else if (FInStart > 0) {
    CompactInput();
  }
  // A partial packet always leaves room here: the largest one is 4 + 132068 = 132072 bytes,
  // exactly BufferSize, and CompactInput has moved any tail that could not complete in place.
  const int32_t Room = BufferSize - FInBufferIndex;
  if (Room > 0 && OnReceive) {
    int32_t Written = 0;
    OnReceive(*this, FInBuffer.data() + FInBufferIndex, Room, Written);
    // A count outside 0..Room is clamped, so the index can neither run past the buffer nor move
    // backwards.
    FInBufferIndex += std::clamp(Written, 0, Room);
  }
  while (FInBufferIndex - FInStart >= 4) {
    const uint32_t Length = platform::LoadBE32(FInBuffer.data() + FInStart);
    // Zero is refused because a packet holds at least its type byte. The comparison is unsigned,
    // so a length such as 0xFFFFFFFF counts as too large instead of turning negative.
    if (Length == 0 || Length > static_cast<uint32_t>(MaxPacketLength)) {
      // The stream cannot be framed any more: nothing after this length is a packet.
      DoError(SFTP_ERROR_INVALID_PACKET, "Invalid packet size");
      BreakInput();
      return;
    }
    // Waits for the rest of the packet. With 10 bytes pending and a length of 9, only 6 body bytes
    // are there, so the loop ends until more input comes.
    if (static_cast<uint32_t>(FInBufferIndex - FInStart - 4) < Length) break;
    const uint8_t* Packet = FInBuffer.data() + FInStart + 4;
    // Advanced before the packet is handled: a request that closes the engine sets both indexes to
    // 0, and adding the length afterwards would leave FInStart past the end of the input.
    FInStart += 4 + static_cast<int32_t>(Length);
    HandlePacket({Packet, Length});
    if (FInBufferIndex == 0) return;  // the request closed the engine, which empties the input
  }
}

void TSFTPServer::BreakInput() {
  Close();
  FInputBroken = true;
}

// Moves the unhandled tail to the front only when the packet it begins cannot complete behind
// it, so a steady stream is copied into the buffer once and seldom moved.
void TSFTPServer::CompactInput() {
  const int32_t Pending = FInBufferIndex - FInStart;
  // With fewer than 4 bytes pending the length is unknown, so only the length field must fit.
  // Example: FInStart 132000 and length 100 need 132104 bytes, above 132072, so the tail moves;
  // from FInStart 1000 it would stay.
  const uint64_t Needed = Pending >= 4 ? 4 + uint64_t{platform::LoadBE32(FInBuffer.data() + FInStart)} : 4;
  if (FInStart + Needed <= static_cast<uint64_t>(BufferSize)) return;
  std::memmove(FInBuffer.data(), FInBuffer.data() + FInStart, static_cast<size_t>(Pending));
  FInBufferIndex = Pending;
  FInStart = 0;
}

void TSFTPServer::HandlePacket(std::span<const uint8_t> Packet) {
  static constexpr TDispatchTable Table;
  // Stays 0 until the id is read, so a packet that fails earlier is answered with id 0.
  uint32_t Id = 0;
  try {
    TSSHReader Reader(Packet);
    const uint8_t Type = Reader.ReadByte();
    if (Type == SSH_FXP_INIT) {
      HandleInit(Reader);
      return;
    }
    Id = Reader.ReadUInt32();
    const TRequestHandler Handler = Table.Handlers[Type];
    if (Handler == nullptr) {
      SendStatus(Id, SSH_FX_OP_UNSUPPORTED, "Unsupported packet type");
      return;
    }
    (this->*Handler)(Id, Reader);
  } catch (const std::exception& E) {
    // Exceptions end here, so one bad request gets its STATUS and the framing loop goes on with
    // the next packet.
    FailRequest(Id, E.what());
  } catch (...) {
    FailRequest(Id, "Invalid packet");
  }
}

// A request that could not be decoded or answered; the engine's state is kept.
void TSFTPServer::FailRequest(uint32_t Id, const char* Reason) {
  // BeginReply starts the output buffer over, which discards a half-built reply. The client gets a
  // fixed text; the actual reason goes only to OnError.
  SendStatus(Id, SSH_FX_BAD_MESSAGE, "Invalid packet");
  DoError(SFTP_ERROR_INVALID_PACKET, Reason);
}

// --- version negotiation ---

void TSFTPServer::HandleInit(TSSHReader& Reader) {
  // A wrong size is reported but does not by itself stop the negotiation; bytes after the version
  // are left unread.
  if (Reader.Remaining() != 4) DoError(SFTP_ERROR_INVALID_PACKET, "Invalid packet size");
  FClientVersion = static_cast<int32_t>(Reader.ReadUInt32());
  SendVersion();
}

void TSFTPServer::SendVersion() {
  // Picks the highest enabled version not above the client's. A client offering 5 against enabled
  // 3, 4 and 6 gets 4; one offering 9 starts at 6.
  int32_t Version = std::min(FClientVersion, int32_t{svSFTP6});
  while (Version >= 0 && !FVersions.Contains(static_cast<TSftpVersion>(Version))) --Version;
  if (Version < 0) {
    // The client waits for VERSION: a STATUS tells it why none comes, and the channel ends
    // rather than answering later INITs (each would end the session's channel again).
    DoError(SFTP_ERROR_UNSUPPORTED_VERSION, "Unsupported version");
    // Sent before BreakInput, since closing raises OnClose and the owner may end the channel
    // there.
    SendStatus(0, SSH_FX_OP_UNSUPPORTED, "Unsupported version");
    BreakInput();
    return;
  }
  FServerVersion = Version;
  FVersion = static_cast<TSftpVersion>(Version);
  const bool Extensions = Version >= 3;

  TSftpWriter Writer = BeginReply(SSH_FXP_VERSION);
  Writer.WriteUInt32(static_cast<uint32_t>(Version));
  if (Extensions) {
    TSftpNewlineExtension Newline;
    Newline.SetNewline(FNewLineConvention);
    Writer.WriteBytes(Newline.Write());
    FSupported.SetVersion(Version >= 5 ? 2 : 1);
    Writer.WriteBytes(FSupported.Write());
  }
  // Cleared first, so a repeated INIT that settles on a version below 3 withdraws the selection
  // offered earlier.
  FVersionSelect = false;
  if (Extensions) {
    TSftpVersionsExtension Versions;
    Versions.SetVersions(FVersions);
    Writer.WriteBytes(Versions.Write());
    FVersionSelect = true;
  }
  FFTranslationControl = false;
  // Recomputed at each negotiation, replacing what SetUseUTF8 stored before. Version 4 and up
  // always gives true; version 3 and below follows FUseUTF8OnSFTP3. The vendor record below
  // reports the result.
  FUseUTF8 = Version > 3 || FUseUTF8OnSFTP3;
  FNegotiatedCharset = FUseUTF8 ? "utf8" : "";
  if (Version == svSFTP6 && !FFilenameCharset.empty() && FFilenameCharset != "utf8") {
    TSftpFilenameCharsetExtension Charset;
    Charset.SetCharset(FFilenameCharset);
    Writer.WriteBytes(Charset.Write());
    FFTranslationControl = true;
  }
  if (Extensions) {
    TSftpVendorIDExtension VendorID;
    VendorID.SetUseUTF8(FUseUTF8);
    bool Send = true;
    // The handler may change the record or clear Send to leave it out of the reply.
    if (OnSendVendorID) OnSendVendorID(*this, VendorID, Send);
    if (Send) Writer.WriteBytes(VendorID.Write());
  }
  SendPacket(Writer);
  // Raised once VERSION has gone out, and again for every later INIT that succeeds; Open itself
  // does not raise it.
  if (OnOpen) OnOpen(*this);
}

// --- text and handles ---

std::string TSFTPServer::ReadText(TSSHReader& Reader) const {
  return ssh::RemoteBytesToString(Reader.ReadStringView(), FUseUTF8, FRemoteCharset.ToLocal());
}

ByteArray TSFTPServer::RemoteBytes(const std::string& Text) const {
  return ssh::StringToRemoteBytes(Text, FUseUTF8, FRemoteCharset.FromLocal());
}

std::span<const uint8_t> TSFTPServer::ReadHandleString(TSSHReader& Reader) { return Reader.ReadStringView(); }

TSftpHandle* TSFTPServer::ResolveHandle(std::span<const uint8_t> Handle, THandleKind Kind) {
  const int32_t Index = TSftpHandleTable::StringToHandle(Handle);
  if (!FHandles.IsValidHandle(Index)) return nullptr;
  TSftpHandle* Slot = FHandles.GetHandle(Index);
  // Any passes both tests, so it accepts a file or a listing.
  if ((Kind == THandleKind::File && Slot->Directory) || (Kind == THandleKind::Directory && !Slot->Directory)) return nullptr;
  return Slot;
}

// --- replies ---

TSftpWriter TSFTPServer::BeginReply(uint8_t Type) {
  // The first 4 bytes are left for the length, which SendPacket fills in once the body is
  // complete. All replies share this buffer, so one must be sent before the next is begun.
  TSftpWriter Writer(FOutBuffer, 4);
  Writer.WriteByte(Type);
  return Writer;
}

TSftpWriter TSFTPServer::BeginReply(uint8_t Type, uint32_t Id) {
  TSftpWriter Writer = BeginReply(Type);
  Writer.WriteUInt32(Id);
  return Writer;
}

void TSFTPServer::SendPacket(const TSftpWriter& Writer, bool Cut) {
  size_t Length = Writer.Position() - 4;
  if (Length > static_cast<size_t>(MaxPacketLength)) {
    // Thrown before anything is sent, so HandlePacket can still answer the request with a STATUS.
    if (!Cut) throw ESFTPError("Reply too long");
    // The length field is written from the cut value, so the client's framing stays intact
    // although the body ends early.
    Length = MaxPacketLength;
  }
  platform::StoreBE32(FOutBuffer.data(), static_cast<uint32_t>(Length));
  DoSend(FOutBuffer.data(), static_cast<int32_t>(Length + 4));
}

void TSFTPServer::SendStatus(uint32_t Id, int32_t Code, const std::string& Message) {
  TSftpWriter Writer = BeginReply(SSH_FXP_STATUS, Id);
  Writer.WriteUInt32(static_cast<uint32_t>(StatusCodeForVersion(Code, FServerVersion)));
  Writer.WriteString(RemoteBytes(Message));
  Writer.WriteString(RemoteBytes(FLangTag));
  SendPacket(Writer);
}

void TSFTPServer::SendHandle(uint32_t Id, int32_t Index) {
  TSftpWriter Writer = BeginReply(SSH_FXP_HANDLE, Id);
  // The handle is a string of 4 bytes holding the slot index: index 2 goes out as 00 00 00 04 00
  // 00 00 02. ResolveHandle turns it back into the index.
  Writer.WriteUInt32(4);
  Writer.WriteUInt32(static_cast<uint32_t>(Index));
  SendPacket(Writer);
}

void TSFTPServer::WriteEmptyAttributes(TSftpWriter& Writer) const {
  // A zero flags word announces no attributes. From version 4 a type byte follows even then, and
  // without it the client would misread what comes next.
  Writer.WriteUInt32(0);
  if (FServerVersion >= 4) Writer.WriteByte(0);
}

void TSFTPServer::WriteNameEntry(TSftpWriter& Writer, const TSftpFileInfo& Info) {
  Writer.WriteString(RemoteBytes(Info.Name()));
  if (FServerVersion < 4) Writer.WriteString(RemoteBytes(Info.LongName()));
  Info.Attributes().Encode(Writer, FServerVersion);
}

void TSFTPServer::SendNamePath(uint32_t Id, const std::string& Path) {
  TSftpWriter Writer = BeginReply(SSH_FXP_NAME, Id);
  Writer.WriteUInt32(1);
  const ByteArray Name = RemoteBytes(Path);
  Writer.WriteString(Name);
  // Versions below 4 expect a long name after the name; there is no listing line for a bare path,
  // so the path is repeated.
  if (FServerVersion < 4) Writer.WriteString(Name);
  WriteEmptyAttributes(Writer);
  SendPacket(Writer);
}

void TSFTPServer::SendNameInfo(uint32_t Id, const TSftpFileInfo& Info) {
  TSftpWriter Writer = BeginReply(SSH_FXP_NAME, Id);
  Writer.WriteUInt32(1);
  WriteNameEntry(Writer, Info);
  SendPacket(Writer);
}

void TSFTPServer::SendAttrs(uint32_t Id, const TSftpFileAttributes& Attributes) {
  TSftpWriter Writer = BeginReply(SSH_FXP_ATTRS, Id);
  Attributes.Encode(Writer, FServerVersion);
  SendPacket(Writer);
}

void TSFTPServer::SendExtendedReply(uint32_t Id, std::span<const uint8_t> Reply) {
  TSftpWriter Writer = BeginReply(SSH_FXP_EXTENDED_REPLY, Id);
  // Written as it stands, without a string length in front, so the caller must pass a body that is
  // already encoded.
  Writer.WriteBytes(Reply);
  SendPacket(Writer);
}

}  // namespace corvane::sftp
