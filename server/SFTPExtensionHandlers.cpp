// The SFTP extensions that the session serves: file hashes ("check-file"), the vendor
// identification of VERSION, and free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "server/ConfinedPath.h"
#include "server/SFTPHandleState.h"
#include "server/SFTPSessionHandlers.h"
#include "server/SessionTrace.h"

namespace corvane::server {

using namespace sftp;

namespace {

void Fail(int32_t& Code, std::string& Comment, int32_t AsCode, std::string AsComment) {
  Code = AsCode;
  Comment = std::move(AsComment);
}

struct THashName {
  std::string_view Name;
  int32_t Algorithm;
};
// Names are compared exactly, so "SHA256" in capitals matches no entry.
constexpr std::array<THashName, 6> HashNames = {{{"md5", crypto::ALG_HASH_MD5},
                                                  {"sha1", crypto::ALG_HASH_SHA1},
                                                  {"sha224", crypto::ALG_HASH_SHA224},
                                                  {"sha256", crypto::ALG_HASH_SHA256},
                                                  {"sha384", crypto::ALG_HASH_SHA384},
                                                  {"sha512", crypto::ALG_HASH_SHA512}}};

// Blocks smaller than this would let a request ask for a digest per handful of bytes.
constexpr int64_t MinimumBlockSize = 256;
// The hashes of one reply must fit into one packet, with room for the algorithm's name.
constexpr int64_t MaxReplyHashBytes = TSFTPServer::MaxPacketLength - 1024;
// Files are read in pieces of this size, so a request needs the same small buffer for a file of
// any length.
constexpr size_t ReadPiece = 16384;

constexpr const char* DownloadRefused = "User is not allowed to download files here. Permission denied.";

}  // namespace

// Hashes a range of an open regular file, either as a whole or in blocks with one digest each. For
// 1000 bytes in blocks of 300 the reply holds four digests, over 300, 300, 300 and 100 bytes.
// False means a refused request or a failed read, and the callers turn it into an error status.
// The range, block size and reply size are all checked before the first byte is read.
bool TSftpSessionHandlers::CalculateFileHash(int Handle, const std::string& RealPath, const TSftpCheckFileExtension& Extension,
                                             TSftpCheckFileReply& Reply) {
  TSessionTrace Trace(FContext.ThreadID, "CalculateFileHash");
  // Takes the first name of the list: "sha256,md5" gives "sha256". Without a comma, find returns
  // npos and substr keeps the whole text.
  const std::string_view Requested = std::string_view(Extension.HashAlgorithms()).substr(0, Extension.HashAlgorithms().find(','));
  const THashName* Chosen = nullptr;
  for (const THashName& Entry : HashNames) {
    if (Entry.Name == Requested) Chosen = &Entry;
  }
  struct stat Status {};
  if (Chosen == nullptr || ::fstat(Handle, &Status) != 0 || !S_ISREG(Status.st_mode)) return false;

  const int64_t Start = Extension.StartOffset();
  if (Start < 0 || Start > Status.st_size) return false;
  // The range asked for; blocks never reach past it.
  int64_t Remaining = Extension.DataLength() != 0 ? Extension.DataLength() : Status.st_size - Start;
  // The length is compared with what is left after Start, which avoids a sum that could overflow.
  // A Start at the very end leaves nothing to hash and is refused here, as is an empty file.
  if (Remaining <= 0 || Remaining > Status.st_size - Start) return false;
  const int64_t BlockSize = Extension.BlockSize() != 0 ? int64_t{Extension.BlockSize()} : Remaining;
  // The minimum gives way to a short range: 100 bytes may be hashed as one block of 100, but 1000
  // bytes not in blocks of 100.
  if (BlockSize < std::min(MinimumBlockSize, Remaining)) return false;
  // Rounds up so that a short last block counts: (1000 + 299) / 300 is 4.
  const int64_t Blocks = (Remaining + BlockSize - 1) / BlockSize;
  crypto::THashFunction Hash(Chosen->Algorithm);
  const int64_t DigestSize = crypto::THashFunction::GetDigestSizeBits(Chosen->Algorithm) / 8;
  // The first test also keeps the division from dividing by zero. Dividing the limit, and not
  // multiplying Blocks, cannot overflow.
  if (DigestSize <= 0 || Blocks > MaxReplyHashBytes / DigestSize) return false;

  Reply.SetHashAlgorithm(Chosen->Algorithm);
  Reply.Hashes().clear();
  std::array<uint8_t, ReadPiece> Buffer;
  int64_t Position = Start;
  for (int64_t Block = 0; Block < Blocks; ++Block) {
    // Remaining shrinks with each read, so the last block gets what is left: 100 bytes in the
    // example of 1000 and 300.
    int64_t Left = std::min(BlockSize, Remaining);
    while (Left > 0) {
      // pread takes its own position and leaves the descriptor's offset alone, so hashing through
      // an open handle does not move it.
      const ssize_t Got = ::pread(Handle, Buffer.data(), static_cast<size_t>(std::min<int64_t>(Left, ReadPiece)), Position);
      if (Got < 0 && errno == EINTR) continue;
      // Zero bytes here mean that the file became shorter after its size was read; the digest
      // would cover less than was asked for, so the whole request fails.
      if (Got <= 0) return false;
      Hash.Update(Buffer.data(), static_cast<int32_t>(Got));
      Left -= Got;
      Remaining -= Got;
      Position += Got;
    }
    Reply.Hashes().push_back(Hash.Finish());
    // Without the reset, the next block would not start from a fresh state.
    Hash.Reset();
  }
  LogUser(172, " requests " + std::string(Chosen->Name) + " hash of file " + RealPath);
  return true;
}

void TSftpSessionHandlers::ReqFileHash(TSftpCheckFileExtension& Extension, TSftpCheckFileReply& Reply, int32_t& Code,
                                       std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "ReqFileHash");
  TMappedPath Mapped;
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Mapped = Map(Normalize(Extension.Name()));
  }
  // A hash tells about the contents, so it needs the same right as a download.
  if (!Mapped.Rights.canGetFile()) {
    LogUser(367, " not allowed to download file " + Extension.Name() + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, DownloadRefused);
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe; the type check
  // that follows then turns the pipe away.
  const platform::TDescriptor Handle = OpenBeneath(Mapped, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  struct stat Status {};
  // Only a regular file is hashed: a device could be read forever.
  if (!Handle.Valid() || ::fstat(Handle.Get(), &Status) != 0 || !S_ISREG(Status.st_mode))
    return Fail(Code, Comment, SSH_FX_EOF, "Cannot open file");
  if (!CalculateFileHash(Handle.Get(), Mapped.RealPath, Extension, Reply)) Fail(Code, Comment, SSH_FX_EOF, "Operation failed");
}

void TSftpSessionHandlers::ReqFileHashByHandle(void* Data, TSftpCheckFileExtension& Extension, TSftpCheckFileReply& Reply,
                                               int32_t& Code, std::string& Comment) {
  const TOpenFile* File = FileOf(Data);
  if (File == nullptr) return Fail(Code, Comment, SSH_FX_INVALID_HANDLE, "Invalid handle");
  // Tests the right kept with the open file and hashes through its descriptor, so a rename since
  // the open does not matter.
  if (!File->CanGetFile) {
    LogUser(367, " not allowed to download file " + File->RealPath + " (permission denied)");
    return Fail(Code, Comment, SSH_FX_PERMISSION_DENIED, DownloadRefused);
  }
  if (!CalculateFileHash(File->Handle.Get(), File->RealPath, Extension, Reply)) Fail(Code, Comment, SSH_FX_EOF, "Operation failed");
}

// The values pass through the session so that scripts can see and replace them: set first, then
// the scripts run, then whatever the fields hold is sent. One lock spans all three steps, so no
// other holder of it can change the fields in between.
void TSftpSessionHandlers::SendVendorID(TSftpVendorIDExtension& VendorID, bool& Send) {
  TSessionTrace Trace(FContext.ThreadID, "SendVendorID");
  core::TSSHSession& Session = FContext.Session;
  std::lock_guard Lock(Session.ScriptLock());
  Session.SetSID_ProductName(FContext.SoftwareName);
  Session.SetSID_VendorID(FContext.VendorID);
  Session.SetSID_Version(FContext.Version);
  Session.SetSID_BuildNo(FContext.BuildNo);
  RunScripts(core::htBeforeSendSoftwareID, "");
  VendorID.SetProductName(Session.SID_ProductName());
  VendorID.SetVendorName(Session.SID_VendorID());
  VendorID.SetProductVersion(Session.SID_Version());
  VendorID.SetBuildNumber(Session.SID_BuildNo());
  Send = true;
}

void TSftpSessionHandlers::RequestAvailableSpace(const std::string& Path, TSftpSpaceAvailableReply& Reply, int32_t& Code,
                                                 std::string& Comment) {
  TSessionTrace Trace(FContext.ThreadID, "RequestAvailableSpace");
  TMappedPath Mapped;
  {
    std::lock_guard Lock(FContext.Session.ScriptLock());
    Mapped = Map(Normalize(Path));
  }
  if (!Mapped.Valid) return Fail(Code, Comment, SSH_FX_OP_UNSUPPORTED, "Command not supported");
  // O_PATH only locates the entry and needs no right to read it, which is enough for fstatvfs.
  const platform::TDescriptor Handle = OpenBeneath(Mapped, O_PATH);
  struct statvfs Volume {};
  if (!Handle.Valid() || ::fstatvfs(Handle.Get(), &Volume) != 0) {
    return Fail(Code, Comment, SSH_FX_NO_SUCH_FILE, "No such file or directory");
  }
  // f_blocks, f_bfree and f_bavail count in units of f_frsize: 1000 blocks of 4096 give 4096000
  // bytes. f_bfree includes blocks reserved for privileged users, while f_bavail leaves them out,
  // so the two unused figures can differ.
  const auto Unit = static_cast<int64_t>(Volume.f_frsize);
  Reply.SetBytesOnDevice(static_cast<int64_t>(Volume.f_blocks) * Unit);
  Reply.SetUnusedBytesOnDevice(static_cast<int64_t>(Volume.f_bfree) * Unit);
  Reply.SetBytesAvailableToUser(static_cast<int64_t>(Volume.f_blocks) * Unit);
  Reply.SetUnusedBytesAvailableToUser(static_cast<int64_t>(Volume.f_bavail) * Unit);
  Reply.SetBytesPerAllocationUnit(static_cast<uint32_t>(Volume.f_frsize));
  Comment = "Available space details sent";
}

}  // namespace corvane::server
