// SFTP engine: EXTENDED requests. Names are compared exactly; the extensions the engine knows
// are decoded with their records, and every other name (or a known one without a handler)
// goes to OnExtendedRequest.
#include "platform/Streams.h"
#include "sftp/SftpServer.h"
#include "sftp/SftpWire.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {

namespace {

// Answers a client's EXTENDED requests by name. HandleExtended splits the packet into name and
// data and picks a handler, which loads the data into a record or reads its fields directly,
// raises the owner's event and sends the answer. Handlers that return bool give true once they
// have answered and false to pass the request on to HandleOtherExtension, so a request must not be
// answered before returning false. FErrorCode, read after an event, decides between a plain status
// and a reply with data.
constexpr const char* InvalidPacket = "Invalid packet";
constexpr const char* InvalidHandle = "Invalid handle";
constexpr const char* UnsupportedExtension = "Unsupported extension";

// Fills a record from a request's name and data and parses it.
template <typename TRecord>
bool LoadRecord(TRecord& Record, const std::string& Name, std::span<const uint8_t> Data) {
  // The type has to be set before loading, because the records check it, and the check-file record
  // also uses it to tell a handle from a file name.
  Record.SetExtType(Name);
  Record.SetExtData(ByteArray(Data.begin(), Data.end()));
  return Record.LoadFromBuffer();
}

}  // namespace

void TSFTPServer::HandleExtended(uint32_t Id, TSSHReader& Reader) {
  const std::string Name = platform::StringOf(Reader.ReadStringView());
  // Taken after the name has been read, so Data holds just the bytes behind it.
  const std::span<const uint8_t> Data = Reader.Rest();
  // These four names are answered by their own handlers in every case and do not reach
  // OnExtendedRequest.
  if (Name == "text-seek") {
    HandleTextSeek(Id, Data);
  } else if (Name == "version-select") {
    HandleVersionSelect(Id, Name, Data);
  } else if (Name == "filename-translation-control") {
    HandleFilenameTranslationControl(Id, Name, Data);
  } else if (Name == "vendor-id") {
    HandleVendorID(Id, Name, Data);
  } else {
    // These fall through to the generic event when the owner does not serve them.
    bool Served = false;
    if (Name == "check-file-name" || Name == "check-file-handle") {
      Served = HandleCheckFile(Id, Name, Data);
    } else if (Name == "space-available") {
      Served = HandleSpaceAvailable(Id, Data);
    } else if (Name == "copy-file") {
      Served = HandleCopyFile(Id, Name, Data);
    } else if (Name == "copy-data") {
      Served = HandleCopyData(Id, Name, Data);
    } else if (Name == "home-directory") {
      Served = HandleHomeDirectory(Id, Data);
    } else if (Name == "get-temp-folder") {
      Served = HandleTempFolder(Id, OnRequestTempFolder);
    } else if (Name == "make-temp-folder") {
      Served = HandleTempFolder(Id, OnMakeTempFolder);
    }
    if (!Served) HandleOtherExtension(Id, Name, Data);
  }
}

void TSFTPServer::HandleTextSeek(uint32_t Id, std::span<const uint8_t> Data) {
  TSSHReader Reader(Data);
  TSftpHandle* Slot = ReadHandle(Reader, THandleKind::Any);
  const int64_t LineNumber = ReadInt64(Reader);
  // The null test has to come first, since the next branch looks into the slot.
  if (Slot == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
  } else if (Slot->Directory) {
    SendStatus(Id, SSH_FX_PERMISSION_DENIED, "Cannot seek directory");
  } else {
    RaiseWith(FErrorCode, FComment, UnsupportedExtension, OnTextSeek, Slot->Data, LineNumber);
    SendStatus(Id);
  }
}

void TSFTPServer::HandleVersionSelect(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  // Allowed only as offered by VERSION; any failure ends the session's SFTP.
  TSftpVersionSelectExtension Select;
  // When the extension was not offered, the data is not even parsed; the client gets the same
  // answer as for a malformed packet.
  if (!FVersionSelect || !LoadRecord(Select, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    Close();
    return;
  }
  // A well-formed number is not enough. If FVersions holds 3 and 6, a request for "4" parses but
  // is refused here.
  if (!FVersions.Contains(Select.Version())) {
    SendStatus(Id, SFTP_ERROR_UNSUPPORTED_VERSION, "Unsupported version");
    Close();
    return;
  }
  // Both version fields change before the status is sent, and the event comes last, so its handler
  // already finds the new version in place.
  FVersion = Select.Version();
  FServerVersion = Select.VersionInt();
  SendStatus(Id, SSH_FX_OK, "");
  if (OnVersionChange) OnVersionChange(*this, FVersion);
}

void TSFTPServer::HandleFilenameTranslationControl(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  if (!FFTranslationControl) {
    SendStatus(Id, SSH_FX_OP_UNSUPPORTED, UnsupportedExtension);
    return;
  }
  TSftpFilenameTranslationExtension Control;
  if (!LoadRecord(Control, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    Close();
    return;
  }
  // The status goes out before the name encoding is switched, the reverse of the order in
  // HandleVersionSelect.
  SendStatus(Id, SSH_FX_OK, "");
  FUseUTF8 = Control.DoTranslate();
  // Without translation the names are in the server's own FFilenameCharset.
  FNegotiatedCharset = FUseUTF8 ? "utf8" : FFilenameCharset;
}

void TSFTPServer::HandleVendorID(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  auto VendorID = std::make_unique<TSftpVendorIDExtension>();
  // Set before loading, because the record converts its texts while it is being decoded.
  VendorID->SetUseUTF8(FUseUTF8);
  if (!LoadRecord(*VendorID, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    return;
  }
  // Replaced only after a successful parse, so a malformed packet leaves an earlier vendor id in
  // place. It does not close the session either.
  FClientVendorID = std::move(VendorID);
  SendStatus(Id, SSH_FX_OK, "");
}

// Serves both forms of the request. Malformed data closes the session here, unlike in the copy,
// space and home directory handlers, which only send a status.
bool TSFTPServer::HandleCheckFile(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  TSftpCheckFileExtension Request;
  Request.SetUseUTF8(FUseUTF8);
  if (!LoadRecord(Request, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    Close();
    return true;
  }
  TSftpCheckFileReply Reply;
  // Decoding fills either the name or the handle and clears the other, so the request's type
  // selects the branch. An empty name or handle, or a form without its event, ends in the last
  // branch and goes to the generic event.
  if (!Request.Name().empty() && OnRequestFileHash) {
    Raise(OnRequestFileHash, Request, Reply);
  } else if (!Request.Handle().empty() && OnRequestFileHashByHandle) {
    TSftpHandle* Slot = ResolveHandle(Request.Handle(), THandleKind::Any);
    if (Slot == nullptr) {
      SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
      return true;
    }
    if (Slot->Directory) {
      SendStatus(Id, SSH_FX_FILE_IS_A_DIRECTORY, InvalidHandle);
      return true;
    }
    Raise(OnRequestFileHashByHandle, Slot->Data, Request, Reply);
  } else {
    return false;
  }
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
    return true;
  }
  const ByteArray Encoded = Reply.Write();
  // Write gives nothing when the event chose an algorithm without a table name or added a hash of
  // the wrong length. A reply with no hashes still carries the algorithm's name, so it is not
  // empty and is sent.
  if (Encoded.empty()) {
    SendStatus(Id, SSH_FX_FAILURE, "Unsupported value");
  } else {
    SendExtendedReply(Id, Encoded);
  }
  return true;
}

// Truncated data and an empty text both give an empty result; the callers reject the two alike.
std::string TSFTPServer::ReadExtensionText(std::span<const uint8_t> Data) const {
  try {
    TSSHReader Reader(Data);
    return ReadText(Reader);
  } catch (const ssh::ESSHError&) {
    return {};
  }
}

bool TSFTPServer::HandleSpaceAvailable(uint32_t Id, std::span<const uint8_t> Data) {
  const std::string Path = ReadExtensionText(Data);
  // Checked before the event is looked for, so an empty path is answered here and does not reach
  // the generic event.
  if (Path.empty()) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    return true;
  }
  if (!OnRequestAvailableSpace) return false;
  TSftpSpaceAvailableReply Reply;
  Raise(OnRequestAvailableSpace, Path, Reply);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
  } else {
    SendExtendedReply(Id, Reply.Write());
  }
  return true;
}

bool TSFTPServer::HandleCopyFile(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  TSftpCopyFileExtension Request;
  Request.SetUseUTF8(FUseUTF8);
  if (!LoadRecord(Request, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    return true;
  }
  if (!OnCopyRemoteFile) return false;
  Raise(OnCopyRemoteFile, Request.Source(), Request.Destination(), Request.Overwrite());
  SendStatus(Id);
  return true;
}

bool TSFTPServer::HandleCopyData(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  TSftpCopyDataExtension Request;
  if (!LoadRecord(Request, Name, Data)) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    return true;
  }
  if (!OnCopyRemoteData) return false;
  // Both handles must resolve as files; one failure is enough to refuse the copy before the event
  // is raised.
  TSftpHandle* From = ResolveHandle(Request.ReadHandle(), THandleKind::File);
  TSftpHandle* To = ResolveHandle(Request.WriteHandle(), THandleKind::File);
  if (From == nullptr || To == nullptr) {
    SendStatus(Id, SSH_FX_INVALID_HANDLE, InvalidHandle);
    return true;
  }
  Raise(OnCopyRemoteData, From->Data, Request.ReadOffset(), To->Data, Request.WriteOffset(), Request.DataLength());
  SendStatus(Id);
  return true;
}

bool TSFTPServer::HandleHomeDirectory(uint32_t Id, std::span<const uint8_t> Data) {
  const std::string Username = ReadExtensionText(Data);
  if (Username.empty()) {
    SendStatus(Id, SFTP_ERROR_INVALID_PACKET, InvalidPacket);
    return true;
  }
  if (!OnRequestHomeDirectory) return false;
  std::string HomeDir;
  Raise(OnRequestHomeDirectory, Username, HomeDir);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
  } else {
    SendNamePath(Id, HomeDir);
  }
  return true;
}

// Shared by get-temp-folder and make-temp-folder, which differ only in the event passed in. Any
// request data is ignored.
bool TSFTPServer::HandleTempFolder(uint32_t Id, const TSFTPServerReturnPathEvent& Event) {
  if (!Event) return false;
  std::string Path;
  Raise(Event, Path);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
  } else {
    SendNamePath(Id, Path);
  }
  return true;
}

void TSFTPServer::HandleOtherExtension(uint32_t Id, const std::string& Name, std::span<const uint8_t> Data) {
  // The handler answers by clearing the code; left alone, the request is unsupported.
  platform::TMemoryStream Response;
  FErrorCode = SSH_FX_OP_UNSUPPORTED;
  FComment = UnsupportedExtension;
  // With no handler, or one that leaves the code alone, the status set above is sent. Bytes a
  // handler wrote to Response go out only if it also set the code to SSH_FX_OK.
  if (OnExtendedRequest)
    OnExtendedRequest(*this, Name, Data.data(), static_cast<int32_t>(Data.size()), Response, FErrorCode, FComment);
  if (FErrorCode != SSH_FX_OK) {
    SendStatus(Id);
  } else {
    SendExtendedReply(Id, Response.Bytes());
  }
}

}  // namespace corvane::sftp
