// What SFTP says about one file (the ATTRS structure of protocol versions 0 to 6) and its wire
// codec, one listing entry, the engine's exception and the name/data pair that extended
// attributes and every extension record are built on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/EnumSet.h"
#include "platform/Exceptions.h"
#include "sftp/SftpWire.h"
#include "ssh/SSHRemoteText.h"

namespace corvane::sftp {

using platform::ByteArray;
using platform::EBaseError;
using platform::TDateTime;


// Raised with "Invalid Packet" by the attribute decoder and "Invalid parameter" by assignments
// between records of different classes.
CORVANE_DECLARE_EXCEPTION(ESFTPError, EBaseError);

enum TSftpAttribute : uint8_t {
  saSize = 0,
  saOwner,
  saGroup,
  saUID,
  saGID,
  saPermissions,
  saATime,
  saMTime,
  saCTime,
  saSubSeconds,
  saAttribBits,
  saACL,
  saExtended,
  saCATime,
  saASize,
  saTextHint,
  saMimeType,
  saLinkCount,
  saUName
};
using TSftpAttributes = platform::TEnumSet<TSftpAttribute, uint32_t>;
inline constexpr TSftpAttributes AllSftpAttributes = TSftpAttributes::FromMask(0x7FFFF);

// The wire type byte is the ordinal plus one.
enum TSftpFileType : uint8_t {
  ftFile = 0,
  ftDirectory,
  ftSymblink,
  ftSpecial,
  ftUnknown,
  ftSocket,
  ftCharDevice,
  ftBlockDevice,
  ftFIFO
};

enum TSftpTextHint : uint8_t { thKnownText = 0, thGuessedText, thKnownBinary, thGuessedBinary };

// Attribute flag words of versions 4 to 6 (and the masks of the "supported" records).
TSftpAttributes WireMaskToAttributes(uint32_t Mask);
uint32_t AttributesToWireMask(TSftpAttributes Attributes);

uint8_t TextHintToByte(TSftpTextHint Hint);
TSftpTextHint TextHintFromByte(uint8_t Value);

// Seconds since 1970-01-01 UTC with nanoseconds, to and from day numbers since 1899-12-30.
TDateTime UnixTimeToDateTime(int64_t Seconds, uint32_t Nanoseconds);
void DateTimeToUnixTime(TDateTime Value, int64_t& Seconds, uint32_t& Nanoseconds);

// A name and its data: an extended attribute of ATTRS, and the base of every extension record.
// Names (and every other "byte string" that is a name) are kept as the bytes that came.
class TSftpExtendedAttribute {
public:
  TSftpExtendedAttribute() = default;
  virtual ~TSftpExtendedAttribute() = default;
  TSftpExtendedAttribute(const TSftpExtendedAttribute&) = delete;
  TSftpExtendedAttribute& operator=(const TSftpExtendedAttribute&) = delete;

  virtual void AssignTo(TSftpExtendedAttribute& Dest) const { Dest.Assign(*this); }
  // Copies name, data and text settings; descendants then require Source of their own class.
  virtual void Assign(const TSftpExtendedAttribute& Source);
  // Parses ExtType/ExtData into the record's own fields; false when they are not the record's.
  virtual bool LoadFromBuffer() { return false; }
  // Builds ExtType/ExtData from the record's own fields.
  virtual void SaveToBuffer();
  // SaveToBuffer, then name and data as two strings (a VERSION extension pair); empty when
  // building fails.
  ByteArray Write();

  const std::string& ExtType() const noexcept { return FExtType; }
  void SetExtType(std::string Value) { FExtType = std::move(Value); }
  const ByteArray& ExtData() const noexcept { return FExtData; }
  void SetExtData(ByteArray Value) { FExtData = std::move(Value); }
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }
  // The peer's character set for this record's texts; empty for none (then UseUTF8 decides).
  // An unknown name raises EConvertError and changes nothing.
  const std::string& RemoteCharset() const noexcept { return FRemoteCharset.Name(); }
  void SetRemoteCharset(std::string_view Value) { FRemoteCharset.SetName(Value); }

protected:
  // Remote text of this record's fields, by its remote character set or UTF-8 flag.
  std::string RemoteText(std::span<const uint8_t> Bytes) const;
  ByteArray RemoteBytes(std::string_view Text) const;

private:
  std::string FExtType;
  ByteArray FExtData;
  bool FUseUTF8 = true;
  ssh::TSSHRemoteCharset FRemoteCharset;
};

// Source as a TRecord, or ESFTPError "Invalid parameter" (assignments between records).
template <typename TRecord, typename TBase>
const TRecord& SameClass(const TBase& Source) {
  const auto* Typed = dynamic_cast<const TRecord*>(&Source);
  if (Typed == nullptr) throw ESFTPError("Invalid parameter");
  return *Typed;
}

// One entry of an ACL.
struct TSftpACE {
  uint32_t ACEType = 0;
  uint32_t ACEFlags = 0;
  uint32_t ACEMask = 0;
  std::string Who;
};

class TSftpFileAttributes {
public:
  TSftpFileAttributes() = default;
  TSftpFileAttributes(const TSftpFileAttributes&) = delete;
  TSftpFileAttributes& operator=(const TSftpFileAttributes&) = delete;

  bool IsAttributeIncluded(TSftpAttribute Attribute) const noexcept { return FIncludedAttributes.Contains(Attribute); }

  // The ATTRS encoding for protocol version Ver.
  ByteArray SaveToBuffer(int32_t Ver) const;
  // The same, written by Writer (the engine builds replies with it in place).
  void Encode(TSftpWriter& Writer, int32_t Ver) const;
  // Decodes ATTRS for version Ver and returns the bytes used. Raises ssh::ESSHError "Invalid
  // size" on a short field and ESFTPError "Invalid Packet" on a version-6 flag below version 6;
  // what was decoded before the failure stays.
  int32_t LoadFromBuffer(const void* Buffer, int32_t Size, int32_t Ver);
  void Decode(TSSHReader& Reader, int32_t Ver);
  // Copies every field into Dst, replacing its ACEs and extended pairs; nothing for null.
  void CopyTo(TSftpFileAttributes* Dst) const;
  // Back to the state after construction.
  void Clear();

  TSftpAttributes IncludedAttributes() const noexcept { return FIncludedAttributes; }
  void SetIncludedAttributes(TSftpAttributes Value) noexcept { FIncludedAttributes = Value; }
  void Include(TSftpAttribute Attribute) noexcept { FIncludedAttributes.Include(Attribute); }

  uint8_t FileTypeByte() const noexcept { return FFileTypeByte; }
  void SetFileTypeByte(uint8_t Value) noexcept { FFileTypeByte = Value; }
  TSftpFileType FileType() const noexcept;
  void SetFileType(TSftpFileType Value) noexcept { FFileTypeByte = static_cast<uint8_t>(Value + 1); }
  bool Directory() const noexcept;
  void SetDirectory(bool Value) noexcept;

  int64_t Size() const noexcept { return FSize; }
  void SetSize(int64_t Value) noexcept { FSize = Value; }
  int64_t AllocationSize() const noexcept { return FAllocationSize; }
  void SetAllocationSize(int64_t Value) noexcept { FAllocationSize = Value; }
  const std::string& Owner() const noexcept { return FOwner; }
  void SetOwner(std::string Value) { FOwner = std::move(Value); }
  const std::string& Group() const noexcept { return FGroup; }
  void SetGroup(std::string Value) { FGroup = std::move(Value); }
  uint32_t UID() const noexcept { return FUID; }
  void SetUID(uint32_t Value) noexcept { FUID = Value; }
  uint32_t GID() const noexcept { return FGID; }
  void SetGID(uint32_t Value) noexcept { FGID = Value; }

  uint32_t Permissions() const noexcept { return FPermissions; }
  void SetPermissions(uint32_t Value) noexcept { FPermissions = Value; }
  bool UserRead() const noexcept { return PermissionBit(0x100); }
  void SetUserRead(bool Value) noexcept { SetPermissionBit(0x100, Value); }
  bool UserWrite() const noexcept { return PermissionBit(0x80); }
  void SetUserWrite(bool Value) noexcept { SetPermissionBit(0x80, Value); }
  bool UserExecute() const noexcept { return PermissionBit(0x40); }
  void SetUserExecute(bool Value) noexcept { SetPermissionBit(0x40, Value); }
  bool GroupRead() const noexcept { return PermissionBit(0x20); }
  void SetGroupRead(bool Value) noexcept { SetPermissionBit(0x20, Value); }
  bool GroupWrite() const noexcept { return PermissionBit(0x10); }
  void SetGroupWrite(bool Value) noexcept { SetPermissionBit(0x10, Value); }
  bool GroupExecute() const noexcept { return PermissionBit(0x8); }
  void SetGroupExecute(bool Value) noexcept { SetPermissionBit(0x8, Value); }
  bool OtherRead() const noexcept { return PermissionBit(0x4); }
  void SetOtherRead(bool Value) noexcept { SetPermissionBit(0x4, Value); }
  bool OtherWrite() const noexcept { return PermissionBit(0x2); }
  void SetOtherWrite(bool Value) noexcept { SetPermissionBit(0x2, Value); }
  bool OtherExecute() const noexcept { return PermissionBit(0x1); }
  void SetOtherExecute(bool Value) noexcept { SetPermissionBit(0x1, Value); }
  bool UIDBit() const noexcept { return PermissionBit(0x800); }
  void SetUIDBit(bool Value) noexcept { SetPermissionBit(0x800, Value); }
  bool GIDBit() const noexcept { return PermissionBit(0x400); }
  void SetGIDBit(bool Value) noexcept { SetPermissionBit(0x400, Value); }
  bool StickyBit() const noexcept { return PermissionBit(0x200); }
  void SetStickyBit(bool Value) noexcept { SetPermissionBit(0x200, Value); }

  // Each time as whole seconds since 1970 (Int64), the nanoseconds beside them (MS), the low
  // 32 bits of the seconds (Cardinal), the seconds rounded by the nanoseconds (Seconds), and a
  // day number (whole seconds unless saSubSeconds is included). Setting one leaves
  // IncludedAttributes alone.
  int64_t ATimeInt64() const noexcept { return FTimes[AccessTime].Seconds; }
  void SetATimeInt64(int64_t Value) noexcept { FTimes[AccessTime].Seconds = Value; }
  uint32_t ATimeMS() const noexcept { return FTimes[AccessTime].Nanoseconds; }
  void SetATimeMS(uint32_t Value) noexcept { FTimes[AccessTime].Nanoseconds = Value; }
  uint32_t ATimeCardinal() const noexcept { return static_cast<uint32_t>(ATimeInt64()); }
  void SetATimeCardinal(uint32_t Value) noexcept { SetATimeInt64(Value); }
  int64_t ATimeSeconds() const noexcept { return RoundedSeconds(AccessTime); }
  TDateTime ATime() const noexcept { return DateTimeOf(AccessTime); }
  void SetATime(TDateTime Value) noexcept { SetDateTime(AccessTime, Value); }

  int64_t MTimeInt64() const noexcept { return FTimes[ModificationTime].Seconds; }
  void SetMTimeInt64(int64_t Value) noexcept { FTimes[ModificationTime].Seconds = Value; }
  uint32_t MTimeMS() const noexcept { return FTimes[ModificationTime].Nanoseconds; }
  void SetMTimeMS(uint32_t Value) noexcept { FTimes[ModificationTime].Nanoseconds = Value; }
  uint32_t MTimeCardinal() const noexcept { return static_cast<uint32_t>(MTimeInt64()); }
  void SetMTimeCardinal(uint32_t Value) noexcept { SetMTimeInt64(Value); }
  int64_t MTimeSeconds() const noexcept { return RoundedSeconds(ModificationTime); }
  TDateTime MTime() const noexcept { return DateTimeOf(ModificationTime); }
  void SetMTime(TDateTime Value) noexcept { SetDateTime(ModificationTime, Value); }

  int64_t CTimeInt64() const noexcept { return FTimes[CreationTime].Seconds; }
  void SetCTimeInt64(int64_t Value) noexcept { FTimes[CreationTime].Seconds = Value; }
  uint32_t CTimeMS() const noexcept { return FTimes[CreationTime].Nanoseconds; }
  void SetCTimeMS(uint32_t Value) noexcept { FTimes[CreationTime].Nanoseconds = Value; }
  uint32_t CTimeCardinal() const noexcept { return static_cast<uint32_t>(CTimeInt64()); }
  void SetCTimeCardinal(uint32_t Value) noexcept { SetCTimeInt64(Value); }
  int64_t CTimeSeconds() const noexcept { return RoundedSeconds(CreationTime); }
  TDateTime CTime() const noexcept { return DateTimeOf(CreationTime); }
  void SetCTime(TDateTime Value) noexcept { SetDateTime(CreationTime, Value); }

  int64_t CATimeInt64() const noexcept { return FTimes[ChangeTime].Seconds; }
  void SetCATimeInt64(int64_t Value) noexcept { FTimes[ChangeTime].Seconds = Value; }
  uint32_t CATimeMS() const noexcept { return FTimes[ChangeTime].Nanoseconds; }
  void SetCATimeMS(uint32_t Value) noexcept { FTimes[ChangeTime].Nanoseconds = Value; }
  uint32_t CATimeCardinal() const noexcept { return static_cast<uint32_t>(CATimeInt64()); }
  void SetCATimeCardinal(uint32_t Value) noexcept { SetCATimeInt64(Value); }
  int64_t CATimeSeconds() const noexcept { return RoundedSeconds(ChangeTime); }
  TDateTime CATime() const noexcept { return DateTimeOf(ChangeTime); }
  void SetCATime(TDateTime Value) noexcept { SetDateTime(ChangeTime, Value); }

  uint32_t AttribBits() const noexcept { return FAttribBits; }
  void SetAttribBits(uint32_t Value) noexcept { FAttribBits = Value; }
  uint32_t AttribBitsValid() const noexcept { return FAttribBitsValid; }
  void SetAttribBitsValid(uint32_t Value) noexcept { FAttribBitsValid = Value; }
  uint32_t ACLFlags() const noexcept { return FACLFlags; }
  void SetACLFlags(uint32_t Value) noexcept { FACLFlags = Value; }
  TSftpTextHint TextHint() const noexcept { return FTextHint; }
  void SetTextHint(TSftpTextHint Value) noexcept { FTextHint = Value; }
  const std::string& MimeType() const noexcept { return FMimeType; }
  void SetMimeType(std::string Value) { FMimeType = std::move(Value); }
  uint32_t LinkCount() const noexcept { return FLinkCount; }
  void SetLinkCount(uint32_t Value) noexcept { FLinkCount = Value; }
  const std::string& UntranslatedName() const noexcept { return FUntranslatedName; }
  void SetUntranslatedName(std::string Value) { FUntranslatedName = std::move(Value); }

  int32_t ACECount() const noexcept { return static_cast<int32_t>(FACEs.size()); }
  int32_t AddACE();
  TSftpACE* GetACE(int32_t Index);
  void RemoveACE(int32_t Index);
  void ClearACEs() noexcept { FACEs.clear(); }

  int32_t ExtendedAttributeCount() const noexcept { return static_cast<int32_t>(FExtended.size()); }
  int32_t AddExtendedAttribute();
  TSftpExtendedAttribute* GetExtendedAttribute(int32_t Index);
  void RemoveExtendedAttribute(int32_t Index);
  void ClearExtendedAttributes() noexcept { FExtended.clear(); }

private:
  enum TTimeIndex : uint8_t { AccessTime = 0, ModificationTime, CreationTime, ChangeTime };
  struct TTime {
    int64_t Seconds = 0;
    uint32_t Nanoseconds = 0;
  };

  bool PermissionBit(uint32_t Bit) const noexcept { return (FPermissions & Bit) != 0; }
  void SetPermissionBit(uint32_t Bit, bool Value) noexcept { FPermissions = Value ? FPermissions | Bit : FPermissions & ~Bit; }
  int64_t RoundedSeconds(TTimeIndex Index) const noexcept;
  TDateTime DateTimeOf(TTimeIndex Index) const noexcept;
  void SetDateTime(TTimeIndex Index, TDateTime Value) noexcept;

  void EncodeVersion3(TSftpWriter& Writer) const;
  void EncodeVersion4(TSftpWriter& Writer, int32_t Ver) const;
  void EncodeExtended(TSftpWriter& Writer) const;
  void DecodeVersion3(TSSHReader& Reader);
  void DecodeVersion4(TSSHReader& Reader, int32_t Ver);
  void DecodeExtended(TSSHReader& Reader);

  TSftpAttributes FIncludedAttributes;
  uint8_t FFileTypeByte = 0;
  int64_t FSize = 0;
  int64_t FAllocationSize = 0;
  std::string FOwner;
  std::string FGroup;
  uint32_t FUID = 0;
  uint32_t FGID = 0;
  uint32_t FPermissions = 0;
  TTime FTimes[4];
  uint32_t FAttribBits = 0;
  uint32_t FAttribBitsValid = 0;
  uint32_t FACLFlags = 0;
  std::vector<TSftpACE> FACEs;
  std::vector<std::unique_ptr<TSftpExtendedAttribute>> FExtended;
  TSftpTextHint FTextHint = thKnownText;
  std::string FMimeType;
  uint32_t FLinkCount = 0;
  std::string FUntranslatedName;
};

// One listing entry: a name, the ls -l line that versions 0 to 3 show, and the attributes.
class TSftpFileInfo {
public:
  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  const std::string& LongName() const noexcept { return FLongName; }
  void SetLongName(std::string Value) { FLongName = std::move(Value); }
  TSftpFileAttributes& Attributes() noexcept { return FAttributes; }
  const TSftpFileAttributes& Attributes() const noexcept { return FAttributes; }

  void CopyTo(TSftpFileInfo& FileInfo) const;
  // Empty name and long name, no attributes, file type unknown.
  void Clear();

private:
  std::string FName;
  std::string FLongName;
  TSftpFileAttributes FAttributes;
};

}  // namespace corvane::sftp
