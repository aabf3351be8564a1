// Flag-word conversions of the SFTP vocabulary.
#include "sftp/SftpTypes.h"

namespace corvane::sftp {

namespace {

// Translates between the flag words of SFTP packets and the enum sets that handlers work with, and
// lowers status codes to what a client's version knows. One bit table serves both directions of
// the mode conversion and another both directions of the lock conversion, so a new table entry is
// read and written alike. The disposition in the low three bits is a number, not three flags, so
// it is handled apart from the tables. No state is kept between calls.
constexpr uint32_t DispositionMask = 7;

// The open-flag bits that map one to one onto a mode (versions 5 and 6).
struct TModeBit {
  uint32_t Bit;
  TSftpFileOpenMode Mode;
};
constexpr TModeBit ModeBits[] = {
    {0x008, fmAppend}, {0x010, fmAppendAtomic}, {0x020, fmText}, {0x400, fmNoFollow}, {0x800, fmDeleteOnClose}};

struct TAccessBit {
  uint32_t Bit;
  TSftpFileOpenAccessItem Item;
};
constexpr TAccessBit AccessBits[] = {
    {0x040, faReadLock}, {0x080, faWriteLock}, {0x100, faDeleteLock}, {0x200, faBlockAdvisory}};

}  // namespace

TSftpFileOpenModes OpenFlagsToOpenModes(uint32_t Flags) {
  TSftpFileOpenModes Modes;
  switch (Flags & DispositionMask) {
    case 0: Modes = {fmCreate, fmExcl}; break;
    case 1: Modes = {fmCreate, fmTruncate}; break;
    case 3: Modes = {fmOpenOrCreate}; break;
    case 4: Modes = {fmTruncate}; break;
    default: break;  // 2 opens an existing file; 5 to 7 name nothing
  }
  // Bits add to the disposition's modes: 0x00B is disposition 3 plus 0x008 and gives
  // fmOpenOrCreate with fmAppend.
  for (const auto& Entry : ModeBits)
    if (Flags & Entry.Bit) Modes.Include(Entry.Mode);
  return Modes;
}

uint32_t OpenModesToOpenFlags(TSftpFileOpenModes Modes) {
  const bool Truncate = Modes.Contains(fmTruncate);
  uint32_t Flags;
  // fmOpenOrCreate is tested first and so wins over fmCreate. fmExcl is not consulted: fmCreate
  // without fmTruncate already gives 0, "create new".
  if (Modes.Contains(fmOpenOrCreate)) {
    Flags = Truncate ? 1 : 3;
  } else if (Modes.Contains(fmCreate)) {
    Flags = Truncate ? 1 : 0;
  } else {
    Flags = Truncate ? 4 : 2;
  }
  for (const auto& Entry : ModeBits)
    if (Modes.Contains(Entry.Mode)) Flags |= Entry.Bit;
  return Flags;
}

TSftpFileOpenAccess BlockFlagsToAccess(uint32_t Flags) {
  TSftpFileOpenAccess Access;
  for (const auto& Entry : AccessBits)
    if (Flags & Entry.Bit) Access.Include(Entry.Item);
  return Access;
}

uint32_t AccessToBlockFlags(TSftpFileOpenAccess Access) {
  uint32_t Flags = 0;
  for (const auto& Entry : AccessBits)
    if (Access.Contains(Entry.Item)) Flags |= Entry.Bit;
  return Flags;
}

TSftpRenameFlags RenameFlagsFromWire(uint32_t Flags) { return TSftpRenameFlags::FromMask(static_cast<uint8_t>(Flags & 7)); }

TSftpRealpathControl RealpathControlFromWire(uint8_t Control) {
  switch (Control) {
    case 2: return rcStatIf;
    case 3: return rcStatAlways;
    default: return rcNoCheck;
  }
}

int32_t StatusCodeForVersion(int32_t Code, int32_t Version) {
  // From version 6 on the limit is the code itself, so every code from 0 up passes unchanged; a
  // negative one still ends as SSH_FX_FAILURE.
  const int32_t Highest = Version <= svSFTP3   ? SSH_FX_OP_UNSUPPORTED
                          : Version == svSFTP4 ? SSH_FX_NO_MEDIA
                          : Version == svSFTP5 ? SSH_FX_LOCK_CONFLICT
                                               : Code;
  if (Code >= SSH_FX_OK && Code <= Highest) return Code;
  // Version 5 stops at 17, so SSH_FX_CANNOT_DELETE (22) becomes SSH_FX_PERMISSION_DENIED; version
  // 3 stops at 8, so SSH_FX_FILE_ALREADY_EXISTS (11) becomes SSH_FX_FAILURE.
  switch (Code) {
    case SSH_FX_NO_SUCH_PATH:
      return SSH_FX_NO_SUCH_FILE;
    case SSH_FX_WRITE_PROTECT:
    case SSH_FX_CANNOT_DELETE:
      return SSH_FX_PERMISSION_DENIED;
    default:
      return SSH_FX_FAILURE;
  }
}

}  // namespace corvane::sftp
