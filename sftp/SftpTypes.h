// The SFTP vocabulary shared by the engine, its records and the owner's handlers: protocol
// versions, open modes, lock modes, rename flags and REALPATH control, with the conversions
// between these sets and the flag words of the wire.
#pragma once

#include <cstdint>

#include "platform/EnumSet.h"

namespace corvane::sftp {

// Packet types.
enum : uint8_t {
  SSH_FXP_INIT = 1,
  SSH_FXP_VERSION = 2,
  SSH_FXP_OPEN = 3,
  SSH_FXP_CLOSE = 4,
  SSH_FXP_READ = 5,
  SSH_FXP_WRITE = 6,
  SSH_FXP_LSTAT = 7,
  SSH_FXP_FSTAT = 8,
  SSH_FXP_SETSTAT = 9,
  SSH_FXP_FSETSTAT = 10,
  SSH_FXP_OPENDIR = 11,
  SSH_FXP_READDIR = 12,
  SSH_FXP_REMOVE = 13,
  SSH_FXP_MKDIR = 14,
  SSH_FXP_RMDIR = 15,
  SSH_FXP_REALPATH = 16,
  SSH_FXP_STAT = 17,
  SSH_FXP_RENAME = 18,
  SSH_FXP_READLINK = 19,
  SSH_FXP_SYMLINK = 20,
  SSH_FXP_LINK = 21,
  SSH_FXP_BLOCK = 22,
  SSH_FXP_UNBLOCK = 23,
  SSH_FXP_STATUS = 101,
  SSH_FXP_HANDLE = 102,
  SSH_FXP_DATA = 103,
  SSH_FXP_NAME = 104,
  SSH_FXP_ATTRS = 105,
  SSH_FXP_EXTENDED = 200,
  SSH_FXP_EXTENDED_REPLY = 201,
};

// Status codes of STATUS replies and of the events' error pair; 100 and 101 are the engine's own
// (reported to its error event).
enum : int32_t {
  SSH_FX_OK = 0,
  SSH_FX_EOF = 1,
  SSH_FX_NO_SUCH_FILE = 2,
  SSH_FX_PERMISSION_DENIED = 3,
  SSH_FX_FAILURE = 4,
  SSH_FX_BAD_MESSAGE = 5,
  SSH_FX_OP_UNSUPPORTED = 8,
  SSH_FX_INVALID_HANDLE = 9,
  SSH_FX_NO_SUCH_PATH = 10,
  SSH_FX_FILE_ALREADY_EXISTS = 11,
  SSH_FX_WRITE_PROTECT = 12,
  SSH_FX_NO_MEDIA = 13,
  SSH_FX_NO_SPACE_ON_FILESYSTEM = 14,
  SSH_FX_QUOTA_EXCEEDED = 15,
  SSH_FX_LOCK_CONFLICT = 17,
  SSH_FX_CANNOT_DELETE = 22,
  SSH_FX_FILE_IS_A_DIRECTORY = 24,
  SFTP_ERROR_UNSUPPORTED_VERSION = 100,
  SFTP_ERROR_INVALID_PACKET = 101,
};

enum TSftpVersion : uint8_t { svSFTP0 = 0, svSFTP1, svSFTP2, svSFTP3, svSFTP4, svSFTP5, svSFTP6 };
using TSftpVersions = platform::TEnumSet<TSftpVersion, uint8_t>;
inline constexpr TSftpVersions AllSftpVersions = TSftpVersions::FromMask(0x7F);

enum TSftpFileOpenMode : uint8_t {
  fmRead = 0,
  fmWrite,
  fmAppend,
  fmCreate,
  fmTruncate,
  fmExcl,
  fmText,
  fmOpenOrCreate,
  fmAppendAtomic,
  fmNoFollow,
  fmDeleteOnClose
};
using TSftpFileOpenModes = platform::TEnumSet<TSftpFileOpenMode, uint16_t>;

enum TSftpFileOpenAccessItem : uint8_t { faReadLock = 0, faWriteLock, faDeleteLock, faBlockAdvisory };
using TSftpFileOpenAccess = platform::TEnumSet<TSftpFileOpenAccessItem, uint8_t>;

enum TSftpRenameFlag : uint8_t { rfOverwrite = 0, rfAtomic, rfNative };
using TSftpRenameFlags = platform::TEnumSet<TSftpRenameFlag, uint8_t>;

enum TSftpRealpathControl : uint8_t { rcNoCheck = 0, rcStatIf, rcStatAlways };

// The disposition (low three bits) and the flag bits of a version 5/6 OPEN. "Create new"
// (disposition 0) gives fmCreate with fmExcl, so that a handler never mistakes it for
// "open or create" and overwrites an existing file. Dispositions 5 to 7 give no mode.
TSftpFileOpenModes OpenFlagsToOpenModes(uint32_t Flags);
uint32_t OpenModesToOpenFlags(TSftpFileOpenModes Modes);

// The lock bits 0x40 to 0x200 of an open-flags word or a BLOCK lock mask.
TSftpFileOpenAccess BlockFlagsToAccess(uint32_t Flags);
uint32_t AccessToBlockFlags(TSftpFileOpenAccess Access);

TSftpRenameFlags RenameFlagsFromWire(uint32_t Flags);
TSftpRealpathControl RealpathControlFromWire(uint8_t Control);

// The status code a client of Version is sent for Code: versions 0 to 3 know the codes up to
// SSH_FX_OP_UNSUPPORTED, version 4 up to SSH_FX_NO_MEDIA and version 5 up to
// SSH_FX_LOCK_CONFLICT, so later codes become the nearest one they know.
int32_t StatusCodeForVersion(int32_t Code, int32_t Version);

}  // namespace corvane::sftp
