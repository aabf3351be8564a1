// SFTP engine: the file and directory requests, each decoded, handed to its event and answered.
#include <algorithm>
#include <string>
#include <vector>

#include "sftp/SftpServer.h"
#include "sftp/SftpWire.h"

namespace corvane::sftp {

namespace {

// Turns file and directory requests into calls of the owner's events and answers them under the
// request's id. A handler reads its fields in wire order, raises the event and tests FErrorCode,
// which holds the outcome; SendStatus(Id) reports it. OPEN and OPENDIR take a slot in FHandles and
// mark it allocated only on success, later requests resolve it, and CLOSE frees it.
// FRequestAttributes, FFileInfo and FOutBuffer are shared by the handlers, so one request has to
// be finished before the next one starts.
constexpr const char* InvalidHandle = "Invalid handle";
constexpr const char* NoMoreHandles = "No more file handles available";

// A NAME reply of READDIR stops growing once its entries add up to this (each entry counted
// with 64 bytes of overhead), so that the next entry still fits in the output buffer.
constexpr size_t ListingBudget = 123880;
// Counts the entry kept by OPENDIR as well as those fetched by OnFindNext.
constexpr int32_t MaxListingEntries = 64;

// Open flags of versions 0 to 4.
struct TOpenBit {
  uint32_t Bit;
  TSftpFileOpenMode Mode;
};
constexpr TOpenBit Version3OpenBits[] = {{0x01, fmRead},     {0x02, fmWrite}, {0x04, fmAppend}, {0x08, fmCreate},
                                         {0x10, fmTruncate}, {0x20, fmExcl},  {0x40, fmText}};
// The desired-access bits of versions 5 and 6 that name a mode.
constexpr TOpenBit AccessMaskBits[] = {{0x1, fmRead}, {0x2, fmWrite}, {0x4, fmAppend}};

}  // namespace

// Both wire layouts end up in the same Modes set, so the owner of OnOpenFile need not know the
// version. Access and DesiredAccess stay empty and 0 for versions up to 4.
void TSFTPServer::HandleOpen(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  TSftpFileOpenModes Modes;
  TSftpFileOpenAccess Access;
  uint32_t DesiredAccess = 0;
  if (FServerVersion <= 4) {
    const uint32_t Flags = Reader.ReadUInt32();
    // Flags of 0x1A, for example, are 0x02, 0x08 and 0x10 and give fmWrite, fmCreate and
    // fmTruncate.
    for (const auto& Entry : Version3OpenBits)
      if (Flags & Entry.Bit) Modes.Include(Entry.Mode);
  } else {
    DesiredAccess = Reader.ReadUInt32();
    const uint32_t Flags = Reader.ReadUInt32();
    // The low three bits are one number, not separate flags, and only 0 to 4 are accepted. Flags
    // of 0x0D give 5 and are refused here, before a slot is taken or the owner is asked.
    if ((Flags & 7) >= 5) {
      SendStatus(Id, SSH_FX_OP_UNSUPPORTED, "Unsupported value");
      return;
    }
    Modes = OpenFlagsToOpenModes(Flags);
    // Adds to the modes derived from Flags. A mask of 0x3 includes fmRead and fmWrite; bits
    // without a table entry reach the owner only through DesiredAccess.
    for (const auto& Entry : AccessMaskBits)
      if (DesiredAccess & Entry.Bit) Modes.Include(Entry.Mode);
    Access = BlockFlagsToAccess(Flags);
  }
  FRequestAttributes.Decode(Reader, FServerVersion);

  // The slot is taken before the event, so that an opened file always has a handle to close.
  const int32_t Index = FHandles.AllocHandle();
  if (Index < 0) {
    SendStatus(Id, SSH_FX_FAILURE, NoMoreHandles);
    return;
  }
  TSftpHandle& Slot = *FHandles.GetHandle(Index);
  TSftpHandleTable::ResetHandle(Slot);
  void* Data = nullptr;
  Raise(OnOpenFile, Path, Modes, Access, DesiredAccess, FRequestAttributes, Data);
  // Nothing has to be undone: the slot was never marked allocated, so the next AllocHandle can
  // return it again.
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  Slot.Allocated = true;
  Slot.Name = Path;
  Slot.Data = Data;
  SendHandle(Id, Index);
}

void TSFTPServer::HandleClose(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::Any);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  // Freed before the event: the handle is gone whatever the owner answers.
  void* Data = Slot->Data;
  Slot->Allocated = false;
  Slot->Data = nullptr;
  // Directory is still valid although the slot is already free, because flags are reset only when
  // the slot is next taken. It selects the event that matches the one which created Data.
  if (Slot->Directory) {
    Raise(OnFindClose, Data);
  } else {
    Raise(OnCloseHandle, Data);
  }
  SendStatus(Id);
}

void TSFTPServer::HandleRead(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::File);
  const int64_t Offset = ReadInt64(Reader);
  // A longer request is answered with fewer bytes than asked for, which SFTP clients must expect;
  // they continue from the new offset.
  const uint32_t Length = std::min(Reader.ReadUInt32(), MaxReadLength);
  // Tested only after the remaining fields are read, so a bad handle does not leave the request
  // half consumed.
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  // The owner reads straight into the reply, behind the DATA header.
  TSftpWriter Writer = BeginReply(SSH_FXP_DATA, Id);
  const size_t CountAt = Writer.Position();
  // Placeholder for the byte count, which is known only after the event has run.
  Writer.WriteUInt32(0);
  const size_t DataAt = Writer.Position();
  uint8_t* Buffer = Writer.Reserve(Length);
  int32_t Read = 0;
  Raise(OnReadFile, Slot->Data, Offset, static_cast<void*>(Buffer), static_cast<int32_t>(Length), Read);
  // The DATA reply begun above is abandoned unsent and a status goes out in its place.
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  // Keeps the owner's count within the reserved space: for a length of 4096, a reported 5000
  // becomes 4096 and -1 becomes 0.
  Read = std::clamp(Read, 0, static_cast<int32_t>(Length));
  platform::StoreBE32(FOutBuffer.data() + CountAt, static_cast<uint32_t>(Read));
  // Cuts off the unused part of the reservation; after 100 bytes read out of 4096 the packet ends
  // 100 bytes behind DataAt.
  Writer.SetPosition(DataAt + static_cast<size_t>(Read));
  SendPacket(Writer);
}

void TSFTPServer::HandleWrite(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::File);
  const int64_t Offset = ReadInt64(Reader);
  // Bounded by the packet, not by the string cap: clients write as much as a packet holds.
  const std::span<const uint8_t> Data = ReadData(Reader);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  // The owner gets a view of the received bytes, not a copy, so it must copy whatever it wants to
  // keep after the event.
  Raise(OnWriteFile, Slot->Data, Offset, static_cast<const void*>(Data.data()), static_cast<int32_t>(Data.size()));
  SendStatus(Id);
}

// Serves both kinds of path query; FollowSymLinks decides whether the owner describes a link's
// target or the link itself.
void TSFTPServer::HandleStatPath(uint32_t Id, TSSHReader& Reader, bool FollowSymLinks) {
  const std::string Path = ReadText(Reader);
  // FFileInfo is reused between requests; without clearing, fields the owner leaves unset would
  // carry values of an earlier file.
  FFileInfo.Clear();
  Raise(OnRequestAttributes, Path, FollowSymLinks, FFileInfo.Attributes());
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  SendAttrs(Id, FFileInfo.Attributes());
}

void TSFTPServer::HandleFStat(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::File);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  FFileInfo.Clear();
  Raise(OnRequestAttributes2, Slot->Data, FFileInfo.Attributes());
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  SendAttrs(Id, FFileInfo.Attributes());
}

void TSFTPServer::HandleSetStat(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  FRequestAttributes.Decode(Reader, FServerVersion);
  Raise(OnSetAttributes, Path, FRequestAttributes);
  SendStatus(Id);
}

void TSFTPServer::HandleFSetStat(uint32_t Id, TSSHReader& Reader) {
  const std::span<const uint8_t> Handle = ReadHandleString(Reader);
  FRequestAttributes.Decode(Reader, FServerVersion);
  // Resolved after the attributes are decoded, so the whole request is consumed even when the
  // handle turns out to be invalid.
  TSftpHandle* Slot = ResolveHandle(Handle, THandleKind::File);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  Raise(OnSetAttributes2, Slot->Data, FRequestAttributes);
  SendStatus(Id);
}

void TSFTPServer::HandleOpenDir(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  const int32_t Index = FHandles.AllocHandle();
  if (Index < 0) {
    SendStatus(Id, SSH_FX_FAILURE, NoMoreHandles);
    return;
  }
  TSftpHandle& Slot = *FHandles.GetHandle(Index);
  TSftpHandleTable::ResetHandle(Slot);
  void* Data = nullptr;
  // The first entry is written straight into the slot, since this reply carries only a handle and
  // the entry has to wait for READDIR.
  Raise(OnFindFirst, Path, Data, Slot.Info);
  if (FErrorCode == SSH_FX_EOF) {
    // An empty listing still opens; its first READDIR reports the end.
    Slot.Eof = true;
    // Turns the end of listing into success, so that the test below lets the handle be issued.
    FErrorCode = SSH_FX_OK;
    FComment.clear();
  }
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  Slot.Allocated = true;
  Slot.Directory = true;
  Slot.Data = Data;
  // True means that Info holds an entry not yet sent; READDIR sends it and sets the flag to false.
  Slot.InfoUsed = !Slot.Eof;
  SendHandle(Id, Index);
}

void TSFTPServer::HandleReadDir(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::Directory);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  if (Slot->Eof) {
    SendStatus(Id, SSH_FX_EOF, "No files");
    return;
  }
  // Entries go into the reply as they come; the count is filled in at the end.
  TSftpWriter Writer = BeginReply(SSH_FXP_NAME, Id);
  const size_t CountAt = Writer.Position();
  Writer.WriteUInt32(0);
  int32_t Count = 0;
  if (Slot->InfoUsed) {
    WriteNameEntry(Writer, Slot->Info);
    Slot->InfoUsed = false;
    Count = 1;
  }
  size_t Size = 0;
  while (Count < MaxListingEntries) {
    FFileInfo.Clear();
    Raise(OnFindNext, Slot->Data, FFileInfo);
    // Any status other than OK ends the listing. Entries already gathered still go out, and the
    // next READDIR is answered with EOF.
    if (FErrorCode != SSH_FX_OK) {
      Slot->Eof = true;
      break;
    }
    const size_t EntryAt = Writer.Position();
    WriteNameEntry(Writer, FFileInfo);
    ++Count;
    Size += Writer.Position() - EntryAt + 64;
    // Tested after writing, so the entry that crosses the limit is kept. Fetched entries of 2000
    // bytes count 2064 each: 60 make 123840 and continue, the 61st makes 125904 and stops.
    if (Size > ListingBudget) break;
  }
  // Reached when the first fetch of this call fails; FErrorCode still holds the owner's result, so
  // the client sees that code.
  if (Count == 0) {
    SendStatus(Id);
    return;
  }
  platform::StoreBE32(FOutBuffer.data() + CountAt, static_cast<uint32_t>(Count));
  // Version 6 replies end with an end-of-list flag. It is true only if a fetch has failed; a reply
  // stopped by the entry or size limit says false, and the client asks again.
  if (FServerVersion >= 6) Writer.WriteBoolean(Slot->Eof);
  SendPacket(Writer, false);
}

void TSFTPServer::HandleRemove(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  Raise(OnRemove, Path);
  SendStatus(Id);
}

void TSFTPServer::HandleMkDir(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  // The event gets a null attribute pointer, so its owner has to test the pointer before using it.
  Raise(OnCreateDirectory, Path, static_cast<TSftpFileAttributes*>(nullptr));
  SendStatus(Id);
}

void TSFTPServer::HandleRealPath(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  TSftpRealpathControl Control = rcNoCheck;
  std::vector<std::string> ComposePath;
  if (FServerVersion >= 6) {
    // The control byte is optional; without it rcNoCheck stays in force and the path is resolved
    // without a stat.
    if (!Reader.AtEnd()) Control = RealpathControlFromWire(Reader.ReadByte());
    while (!Reader.AtEnd()) ComposePath.push_back(ReadText(Reader));
  }
  std::string AbsolutePath;
  Raise(OnRequestAbsolutePath, Path, AbsolutePath, Control, FServerVersion >= 6 ? &ComposePath : nullptr);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  if (Control == rcNoCheck) {
    SendNamePath(Id, AbsolutePath);
    return;
  }
  int32_t StatCode = 0;
  std::string StatComment;
  FFileInfo.Clear();
  // The stat result goes into separate variables, so a failure here does not overwrite the success
  // of the path resolution while it is still undecided whether it matters.
  RaiseWith(StatCode, StatComment, "Operation unsupported", OnRequestAttributes, AbsolutePath, true, FFileInfo.Attributes());
  if (StatCode == SSH_FX_OK) {
    FComment = StatComment;
    // The event fills only the attributes, so the name for the reply has to be added here.
    FFileInfo.SetName(AbsolutePath);
    SendNameInfo(Id, FFileInfo);
  } else if (Control == rcStatIf) {
    // With rcStatIf the attributes are optional: a failed stat still yields the resolved path.
    SendNamePath(Id, AbsolutePath);
  } else {
    // Here the stat was required, so its failure becomes the answer; it is copied because
    // SendStatus(Id) takes code and text from these members.
    FErrorCode = StatCode;
    FComment = StatComment;
    SendStatus(Id);
  }
}

void TSFTPServer::HandleRename(uint32_t Id, TSSHReader& Reader) {
  const std::string OldPath = ReadText(Reader);
  const std::string NewPath = ReadText(Reader);
  // Before version 6 the request has no flags field, and reading one would run past its end; an
  // empty set is passed instead.
  const TSftpRenameFlags Flags = FServerVersion >= 6 ? RenameFlagsFromWire(Reader.ReadUInt32()) : TSftpRenameFlags{};
  Raise(OnRenameFile, OldPath, NewPath, Flags);
  SendStatus(Id);
}

void TSFTPServer::HandleReadLink(uint32_t Id, TSSHReader& Reader) {
  const std::string Path = ReadText(Reader);
  FFileInfo.Clear();
  Raise(OnReadSymLink, Path, FFileInfo);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return;
  }
  SendNameInfo(Id, FFileInfo);
}

void TSFTPServer::HandleSymLink(uint32_t Id, TSSHReader& Reader) {
  const std::string LinkPath = ReadText(Reader);
  const std::string TargetPath = ReadText(Reader);
  Raise(OnCreateSymLink, LinkPath, TargetPath);
  SendLinkResult(Id);
}

void TSFTPServer::HandleLink(uint32_t Id, TSSHReader& Reader) {
  const std::string NewLinkPath = ReadText(Reader);
  const std::string ExistingPath = ReadText(Reader);
  // The boolean comes last on the wire, so both paths are read first. The new link is the first
  // argument in either case, and the existing path is what it refers to.
  if (Reader.ReadBoolean()) {
    Raise(OnCreateSymLink, NewLinkPath, ExistingPath);
  } else {
    Raise(OnCreateHardLink, NewLinkPath, ExistingPath);
  }
  SendLinkResult(Id);
}

// Common ending of SYMLINK and LINK: a failure keeps the code and text left by the event, a
// success is sent with a fixed text.
void TSFTPServer::SendLinkResult(uint32_t Id) {
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
  } else {
    SendStatus(Id, SSH_FX_OK, "Success");
  }
}

void TSFTPServer::HandleBlock(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::File);
  const int64_t Offset = ReadInt64(Reader);
  const int64_t Length = ReadInt64(Reader);
  // Uses the same conversion as the block flags of OPEN, so the owner sees one set type for both
  // ways of locking.
  const TSftpFileOpenAccess LockMask = BlockFlagsToAccess(Reader.ReadUInt32());
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  Raise(OnBlock, Slot->Data, Offset, Length, LockMask);
  SendStatus(Id);
}

void TSFTPServer::HandleUnblock(uint32_t Id, TSSHReader& Reader) {
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::File);
  const int64_t Offset = ReadInt64(Reader);
  const int64_t Length = ReadInt64(Reader);
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return;
  }
  // Carries no lock mask: the owner has to find the lock by handle, offset and length alone.
  Raise(OnUnblock, Slot->Data, Offset, Length);
  SendStatus(Id);
}

}  // namespace corvane::sftp
