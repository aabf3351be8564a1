// SFTP extension records.
#include "sftp/SftpExtensions.h"

#include <strings.h>

#include <algorithm>

#include "sftp/SftpWire.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {

namespace {

// Translates SFTP extension records between typed fields and the pair of extension type and data
// bytes. LoadFromBuffer checks the type set beforehand, then decodes the data; SaveToBuffer writes
// the type and data anew from the fields. Several records keep the decoding in a separate Decode,
// run through ReadsCleanly so that truncated data becomes a false result instead of an exception.
// Each Assign copies the base part first and then the fields of its own class. Field order must
// stay the same in the reading and writing halves of a record.
constexpr const char* NewlineName = "newline";
constexpr const char* NewlineVendorName = "newline@vandyke.com";

// "1" to "6" as a version; nothing for any other text.
bool VersionFromText(std::string_view Text, TSftpVersion& Version) {
  // The length test keeps out "10" and "03". On failure Version is left as it was.
  if (Text.size() != 1 || Text[0] < '1' || Text[0] > '6') return false;
  Version = static_cast<TSftpVersion>(Text[0] - '0');
  return true;
}

// Runs a record's field reader; a field that runs past the data gives false.
template <typename TRead>
bool ReadsCleanly(TRead&& Read) {
  try {
    Read();
    return true;
  } catch (const ssh::ESSHError&) {
    return false;
  }
}

}  // namespace

// --- newline ---

void TSftpNewlineExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  FNewline = SameClass<TSftpNewlineExtension>(Source).FNewline;
}

// The type decides how the data is read: the plain name carries bare bytes, the alias may come in
// either form, and any other type clears the stored newline.
bool TSftpNewlineExtension::LoadFromBuffer() {
  if (ExtType() == NewlineName) {
    FNewline = ExtData();
    return true;
  }
  if (ExtType() == NewlineVendorName) {
    // This alias has been sent both as the bare bytes and wrapped in a string.
    if (!ExtData().empty() && ExtData()[0] == 0) {
      TSSHReader Reader(ExtData());
      const auto Newline = Reader.ReadStringView();
      FNewline.assign(Newline.begin(), Newline.end());
    } else {
      FNewline = ExtData();
    }
    return true;
  }
  FNewline.clear();
  return false;
}

// Written under the standard name as bare bytes, even if it was loaded from the alias.
void TSftpNewlineExtension::SaveToBuffer() {
  SetExtType(NewlineName);
  SetExtData(FNewline);
}

// --- versions ---

void TSftpVersionsExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpVersionsExtension>(Source);
  FVersions = Typed.FVersions;
  FVersionsStr = Typed.FVersionsStr;
}

// Splits the list at commas and collects the versions it recognises. Unknown entries are skipped
// without failing, so "2,3,x,6" gives 2, 3 and 6, and an empty text gives an empty set.
bool TSftpVersionsExtension::LoadFromBuffer() {
  if (ExtType() != "versions") return false;
  FVersionsStr = ByteTextFromBytes(ExtData());
  FVersions = {};
  std::string_view Rest = FVersionsStr;
  while (true) {
    const size_t Comma = Rest.find(',');
    TSftpVersion Version;
    // Without a further comma, Comma is npos and substr takes the whole remainder, so the last
    // entry is handled before the loop ends.
    if (VersionFromText(Rest.substr(0, Comma), Version)) FVersions.Include(Version);
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return true;
}

// Rebuilds the text from the set, in ascending order and without duplicates, so a loaded "6,3,3"
// is saved as "3,6". Version 0 is not written.
void TSftpVersionsExtension::SaveToBuffer() {
  FVersionsStr.clear();
  for (int Version = svSFTP1; Version <= svSFTP6; ++Version) {
    if (!FVersions.Contains(static_cast<TSftpVersion>(Version))) continue;
    if (!FVersionsStr.empty()) FVersionsStr += ',';
    FVersionsStr += static_cast<char>('0' + Version);
  }
  SetExtType("versions");
  SetExtData(ByteTextToBytes(FVersionsStr));
}

// --- filename-translation-control ---

void TSftpFilenameTranslationExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  FDoTranslate = SameClass<TSftpFilenameTranslationExtension>(Source).FDoTranslate;
}

bool TSftpFilenameTranslationExtension::LoadFromBuffer() {
  if (ExtType() != "filename-translation-control" || ExtData().empty()) return false;
  // Only the first byte counts, and any value but 0 means translate; saving normalises it to 1.
  FDoTranslate = ExtData()[0] != 0;
  return true;
}

void TSftpFilenameTranslationExtension::SaveToBuffer() {
  SetExtType("filename-translation-control");
  SetExtData({static_cast<uint8_t>(FDoTranslate ? 1 : 0)});
}

// --- filename-charset ---

void TSftpFilenameCharsetExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  FCharset = SameClass<TSftpFilenameCharsetExtension>(Source).FCharset;
}

bool TSftpFilenameCharsetExtension::LoadFromBuffer() {
  if (ExtType() != "filename-charset") return false;
  FCharset = ByteTextFromBytes(ExtData());
  return true;
}

void TSftpFilenameCharsetExtension::SaveToBuffer() {
  SetExtType("filename-charset");
  SetExtData(ByteTextToBytes(FCharset));
}

// --- version-select ---

void TSftpVersionSelectExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpVersionSelectExtension>(Source);
  FVersion = Typed.FVersion;
  FVersionStr = Typed.FVersionStr;
}

void TSftpVersionSelectExtension::SetVersionInt(int32_t Value) noexcept {
  // Values outside the range are ignored and the previous version stays. The check also keeps the
  // cast within the declared versions.
  if (Value >= svSFTP0 && Value <= svSFTP6) FVersion = static_cast<TSftpVersion>(Value);
}

bool TSftpVersionSelectExtension::LoadFromBuffer() {
  if (ExtType() != "version-select") return false;
  TSSHReader Reader(ExtData());
  // The text is kept even when it is not a version from 1 to 6; FVersion then retains its former
  // value and the result is false.
  FVersionStr = Reader.ReadStringBytes();
  return VersionFromText(FVersionStr, FVersion);
}

void TSftpVersionSelectExtension::SaveToBuffer() {
  // For version 0 the stored text is written unchanged; otherwise the digit replaces it, so
  // version 4 is sent as "4".
  if (FVersion >= svSFTP1) FVersionStr = std::string(1, static_cast<char>('0' + FVersion));
  SetExtType("version-select");
  ByteArray Data;
  TSftpWriter(Data).WriteByteText(FVersionStr);
  SetExtData(std::move(Data));
}

// --- supported, supported2 ---

void TSftpSupportedExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpSupportedExtension>(Source);
  if (&Typed == this) return;
  FSupportedAttributes = Typed.FSupportedAttributes;
  FSupportedAttribBits = Typed.FSupportedAttribBits;
  FSupportedAccessModes = Typed.FSupportedAccessModes;
  FSupportedOpenModes = Typed.FSupportedOpenModes;
  FSupportedAccessMask = Typed.FSupportedAccessMask;
  FMaxReadSize = Typed.FMaxReadSize;
  FOpenBlockVector = Typed.FOpenBlockVector;
  FBlockVector = Typed.FBlockVector;
  FSupportedAttrExtensions = Typed.FSupportedAttrExtensions;
  FSupportedExtensions = Typed.FSupportedExtensions;
  FVersion = Typed.FVersion;
}

void TSftpSupportedExtension::Clear() {
  FSupportedAttributes = {};
  FSupportedAttribBits = 0;
  FSupportedAccessModes = {};
  FSupportedOpenModes = {};
  FSupportedAccessMask = 0;
  FMaxReadSize = 0;
  FOpenBlockVector = 0;
  FBlockVector = 0;
  FSupportedAttrExtensions.clear();
  FSupportedExtensions.clear();
  FVersion = 0;
}

// Clear sets FVersion to 0 and nothing here changes it, so a caller must choose 1 or 2 before
// SaveToBuffer uses the layouts below.
void TSftpSupportedExtension::FillDefault() {
  Clear();
  FSupportedAttributes = AllSftpAttributes;
  FSupportedAttribBits = 0xFFF;
  FSupportedOpenModes = TSftpFileOpenModes::FromMask(0x7FF);
  FSupportedAccessModes = TSftpFileOpenAccess::FromMask(0x0F);
  FSupportedAccessMask = 0x1F01FF;
  // Sixteen set bits mark every mode that SetVectorBit can address as supported.
  FOpenBlockVector = 0xFFFF;
  FBlockVector = 0xFFFF;
  FSupportedExtensions = {NewlineName,   NewlineVendorName, "version-select", "filename-translation-control",
                          "text-seek",   "vendor-id",       "check-file",     "space-available",
                          "home-directory", "copy-file",    "copy-data",      "get-temp-folder",
                          "make-temp-folder"};
}

// FVersion selects the layout: 1 writes "supported", 2 writes "supported2", and any other value is
// left to the base class.
void TSftpSupportedExtension::SaveToBuffer() {
  if (FVersion != 1 && FVersion != 2) {
    TSftpExtendedAttribute::SaveToBuffer();
    return;
  }
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteUInt32(AttributesToWireMask(FSupportedAttributes));
  Writer.WriteUInt32(FSupportedAttribBits);
  // Open modes and access modes share one 32-bit word; Decode takes both sets out of that same
  // word.
  Writer.WriteUInt32(OpenModesToOpenFlags(FSupportedOpenModes) | AccessToBlockFlags(FSupportedAccessModes));
  Writer.WriteUInt32(FSupportedAccessMask);
  Writer.WriteUInt32(FMaxReadSize);
  // The second layout adds the two vectors and puts a count before each name list. The first has
  // no count: its names simply run to the end of the data.
  if (FVersion == 2) {
    Writer.WriteUInt16(FOpenBlockVector);
    Writer.WriteUInt16(FBlockVector);
    Writer.WriteUInt32(static_cast<uint32_t>(FSupportedAttrExtensions.size()));
    for (const auto& Name : FSupportedAttrExtensions) Writer.WriteByteText(Name);
    Writer.WriteUInt32(static_cast<uint32_t>(FSupportedExtensions.size()));
  }
  for (const auto& Name : FSupportedExtensions) Writer.WriteByteText(Name);
  SetExtType(FVersion == 2 ? "supported2" : "supported");
  SetExtData(std::move(Data));
}

// Fails as a whole: the record is cleared before decoding and again when the type is unknown or a
// field is cut off, so no half-read values remain.
bool TSftpSupportedExtension::LoadFromBuffer() {
  Clear();
  bool Known = false;
  if (ReadsCleanly([&] { Known = Decode(); }) && Known) return true;
  Clear();
  return false;
}

bool TSftpSupportedExtension::Decode() {
  const bool First = ExtType() == "supported" && ExtData().size() >= 24;
  // Five 32-bit words, two 16-bit vectors and two 32-bit counts add up to 20 + 4 + 8 = 32 bytes,
  // the size with both lists empty.
  const bool Second = ExtType() == "supported2" && ExtData().size() >= 32;
  if (!First && !Second) return false;
  TSSHReader Reader(ExtData());
  FSupportedAttributes = WireMaskToAttributes(Reader.ReadUInt32());
  FSupportedAttribBits = Reader.ReadUInt32();
  const uint32_t OpenFlags = Reader.ReadUInt32();
  FSupportedOpenModes = OpenFlagsToOpenModes(OpenFlags);
  FSupportedAccessModes = BlockFlagsToAccess(OpenFlags);
  FSupportedAccessMask = Reader.ReadUInt32();
  FMaxReadSize = Reader.ReadUInt32();
  if (First) {
    while (!Reader.AtEnd()) FSupportedExtensions.push_back(Reader.ReadStringBytes());
    // Set last, so the version is non-zero only after everything was read, and saving the record
    // again uses the layout it came in.
    FVersion = 1;
    return true;
  }
  FOpenBlockVector = Reader.ReadUInt16();
  FBlockVector = Reader.ReadUInt16();
  // The count comes from the other side and is not used to reserve memory. One that is too large
  // ends when the reader runs out of data, which LoadFromBuffer turns into false.
  for (uint32_t Count = Reader.ReadUInt32(); Count > 0; --Count) FSupportedAttrExtensions.push_back(Reader.ReadStringBytes());
  for (uint32_t Count = Reader.ReadUInt32(); Count > 0; --Count) FSupportedExtensions.push_back(Reader.ReadStringBytes());
  FVersion = 2;
  return true;
}

void TSftpSupportedExtension::SetVectorBit(uint16_t& Vector, int32_t Mode, bool Supported) noexcept {
  // The mask keeps the shift within 16 bits, so Mode 3 sets the value 8 and Mode 17 wraps round to
  // bit 1.
  const auto Bit = static_cast<uint16_t>(1u << (Mode & 15));
  Vector = static_cast<uint16_t>(Supported ? Vector | Bit : Vector & ~Bit);
}

// Ignores case, unlike the exact comparison of request names in HandleExtended. Lengths are
// compared first because strncasecmp looks only at the first Name.size() characters; without that,
// "copy" would match "copy-file". The view need not end in a zero byte, so the length has to be
// passed.
bool TSftpSupportedExtension::Contains(const std::vector<std::string>& List, std::string_view Name) {
  return std::any_of(List.begin(), List.end(), [Name](const std::string& Item) {
    return Item.size() == Name.size() && ::strncasecmp(Item.data(), Name.data(), Name.size()) == 0;
  });
}

// Keeps the list free of names that differ only in case: adding one that is present and removing
// one that is absent both change nothing.
void TSftpSupportedExtension::SetMember(std::vector<std::string>& List, std::string_view Name, bool Present) {
  const auto Match = std::find_if(List.begin(), List.end(), [Name](const std::string& Item) {
    return Item.size() == Name.size() && ::strncasecmp(Item.data(), Name.data(), Name.size()) == 0;
  });
  if (Present && Match == List.end()) List.emplace_back(Name);
  // Adding may have invalidated Match. Present is tested first, so the old iterator is not touched
  // in that case.
  if (!Present && Match != List.end()) List.erase(Match);
}

// --- vendor-id ---

// Version 1.0.0.0: "a.b" as the product version, a.b.c.d packed in 16-bit parts as the build.
TSftpVendorIDExtension::TSftpVendorIDExtension()
    : FVendorName("Corvane"), FProductName("Corvane SFTP"), FProductVersion("1.0"), FBuildNumber(int64_t{1} << 48) {
  // Encodes the defaults at once, so a new record has its type and data ready without a separate
  // save. In a constructor the call resolves to this class's own version.
  SaveToBuffer();
}

void TSftpVendorIDExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpVendorIDExtension>(Source);
  FVendorName = Typed.FVendorName;
  FProductName = Typed.FProductName;
  FProductVersion = Typed.FProductVersion;
  FBuildNumber = Typed.FBuildNumber;
}

bool TSftpVendorIDExtension::LoadFromBuffer() {
  // Three 4-byte string lengths and the 8-byte build number make 20 bytes, the size with all texts
  // empty.
  if (ExtType() != "vendor-id" || ExtData().size() < 20) return false;
  return ReadsCleanly([this] { Decode(); });
}

// Fields are stored as they are read. If a later one is cut off, the earlier ones already hold the
// new values, so the record should not be used after a failed load.
void TSftpVendorIDExtension::Decode() {
  TSSHReader Reader(ExtData());
  FVendorName = RemoteText(Reader.ReadStringView());
  FProductName = RemoteText(Reader.ReadStringView());
  FProductVersion = RemoteText(Reader.ReadStringView());
  FBuildNumber = ReadInt64(Reader);
}

void TSftpVendorIDExtension::SaveToBuffer() {
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteString(RemoteBytes(FVendorName));
  Writer.WriteString(RemoteBytes(FProductName));
  Writer.WriteString(RemoteBytes(FProductVersion));
  Writer.WriteInt64(FBuildNumber);
  SetExtType("vendor-id");
  SetExtData(std::move(Data));
}

// --- check-file ---

TSftpCheckFileExtension::TSftpCheckFileExtension() : FHashAlgorithms("md5,sha1,sha224,sha256,sha384,sha512,crc32") {}

void TSftpCheckFileExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpCheckFileExtension>(Source);
  FName = Typed.FName;
  FHandle = Typed.FHandle;
  FHashAlgorithms = Typed.FHashAlgorithms;
  FStartOffset = Typed.FStartOffset;
  FDataLength = Typed.FDataLength;
  FBlockSize = Typed.FBlockSize;
}

bool TSftpCheckFileExtension::LoadFromBuffer() {
  // Two 4-byte string lengths, two 8-byte numbers and the 4-byte block size make 28 bytes, the
  // least a request can have.
  if ((ExtType() != "check-file-handle" && ExtType() != "check-file-name") || ExtData().size() < 28) return false;
  return ReadsCleanly([this] { Decode(); });
}

void TSftpCheckFileExtension::Decode() {
  TSSHReader Reader(ExtData());
  const auto File = Reader.ReadStringView();
  // A handle is an opaque run of bytes and is copied unchanged, while a name goes through the text
  // conversion. The other field is cleared so that a reused record cannot carry both, which
  // HandleCheckFile and SaveToBuffer depend on.
  if (ExtType() == "check-file-handle") {
    FHandle.assign(File.begin(), File.end());
    FName.clear();
  } else {
    FName = RemoteText(File);
    FHandle.clear();
  }
  FHashAlgorithms = Reader.ReadStringBytes();
  FStartOffset = ReadInt64(Reader);
  FDataLength = ReadInt64(Reader);
  FBlockSize = Reader.ReadUInt32();
}

void TSftpCheckFileExtension::SaveToBuffer() {
  ByteArray Data;
  TSftpWriter Writer(Data);
  // The handle takes precedence: if both are set, the name is not sent. The type written always
  // matches the field chosen.
  if (FHandle.empty()) {
    SetExtType("check-file-name");
    Writer.WriteString(RemoteBytes(FName));
  } else {
    SetExtType("check-file-handle");
    Writer.WriteString(FHandle);
  }
  Writer.WriteByteText(FHashAlgorithms);
  Writer.WriteInt64(FStartOffset);
  Writer.WriteInt64(FDataLength);
  Writer.WriteUInt32(FBlockSize);
  SetExtData(std::move(Data));
}

// --- copy-file ---

void TSftpCopyFileExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpCopyFileExtension>(Source);
  FSource = Typed.FSource;
  FDestination = Typed.FDestination;
  FOverwrite = Typed.FOverwrite;
}

bool TSftpCopyFileExtension::LoadFromBuffer() {
  if (ExtType() != "copy-file") return false;
  // There is no minimum size test here; ReadsCleanly alone catches short data. If the destination
  // is cut off, FSource is already replaced while FDestination and FOverwrite keep their old
  // values.
  return ReadsCleanly([this] { Decode(); });
}

void TSftpCopyFileExtension::Decode() {
  TSSHReader Reader(ExtData());
  FSource = RemoteText(Reader.ReadStringView());
  FDestination = RemoteText(Reader.ReadStringView());
  FOverwrite = Reader.ReadBoolean();
}

void TSftpCopyFileExtension::SaveToBuffer() {
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteString(RemoteBytes(FSource));
  Writer.WriteString(RemoteBytes(FDestination));
  // The flag has to stay last, where Decode expects it after the two paths.
  Writer.WriteBoolean(FOverwrite);
  SetExtType("copy-file");
  SetExtData(std::move(Data));
}

// --- copy-data ---

void TSftpCopyDataExtension::Assign(const TSftpExtendedAttribute& Source) {
  TSftpExtendedAttribute::Assign(Source);
  const auto& Typed = SameClass<TSftpCopyDataExtension>(Source);
  FReadHandle = Typed.FReadHandle;
  FReadOffset = Typed.FReadOffset;
  FWriteHandle = Typed.FWriteHandle;
  FWriteOffset = Typed.FWriteOffset;
  FDataLength = Typed.FDataLength;
}

bool TSftpCopyDataExtension::LoadFromBuffer() {
  if (ExtType() != "copy-data") return false;
  return ReadsCleanly([this] { Decode(); });
}

// Each handle is followed by its own offset, and the length comes last. With 4-byte handles the
// data is 8 + 8 + 8 + 8 + 8 = 40 bytes, counting each handle's length prefix.
void TSftpCopyDataExtension::Decode() {
  TSSHReader Reader(ExtData());
  const auto ReadHandle = Reader.ReadStringView();
  // Copied out of the extension data, so the handle stays valid when that data is replaced.
  FReadHandle.assign(ReadHandle.begin(), ReadHandle.end());
  FReadOffset = ReadInt64(Reader);
  const auto WriteHandle = Reader.ReadStringView();
  FWriteHandle.assign(WriteHandle.begin(), WriteHandle.end());
  FWriteOffset = ReadInt64(Reader);
  FDataLength = ReadInt64(Reader);
}

void TSftpCopyDataExtension::SaveToBuffer() {
  ByteArray Data;
  TSftpWriter Writer(Data);
  // Handles are written as raw bytes, without the charset conversion used for paths, because the
  // server must get back exactly what it issued.
  Writer.WriteString(FReadHandle);
  Writer.WriteInt64(FReadOffset);
  Writer.WriteString(FWriteHandle);
  Writer.WriteInt64(FWriteOffset);
  Writer.WriteInt64(FDataLength);
  SetExtType("copy-data");
  SetExtData(std::move(Data));
}

}  // namespace corvane::sftp
