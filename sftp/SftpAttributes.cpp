// SFTP attribute codec for protocol versions 0 to 6.
#include "sftp/SftpAttributes.h"

#include <cmath>

#include "sftp/SftpWire.h"

namespace corvane::sftp {

namespace {

constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30
constexpr double SecondsPerDay = 86400.0;
// Signed 64-bit, so the divisions that use it stay integral and keep the sign of times before
// 1970.
constexpr int64_t NanosecondsPerSecond = 1000000000;

// The flag bits of ATTRS.
enum : uint32_t {
  FlagSize = 0x00000001,
  // Used in versions 0 to 3 only; the version 4 layout has no field for it and DecodeVersion4
  // masks it out.
  FlagUIDGID = 0x00000002,
  FlagPermissions = 0x00000004,
  FlagATime = 0x00000008,  // both times in versions 0 to 3
  FlagCreateTime = 0x00000010,
  FlagMTime = 0x00000020,
  FlagACL = 0x00000040,
  FlagOwnerGroup = 0x00000080,
  FlagSubSeconds = 0x00000100,
  FlagAttribBits = 0x00000200,
  FlagAllocationSize = 0x00000400,
  FlagTextHint = 0x00000800,
  FlagMimeType = 0x00001000,
  FlagLinkCount = 0x00002000,
  FlagUntranslatedName = 0x00004000,
  FlagCATime = 0x00008000,
  FlagExtended = 0x80000000,
};

// Bits that only version 6 may carry.
constexpr uint32_t Version6Flags = FlagTextHint | FlagMimeType | FlagLinkCount | FlagUntranslatedName | FlagCATime;

// Count says how many slots of Attributes are in use. An unused slot is zero, which is also the
// ordinal of saSize, so a loop over both slots would add saSize to every single-attribute entry.
struct TMaskBit {
  uint32_t Bit;
  TSftpAttribute Attributes[2];
  int Count;
};
constexpr TMaskBit MaskBits[] = {
    {FlagSize, {saSize}, 1},
    {FlagUIDGID, {saUID, saGID}, 2},
    {FlagPermissions, {saPermissions}, 1},
    {FlagATime, {saATime}, 1},
    {FlagCreateTime, {saCTime}, 1},
    {FlagMTime, {saMTime}, 1},
    {FlagACL, {saACL}, 1},
    {FlagOwnerGroup, {saOwner, saGroup}, 2},
    {FlagSubSeconds, {saSubSeconds}, 1},
    {FlagAttribBits, {saAttribBits}, 1},
    {FlagAllocationSize, {saASize}, 1},
    {FlagTextHint, {saTextHint}, 1},
    {FlagMimeType, {saMimeType}, 1},
    {FlagLinkCount, {saLinkCount}, 1},
    {FlagUntranslatedName, {saUName}, 1},
    {FlagCATime, {saCATime}, 1},
    {FlagExtended, {saExtended}, 1},
};

}  // namespace

// Bits without a table entry are dropped. Example: 0x82 is FlagUIDGID and FlagOwnerGroup, which
// gives saUID, saGID, saOwner and saGroup.
TSftpAttributes WireMaskToAttributes(uint32_t Mask) {
  TSftpAttributes Result;
  for (const auto& Entry : MaskBits)
    if (Mask & Entry.Bit)
      for (int I = 0; I < Entry.Count; ++I) Result.Include(Entry.Attributes[I]);
  return Result;
}

// One attribute of a pair is enough to set the shared bit. Example: saGID alone gives 0x2, and
// WireMaskToAttributes turns that back into saUID and saGID, so a round trip can widen the set.
uint32_t AttributesToWireMask(TSftpAttributes Attributes) {
  uint32_t Mask = 0;
  for (const auto& Entry : MaskBits)
    for (int I = 0; I < Entry.Count; ++I)
      if (Attributes.Contains(Entry.Attributes[I])) Mask |= Entry.Bit;
  return Mask;
}

uint8_t TextHintToByte(TSftpTextHint Hint) { return static_cast<uint8_t>(Hint); }

// Any value above 2 becomes thGuessedBinary, so a byte outside the enumeration never reaches a
// TSftpTextHint.
TSftpTextHint TextHintFromByte(uint8_t Value) { return Value <= 2 ? static_cast<TSftpTextHint>(Value) : thGuessedBinary; }

TDateTime UnixTimeToDateTime(int64_t Seconds, uint32_t Nanoseconds) {
  // Example: 43200 seconds give 25569.5 and -43200 give 25568.5. Only the part of Nanoseconds
  // below one second counts. A double near present-day day numbers resolves a little under a
  // microsecond, so single nanoseconds do not survive a trip through TDateTime.
  return static_cast<double>(Seconds) / SecondsPerDay + UnixEpochDays +
         static_cast<double>(Nanoseconds % NanosecondsPerSecond) / (SecondsPerDay * NanosecondsPerSecond);
}

void DateTimeToUnixTime(TDateTime Value, int64_t& Seconds, uint32_t& Nanoseconds) {
  // Whole nanoseconds since 1970, split with floor division so that times before 1970 keep a
  // non-negative fraction and a fraction that rounds up to a full second carries into the
  // seconds. Clamped to what 64 bits of nanoseconds hold (about the years 1677 to 2262).
  constexpr double Limit = 9.2e18;
  double Total = std::round((Value - UnixEpochDays) * SecondsPerDay * NanosecondsPerSecond);
  // The clamp has to come before the cast, because converting a double outside the int64_t range
  // is undefined. The limit lies just below 2^63, about 9.223e18.
  if (!(Total > -Limit)) Total = -Limit;  // also catches NaN
  if (Total > Limit) Total = Limit;
  const auto Nanos = static_cast<int64_t>(Total);
  Seconds = Nanos / NanosecondsPerSecond;
  int64_t Fraction = Nanos % NanosecondsPerSecond;
  // C++ division truncates toward zero, so a negative remainder has to borrow one second. Example:
  // -1 ns divides into 0 s and -1 ns, and becomes -1 s and 999999999 ns.
  if (Fraction < 0) {
    Fraction += NanosecondsPerSecond;
    --Seconds;
  }
  Nanoseconds = static_cast<uint32_t>(Fraction);
}

// --- TSftpExtendedAttribute ---

void TSftpExtendedAttribute::Assign(const TSftpExtendedAttribute& Source) {
  if (&Source == this) return;
  FExtType = Source.FExtType;
  FExtData = Source.FExtData;
  FUseUTF8 = Source.FUseUTF8;
  FRemoteCharset = Source.FRemoteCharset;
}

// The base class has no fields of its own to build from, so name and data end up empty; a
// descendant overrides this to fill them.
void TSftpExtendedAttribute::SaveToBuffer() {
  FExtType.clear();
  FExtData.clear();
}

ByteArray TSftpExtendedAttribute::Write() {
  try {
    // A virtual call, so a descendant's fields are turned into name and data here. It replaces
    // whatever SetExtType and SetExtData stored; on a plain TSftpExtendedAttribute both come out
    // empty.
    SaveToBuffer();
    ByteArray Pair;
    TSftpWriter Writer(Pair);
    Writer.WriteString(FExtType);
    Writer.WriteString(FExtData);
    return Pair;
  } catch (const std::exception&) {
    // The caller learns of a failure only from the empty result. FExtType and FExtData may already
    // have been changed by then.
    return {};
  }
}

// Uses the settings held at the time of the call, so the UTF-8 flag and character set must be in
// place before a descendant converts its fields. RemoteBytes is the opposite direction with the
// same settings.
std::string TSftpExtendedAttribute::RemoteText(std::span<const uint8_t> Bytes) const {
  return ssh::RemoteBytesToString(Bytes, FUseUTF8, FRemoteCharset.ToLocal());
}

ByteArray TSftpExtendedAttribute::RemoteBytes(std::string_view Text) const {
  return ssh::StringToRemoteBytes(Text, FUseUTF8, FRemoteCharset.FromLocal());
}

// --- TSftpFileAttributes ---

TSftpFileType TSftpFileAttributes::FileType() const noexcept {
  // A type byte of 1 to 9 decides alone, and a larger one means unknown whatever the permissions
  // say. Example: byte 2 gives ordinal 1, ftDirectory.
  if (FFileTypeByte >= 1 && FFileTypeByte <= 9) return static_cast<TSftpFileType>(FFileTypeByte - 1);
  if (FFileTypeByte != 0) return ftUnknown;
  // With no type byte, the top four bits of the Unix mode decide. Example: 0x41ED (octal 040755)
  // masks to 0x4000, a directory. This serves versions 0 to 3, whose layout has no type byte.
  switch (FPermissions & 0xF000) {
    case 0x1000: return ftFIFO;
    case 0x2000: return ftCharDevice;
    case 0x4000: return ftDirectory;
    case 0x6000: return ftBlockDevice;
    case 0x8000: return ftFile;
    case 0xA000: return ftSymblink;
    case 0xC000: return ftSocket;
    default: return ftUnknown;
  }
}

bool TSftpFileAttributes::Directory() const noexcept {
  // Either source is enough: versions 0 to 3 bring only the permissions, while later ones bring
  // the type byte and EncodeVersion4 strips 0x4000 from the mode.
  return (FPermissions & 0xF000) == 0x4000 || FFileTypeByte == ftDirectory + 1;
}

void TSftpFileAttributes::SetDirectory(bool Value) noexcept {
  SetFileType(Value ? ftDirectory : ftFile);
  FPermissions |= Value ? 0x4000 : 0x8000;
}

// Rounds half up, relying on the fraction being counted forward from Seconds even before 1970.
// Example: -1 s with 600000000 ns is -0.4 s and gives 0.
int64_t TSftpFileAttributes::RoundedSeconds(TTimeIndex Index) const noexcept {
  const TTime& Time = FTimes[Index];
  return Time.Nanoseconds >= NanosecondsPerSecond / 2 ? Time.Seconds + 1 : Time.Seconds;
}

TDateTime TSftpFileAttributes::DateTimeOf(TTimeIndex Index) const noexcept {
  // Without saSubSeconds the stored fraction still counts, through rounding: 10 s and 700000000 ns
  // read as second 11.
  if (IsAttributeIncluded(saSubSeconds)) return UnixTimeToDateTime(FTimes[Index].Seconds, FTimes[Index].Nanoseconds);
  return UnixTimeToDateTime(RoundedSeconds(Index), 0);
}

void TSftpFileAttributes::SetDateTime(TTimeIndex Index, TDateTime Value) noexcept {
  DateTimeToUnixTime(Value, FTimes[Index].Seconds, FTimes[Index].Nanoseconds);
}

ByteArray TSftpFileAttributes::SaveToBuffer(int32_t Ver) const {
  ByteArray Out;
  TSftpWriter Writer(Out);
  Encode(Writer, Ver);
  return Out;
}

void TSftpFileAttributes::Encode(TSftpWriter& Writer, int32_t Ver) const {
  // Ver is not range-checked: anything below 4 takes the version 3 layout, and a value above 6 is
  // encoded like version 6.
  if (Ver <= 3) {
    EncodeVersion3(Writer);
  } else {
    EncodeVersion4(Writer, Ver);
  }
}

void TSftpFileAttributes::EncodeVersion3(TSftpWriter& Writer) const {
  // IDs and times travel in pairs under one flag, so including one of a pair also sends the
  // other's stored value. Example: with only saMTime included, the access time goes out too, as 0
  // if it was never set.
  const bool HasIDs = IsAttributeIncluded(saUID) || IsAttributeIncluded(saGID);
  const bool HasTimes = IsAttributeIncluded(saATime) || IsAttributeIncluded(saMTime);
  uint32_t Flags = 0;
  if (IsAttributeIncluded(saSize)) Flags |= FlagSize;
  if (HasIDs) Flags |= FlagUIDGID;
  if (IsAttributeIncluded(saPermissions)) Flags |= FlagPermissions;
  if (HasTimes) Flags |= FlagATime;
  if (IsAttributeIncluded(saExtended)) Flags |= FlagExtended;

  // The flag word tells the reader which fields follow, so the fields below must match it exactly
  // and keep the order in which DecodeVersion3 reads them.
  Writer.WriteUInt32(Flags);
  if (Flags & FlagSize) Writer.WriteUInt64(static_cast<uint64_t>(FSize));
  if (HasIDs) {
    Writer.WriteUInt32(FUID);
    Writer.WriteUInt32(FGID);
  }
  if (Flags & FlagPermissions) Writer.WriteUInt32(FPermissions);
  if (HasTimes) {
    // These versions have no field for a fraction, so the seconds are rounded. The cast keeps the
    // low 32 bits, which DecodeVersion3 reads back as unsigned: times from 1970 to early 2106 fit.
    Writer.WriteUInt32(static_cast<uint32_t>(ATimeSeconds()));
    Writer.WriteUInt32(static_cast<uint32_t>(MTimeSeconds()));
  }
  if (Flags & FlagExtended) EncodeExtended(Writer);
}

void TSftpFileAttributes::EncodeVersion4(TSftpWriter& Writer, int32_t Ver) const {
  const bool V5 = Ver >= 5;
  const bool V6 = Ver >= 6;
  const bool SubSeconds = IsAttributeIncluded(saSubSeconds);
  // The times in wire order, each with its flag, when the version carries it.
  const struct {
    TSftpAttribute Attribute;
    TTimeIndex Index;
    uint32_t Flag;
    bool Carried;
  } Times[] = {{saATime, AccessTime, FlagATime, true},
               {saCTime, CreationTime, FlagCreateTime, true},
               {saMTime, ModificationTime, FlagMTime, true},
               {saCATime, ChangeTime, FlagCATime, V6}};

  // An included attribute that this version cannot carry is left out silently, without an error.
  // Example: saMimeType is dropped in versions 4 and 5. The writes below test these flags, so they
  // need few version checks of their own.
  uint32_t Flags = 0;
  if (IsAttributeIncluded(saSize)) Flags |= FlagSize;
  if (V6 && IsAttributeIncluded(saASize)) Flags |= FlagAllocationSize;
  if (IsAttributeIncluded(saOwner) || IsAttributeIncluded(saGroup)) Flags |= FlagOwnerGroup;
  if (IsAttributeIncluded(saPermissions)) Flags |= FlagPermissions;
  if (SubSeconds) Flags |= FlagSubSeconds;
  for (const auto& Time : Times)
    if (Time.Carried && IsAttributeIncluded(Time.Attribute)) Flags |= Time.Flag;
  if (IsAttributeIncluded(saACL)) Flags |= FlagACL;
  if (V5 && IsAttributeIncluded(saAttribBits)) Flags |= FlagAttribBits;
  if (V6 && IsAttributeIncluded(saTextHint)) Flags |= FlagTextHint;
  if (V6 && IsAttributeIncluded(saMimeType)) Flags |= FlagMimeType;
  if (V6 && IsAttributeIncluded(saLinkCount)) Flags |= FlagLinkCount;
  if (V6 && IsAttributeIncluded(saUName)) Flags |= FlagUntranslatedName;
  if (IsAttributeIncluded(saExtended)) Flags |= FlagExtended;

  Writer.WriteUInt32(Flags);
  // Has no flag and is written even when no attribute is included; DecodeVersion4 reads it just as
  // unconditionally.
  Writer.WriteByte(FFileTypeByte);
  if (Flags & FlagSize) Writer.WriteUInt64(static_cast<uint64_t>(FSize));
  if (Flags & FlagAllocationSize) Writer.WriteUInt64(static_cast<uint64_t>(FAllocationSize));
  if (Flags & FlagOwnerGroup) {
    Writer.WriteString(FOwner);
    Writer.WriteString(FGroup);
  }
  // The directory bit does not belong in the permissions of these versions; the type byte says it.
  if (Flags & FlagPermissions) Writer.WriteUInt32(FPermissions & ~0x4000u);
  for (const auto& Time : Times) {
    if (!(Flags & Time.Flag)) continue;
    // One flag governs all times, so either each time written has its nanoseconds after it or none
    // has.
    if (SubSeconds) {
      Writer.WriteInt64(FTimes[Time.Index].Seconds);
      Writer.WriteUInt32(FTimes[Time.Index].Nanoseconds);
    } else {
      Writer.WriteInt64(RoundedSeconds(Time.Index));
    }
  }
  if (Flags & FlagACL) {
    // The ACL is nested as a single string, whose length precedes its content, so it is built in a
    // buffer of its own first.
    ByteArray ACL;
    TSftpWriter ACLWriter(ACL);
    ACLWriter.WriteUInt32(FACLFlags);
    ACLWriter.WriteUInt32(static_cast<uint32_t>(FACEs.size()));
    for (const TSftpACE& ACE : FACEs) {
      ACLWriter.WriteUInt32(ACE.ACEType);
      ACLWriter.WriteUInt32(ACE.ACEFlags);
      ACLWriter.WriteUInt32(ACE.ACEMask);
      ACLWriter.WriteString(ACE.Who);
    }
    Writer.WriteString(ACL);
  }
  if (Flags & FlagAttribBits) {
    Writer.WriteUInt32(FAttribBits);
    // Version 5 has only the word of bits; the word of valid bits follows it from version 6 on.
    // DecodeVersion4 makes the same distinction.
    if (V6) Writer.WriteUInt32(FAttribBitsValid);
  }
  if (Flags & FlagTextHint) Writer.WriteByte(TextHintToByte(FTextHint));
  if (Flags & FlagMimeType) Writer.WriteByteText(FMimeType);
  if (Flags & FlagLinkCount) Writer.WriteUInt32(FLinkCount);
  if (Flags & FlagUntranslatedName) Writer.WriteByteText(FUntranslatedName);
  if (Flags & FlagExtended) EncodeExtended(Writer);
}

void TSftpFileAttributes::EncodeExtended(TSftpWriter& Writer) const {
  Writer.WriteUInt32(static_cast<uint32_t>(FExtended.size()));
  for (const auto& Pair : FExtended) {
    // Name and data go out as stored. SaveToBuffer is not called here, because the base version
    // would erase both.
    Writer.WriteString(Pair->ExtType());
    Writer.WriteString(Pair->ExtData());
  }
}

int32_t TSftpFileAttributes::LoadFromBuffer(const void* Buffer, int32_t Size, int32_t Ver) {
  TSSHReader Reader(Buffer, Size);
  Decode(Reader, Ver);
  // The number of bytes consumed, so a caller can go on behind this structure. Example: Size 100
  // with 60 bytes remaining returns 40.
  return static_cast<int32_t>(Size - static_cast<int32_t>(Reader.Remaining()));
}

void TSftpFileAttributes::Decode(TSSHReader& Reader, int32_t Ver) {
  if (Ver <= 3) {
    DecodeVersion3(Reader);
  } else {
    DecodeVersion4(Reader, Ver);
  }
}

void TSftpFileAttributes::DecodeVersion3(TSSHReader& Reader) {
  const uint32_t Flags = Reader.ReadUInt32();
  // Only the included set and the extended pairs are reset. A field whose flag is absent keeps its
  // earlier value, so check IsAttributeIncluded before using one. The type byte and the ACEs are
  // not touched at all.
  FIncludedAttributes = {};
  FExtended.clear();
  // The set is filled before the values are read, so after an exception on a short packet it can
  // name attributes whose fields still hold old values.
  if (Flags & FlagSize) Include(saSize);
  if (Flags & FlagUIDGID) FIncludedAttributes = FIncludedAttributes | TSftpAttributes{saUID, saGID};
  if (Flags & FlagPermissions) Include(saPermissions);
  if (Flags & FlagATime) FIncludedAttributes = FIncludedAttributes | TSftpAttributes{saATime, saMTime};
  if (Flags & FlagExtended) Include(saExtended);

  if (Flags & FlagSize) FSize = ReadInt64(Reader);
  if (Flags & FlagUIDGID) {
    FUID = Reader.ReadUInt32();
    FGID = Reader.ReadUInt32();
  }
  if (Flags & FlagPermissions) FPermissions = Reader.ReadUInt32();
  if (Flags & FlagATime) {
    // The zero clears any earlier fraction, which would otherwise shift the rounded seconds.
    FTimes[AccessTime] = {Reader.ReadUInt32(), 0};
    FTimes[ModificationTime] = {Reader.ReadUInt32(), 0};
  }
  if (Flags & FlagExtended) DecodeExtended(Reader);
}

void TSftpFileAttributes::DecodeVersion4(TSSHReader& Reader, int32_t Ver) {
  const bool V6 = Ver >= 6;
  uint32_t Flags = Reader.ReadUInt32();
  FExtended.clear();
  FACEs.clear();
  FIncludedAttributes = {};
  if (!V6) {
    // Thrown after the resets above, so a rejected packet leaves no attribute included, no ACEs
    // and no extended pairs.
    if (Flags & Version6Flags) throw ESFTPError("Invalid Packet");
    // Cleared rather than rejected: no bytes are read for such a flag and its attribute is not
    // marked as included. The same goes for FlagAttribBits in version 4.
    Flags &= ~FlagAllocationSize;
    if (Ver < 5) Flags &= ~FlagAttribBits;
  }
  // Without the mask, saUID and saGID would be marked as included although this layout has no
  // field that fills them.
  FIncludedAttributes = WireMaskToAttributes(Flags & ~FlagUIDGID);

  FFileTypeByte = Reader.ReadByte();
  if (Flags & FlagSize) FSize = ReadInt64(Reader);
  if (Flags & FlagAllocationSize) FAllocationSize = ReadInt64(Reader);
  if (Flags & FlagOwnerGroup) {
    FOwner = platform::StringOf(Reader.ReadStringView());
    FGroup = platform::StringOf(Reader.ReadStringView());
  }
  if (Flags & FlagPermissions) FPermissions = Reader.ReadUInt32();
  // The order is the wire order and must match the table in EncodeVersion4. FlagCATime needs no
  // version test, since the check above has already rejected it below version 6.
  const struct {
    uint32_t Flag;
    TTimeIndex Index;
  } Times[] = {{FlagATime, AccessTime}, {FlagCreateTime, CreationTime}, {FlagMTime, ModificationTime}, {FlagCATime, ChangeTime}};
  for (const auto& Time : Times) {
    if (!(Flags & Time.Flag)) continue;
    FTimes[Time.Index].Seconds = ReadInt64(Reader);
    FTimes[Time.Index].Nanoseconds = (Flags & FlagSubSeconds) ? Reader.ReadUInt32() : 0;
  }
  if (Flags & FlagACL) {
    // A separate reader confines the entries to the ACL string, so bytes left over inside it do
    // not disturb the fields that follow. An empty string is accepted as no entries and leaves
    // FACLFlags as it was.
    TSSHReader ACL(Reader.ReadStringView());
    if (!ACL.AtEnd()) {
      FACLFlags = ACL.ReadUInt32();
      // The count comes from the packet and is not used to reserve memory; if it exceeds the data,
      // a read past the end raises and stops the loop.
      for (uint32_t Count = ACL.ReadUInt32(); Count > 0; --Count) {
        TSftpACE ACE;
        ACE.ACEType = ACL.ReadUInt32();
        ACE.ACEFlags = ACL.ReadUInt32();
        ACE.ACEMask = ACL.ReadUInt32();
        ACE.Who = platform::StringOf(ACL.ReadStringView());
        FACEs.push_back(std::move(ACE));
      }
    }
  }
  if (Flags & FlagAttribBits) {
    FAttribBits = Reader.ReadUInt32();
    if (V6) FAttribBitsValid = Reader.ReadUInt32();
  }
  if (Flags & FlagTextHint) FTextHint = TextHintFromByte(Reader.ReadByte());
  if (Flags & FlagMimeType) FMimeType = Reader.ReadStringBytes();
  if (Flags & FlagLinkCount) FLinkCount = Reader.ReadUInt32();
  if (Flags & FlagUntranslatedName) FUntranslatedName = Reader.ReadStringBytes();
  if (Flags & FlagExtended) DecodeExtended(Reader);
}

void TSftpFileAttributes::DecodeExtended(TSSHReader& Reader) {
  for (uint32_t Count = Reader.ReadUInt32(); Count > 0; --Count) {
    auto Pair = std::make_unique<TSftpExtendedAttribute>();
    Pair->SetExtType(platform::StringOf(Reader.ReadStringView()));
    const auto Data = Reader.ReadStringView();
    Pair->SetExtData(ByteArray(Data.begin(), Data.end()));
    // Added only once name and data have both been read, so a failure midway leaves only complete
    // pairs in the list.
    FExtended.push_back(std::move(Pair));
  }
}

void TSftpFileAttributes::CopyTo(TSftpFileAttributes* Dst) const {
  // Each field is copied by hand, since the copy operations are deleted. A new field has to be
  // added here as well, and Clear depends on that too.
  if (Dst == nullptr || Dst == this) return;
  Dst->FFileTypeByte = FFileTypeByte;
  Dst->FSize = FSize;
  Dst->FAllocationSize = FAllocationSize;
  Dst->FUID = FUID;
  Dst->FGID = FGID;
  Dst->FPermissions = FPermissions;
  Dst->FIncludedAttributes = FIncludedAttributes;
  Dst->FOwner = FOwner;
  Dst->FGroup = FGroup;
  for (int I = 0; I < 4; ++I) Dst->FTimes[I] = FTimes[I];
  Dst->FAttribBits = FAttribBits;
  Dst->FAttribBitsValid = FAttribBitsValid;
  Dst->FACLFlags = FACLFlags;
  Dst->FTextHint = FTextHint;
  Dst->FMimeType = FMimeType;
  Dst->FLinkCount = FLinkCount;
  Dst->FUntranslatedName = FUntranslatedName;
  Dst->FACEs = FACEs;
  // The pairs are recreated as objects owned by Dst, so pointers obtained earlier from its
  // GetExtendedAttribute become invalid.
  Dst->FExtended.clear();
  for (const auto& Pair : FExtended) {
    const int32_t Index = Dst->AddExtendedAttribute();
    Dst->FExtended[Index]->SetExtType(Pair->ExtType());
    Dst->FExtended[Index]->SetExtData(Pair->ExtData());
  }
}

void TSftpFileAttributes::Clear() {
  // Copying a default-constructed object keeps the initial values in one place, the member
  // initializers of the class.
  TSftpFileAttributes Empty;
  Empty.CopyTo(this);
}

int32_t TSftpFileAttributes::AddACE() {
  // Growth can move the entries, so a pointer from GetACE must not be kept across this call; the
  // returned index stays valid until an entry is removed or the list is replaced.
  FACEs.emplace_back();
  return static_cast<int32_t>(FACEs.size()) - 1;
}

TSftpACE* TSftpFileAttributes::GetACE(int32_t Index) {
  return Index >= 0 && Index < ACECount() ? &FACEs[Index] : nullptr;
}

void TSftpFileAttributes::RemoveACE(int32_t Index) {
  // An index out of range is ignored. Later entries move down by one, so a loop that removes
  // entries should run from the end.
  if (Index >= 0 && Index < ACECount()) FACEs.erase(FACEs.begin() + Index);
}

int32_t TSftpFileAttributes::AddExtendedAttribute() {
  // Each pair is a heap object of its own, so pointers to existing pairs survive growth of the
  // list, unlike those from GetACE.
  FExtended.push_back(std::make_unique<TSftpExtendedAttribute>());
  return static_cast<int32_t>(FExtended.size()) - 1;
}

TSftpExtendedAttribute* TSftpFileAttributes::GetExtendedAttribute(int32_t Index) {
  return Index >= 0 && Index < ExtendedAttributeCount() ? FExtended[Index].get() : nullptr;
}

void TSftpFileAttributes::RemoveExtendedAttribute(int32_t Index) {
  if (Index >= 0 && Index < ExtendedAttributeCount()) FExtended.erase(FExtended.begin() + Index);
}

// --- TSftpFileInfo ---

void TSftpFileInfo::CopyTo(TSftpFileInfo& FileInfo) const {
  if (&FileInfo == this) return;
  FileInfo.FName = FName;
  FileInfo.FLongName = FLongName;
  FAttributes.CopyTo(&FileInfo.FAttributes);
}

void TSftpFileInfo::Clear() {
  FName.clear();
  FLongName.clear();
  FAttributes.Clear();
  // Must follow FAttributes.Clear, which sets the type byte to 0. This stores 5 (ordinal 4 plus
  // one), with which FileType answers ftUnknown without consulting the permissions.
  FAttributes.SetFileType(ftUnknown);
}

}  // namespace corvane::sftp
