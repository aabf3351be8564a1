// The SFTP extension records: the pairs that VERSION announces (newline, supported or
// supported2, versions, filename-charset, vendor-id) and the data of the extended requests the
// engine understands (version-select, filename-translation-control, vendor-id, check-file,
// copy-file, copy-data). Each reads and writes ExtType/ExtData of its base pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sftp/SftpAttributes.h"
#include "sftp/SftpTypes.h"

namespace corvane::sftp {

// The newline convention; read also under its vendor alias "newline@vandyke.com".
class TSftpNewlineExtension : public TSftpExtendedAttribute {
public:
  // Takes the base type, so a caller can hand in a generic name and data pair without knowing its
  // concrete class.
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  // The setters change only the typed field, so this has to run after the last setter and before
  // the pair is sent; otherwise ExtData still holds the old bytes.
  void SaveToBuffer() override;

  const ByteArray& Newline() const noexcept { return FNewline; }
  // Taken by value and moved: a temporary gives up its bytes without a copy, while a named array
  // is copied and stays with the caller.
  void SetNewline(ByteArray Value) { FNewline = std::move(Value); }

private:
  // Raw bytes rather than text, because a line end such as 13 10 consists of control characters.
  ByteArray FNewline;
};

// The versions a server accepts, as digits joined by ",".
class TSftpVersionsExtension : public TSftpExtendedAttribute {
public:
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  TSftpVersions Versions() const noexcept { return FVersions; }
  // Replaces the set alone. VersionsStr() keeps its earlier text, so the two can disagree until
  // the record is saved or loaded again.
  void SetVersions(TSftpVersions Value) noexcept { FVersions = Value; }
  // The text last built or parsed.
  const std::string& VersionsStr() const noexcept { return FVersionsStr; }

private:
  TSftpVersions FVersions;
  std::string FVersionsStr;
};

// The data of a filename-translation-control request, reduced to a single yes or no.
class TSftpFilenameTranslationExtension : public TSftpExtendedAttribute {
public:
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  bool DoTranslate() const noexcept { return FDoTranslate; }
  void SetDoTranslate(bool Value) noexcept { FDoTranslate = Value; }

private:
  // A record that was neither loaded nor set asks for no translation.
  bool FDoTranslate = false;
};

// Holds the charset as a plain name. The setter accepts any string, so whether a converter for it
// exists has to be settled by the user of the record.
class TSftpFilenameCharsetExtension : public TSftpExtendedAttribute {
public:
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  const std::string& Charset() const noexcept { return FCharset; }
  void SetCharset(std::string Value) { FCharset = std::move(Value); }

private:
  std::string FCharset;
};

// Keeps the chosen version twice, as an enum value and as text. SetVersion and SetVersionStr each
// change one of the two and leave the other, so a caller that uses both must keep them in step.
class TSftpVersionSelectExtension : public TSftpExtendedAttribute {
public:
  void Assign(const TSftpExtendedAttribute& Source) override;
  // Raises ssh::ESSHError "Invalid size" when the data is too short for its string.
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  TSftpVersion Version() const noexcept { return FVersion; }
  void SetVersion(TSftpVersion Value) noexcept { FVersion = Value; }
  // 1 to 6 for versions 1 to 6, else 0; setting a value outside 0 to 6 changes nothing.
  int32_t VersionInt() const noexcept { return FVersion >= svSFTP1 ? FVersion : 0; }
  // Gives no sign of a refused value: on a record at version 3, setting 9 leaves VersionInt() at
  // 3. A caller that needs to know must read the value back.
  void SetVersionInt(int32_t Value) noexcept;
  const std::string& VersionStr() const noexcept { return FVersionStr; }
  void SetVersionStr(std::string Value) { FVersionStr = std::move(Value); }

private:
  // The state before any choice; VersionInt() reports it as 0.
  TSftpVersion FVersion = svSFTP0;
  std::string FVersionStr;
};

// What a server supports: "supported" (Version 1) or "supported2" (Version 2).
class TSftpSupportedExtension : public TSftpExtendedAttribute {
public:
  // Clear is not virtual, so calling it during construction is well defined and runs this class's
  // own code.
  TSftpSupportedExtension() { Clear(); }

  void Assign(const TSftpExtendedAttribute& Source) override;
  // Never raises: undecodable data clears the record and gives false.
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  // Also the state that a failed load leaves behind, so after a false result the earlier contents
  // are gone.
  void Clear();
  // The server's announcement.
  void FillDefault();

  TSftpAttributes SupportedAttributes() const noexcept { return FSupportedAttributes; }
  void SetSupportedAttributes(TSftpAttributes Value) noexcept { FSupportedAttributes = Value; }
  uint32_t SupportedAttribBits() const noexcept { return FSupportedAttribBits; }
  // The raw bit mask is stored apart from the SupportedAttributes set; changing one does not
  // recompute the other, and the same holds for the access mask and the access modes.
  void SetSupportedAttribBits(uint32_t Value) noexcept { FSupportedAttribBits = Value; }
  TSftpFileOpenAccess SupportedAccessModes() const noexcept { return FSupportedAccessModes; }
  void SetSupportedAccessModes(TSftpFileOpenAccess Value) noexcept { FSupportedAccessModes = Value; }
  TSftpFileOpenModes SupportedOpenModes() const noexcept { return FSupportedOpenModes; }
  void SetSupportedOpenModes(TSftpFileOpenModes Value) noexcept { FSupportedOpenModes = Value; }
  uint32_t SupportedAccessMask() const noexcept { return FSupportedAccessMask; }
  void SetSupportedAccessMask(uint32_t Value) noexcept { FSupportedAccessMask = Value; }
  uint32_t MaxReadSize() const noexcept { return FMaxReadSize; }
  void SetMaxReadSize(uint32_t Value) noexcept { FMaxReadSize = Value; }
  const std::vector<std::string>& SupportedAttrExtensions() const noexcept { return FSupportedAttrExtensions; }
  const std::vector<std::string>& SupportedExtensions() const noexcept { return FSupportedExtensions; }
  int32_t Version() const noexcept { return FVersion; }
  // Changes the number only. ExtType and ExtData keep describing the earlier version until
  // SaveToBuffer is called.
  void SetVersion(int32_t Value) noexcept { FVersion = Value; }

  // Bit (Mode and 15) of the open-block or block vector.
  bool IsSupportedOpenBlockMode(int32_t Mode) const noexcept { return (FOpenBlockVector >> (Mode & 15)) & 1; }
  void SetSupportedOpenBlockMode(int32_t Mode, bool Supported) noexcept { SetVectorBit(FOpenBlockVector, Mode, Supported); }
  // Modes outside 0 to 15 wrap instead of failing: with a vector of 0x0005, modes 0 and 2 give
  // true, and so does 18, because 18 & 15 is 2.
  bool IsSupportedBlockMode(int32_t Mode) const noexcept { return (FBlockVector >> (Mode & 15)) & 1; }
  void SetSupportedBlockMode(int32_t Mode, bool Supported) noexcept { SetVectorBit(FBlockVector, Mode, Supported); }

  // Names compare without regard to ASCII case; setting true adds a missing name, false
  // removes a present one.
  bool IsSupportedExtension(std::string_view Name) const { return Contains(FSupportedExtensions, Name); }
  // Works on the extension names; attribute extension names live in a separate list, so a name
  // added here is not found by IsSupportedAttrExtension.
  void SetSupportedExtension(std::string_view Name, bool Support) { SetMember(FSupportedExtensions, Name, Support); }
  bool IsSupportedAttrExtension(std::string_view Name) const { return Contains(FSupportedAttrExtensions, Name); }
  void SetSupportedAttrExtension(std::string_view Name, bool Support) { SetMember(FSupportedAttrExtensions, Name, Support); }

private:
  // Takes the vector by reference so that the open-block and block vectors share one
  // implementation. It is static and touches no other state.
  static void SetVectorBit(uint16_t& Vector, int32_t Mode, bool Supported) noexcept;
  static bool Contains(const std::vector<std::string>& List, std::string_view Name);
  // Edits the list in place, which can invalidate references and iterators that a caller took from
  // the list accessors.
  static void SetMember(std::vector<std::string>& List, std::string_view Name, bool Present);
  bool Decode();

  TSftpAttributes FSupportedAttributes;
  uint32_t FSupportedAttribBits = 0;
  TSftpFileOpenAccess FSupportedAccessModes;
  TSftpFileOpenModes FSupportedOpenModes;
  uint32_t FSupportedAccessMask = 0;
  uint32_t FMaxReadSize = 0;
  // One bit for each of the 16 mode values; the width matches the mask of 15 applied to Mode, so a
  // shift never leaves the vector.
  uint16_t FOpenBlockVector = 0;
  uint16_t FBlockVector = 0;
  std::vector<std::string> FSupportedAttrExtensions;
  std::vector<std::string> FSupportedExtensions;
  int32_t FVersion = 0;
};

// Three strings and a build number that describe one side's software. The same record serves as an
// announcement in VERSION and as a request.
class TSftpVendorIDExtension : public TSftpExtendedAttribute {
public:
  // Placeholder values; the server's owner replaces all four before the record goes out.
  TSftpVendorIDExtension();

  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  const std::string& VendorName() const noexcept { return FVendorName; }
  void SetVendorName(std::string Value) { FVendorName = std::move(Value); }
  const std::string& ProductName() const noexcept { return FProductName; }
  void SetProductName(std::string Value) { FProductName = std::move(Value); }
  const std::string& ProductVersion() const noexcept { return FProductVersion; }
  void SetProductVersion(std::string Value) { FProductVersion = std::move(Value); }
  int64_t BuildNumber() const noexcept { return FBuildNumber; }
  void SetBuildNumber(int64_t Value) noexcept { FBuildNumber = Value; }

private:
  void Decode();

  std::string FVendorName;
  std::string FProductName;
  std::string FProductVersion;
  // 64 bits wide, so build numbers above the 32-bit range are kept whole.
  int64_t FBuildNumber = 0;
};

// "check-file-name" (Name set) or "check-file-handle" (Handle set).
class TSftpCheckFileExtension : public TSftpExtendedAttribute {
public:
  // Declared because the record needs more than the member defaults below, which leave name and
  // handle empty and the numbers at 0.
  TSftpCheckFileExtension();

  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  const std::string& Name() const noexcept { return FName; }
  // Does not clear the handle, nor does SetHandle clear the name. Fill just the one that belongs
  // to the request type.
  void SetName(std::string Value) { FName = std::move(Value); }
  const ByteArray& Handle() const noexcept { return FHandle; }
  void SetHandle(ByteArray Value) { FHandle = std::move(Value); }
  // Hash names separated by ",".
  const std::string& HashAlgorithms() const noexcept { return FHashAlgorithms; }
  void SetHashAlgorithms(std::string Value) { FHashAlgorithms = std::move(Value); }
  int64_t StartOffset() const noexcept { return FStartOffset; }
  void SetStartOffset(int64_t Value) noexcept { FStartOffset = Value; }
  int64_t DataLength() const noexcept { return FDataLength; }
  // Signed 64-bit like the offset, so ranges beyond 4 GB can be expressed; the setter does not
  // reject negative values.
  void SetDataLength(int64_t Value) noexcept { FDataLength = Value; }
  uint32_t BlockSize() const noexcept { return FBlockSize; }
  // In the check-file request a block size of 0 asks for one hash over the whole range instead of
  // one for each block.
  void SetBlockSize(uint32_t Value) noexcept { FBlockSize = Value; }

private:
  void Decode();

  std::string FName;
  ByteArray FHandle;
  std::string FHashAlgorithms;
  int64_t FStartOffset = 0;
  int64_t FDataLength = 0;
  uint32_t FBlockSize = 0;
};

// Names both files by path, so the client needs no open handles for the copy; compare the
// copy-data record, which works on handles.
class TSftpCopyFileExtension : public TSftpExtendedAttribute {
public:
  // Inside this method the parameter Source hides the accessor Source(), so the record's own path
  // has to be reached as FSource.
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  const std::string& Source() const noexcept { return FSource; }
  void SetSource(std::string Value) { FSource = std::move(Value); }
  const std::string& Destination() const noexcept { return FDestination; }
  void SetDestination(std::string Value) { FDestination = std::move(Value); }
  bool Overwrite() const noexcept { return FOverwrite; }
  void SetOverwrite(bool Value) noexcept { FOverwrite = Value; }

private:
  void Decode();

  std::string FSource;
  std::string FDestination;
  // Replacing an existing destination has to be requested explicitly.
  bool FOverwrite = false;
};

// Describes a copy of a byte range between two files that are already open. The handles are the
// strings the client received, not table indexes, and must be resolved before use.
class TSftpCopyDataExtension : public TSftpExtendedAttribute {
public:
  void Assign(const TSftpExtendedAttribute& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override;

  const ByteArray& ReadHandle() const noexcept { return FReadHandle; }
  void SetReadHandle(ByteArray Value) { FReadHandle = std::move(Value); }
  int64_t ReadOffset() const noexcept { return FReadOffset; }
  void SetReadOffset(int64_t Value) noexcept { FReadOffset = Value; }
  const ByteArray& WriteHandle() const noexcept { return FWriteHandle; }
  void SetWriteHandle(ByteArray Value) { FWriteHandle = std::move(Value); }
  int64_t WriteOffset() const noexcept { return FWriteOffset; }
  // Independent of the read offset, so a range can land at a different place in the target.
  void SetWriteOffset(int64_t Value) noexcept { FWriteOffset = Value; }
  int64_t DataLength() const noexcept { return FDataLength; }
  // In the copy-data request a length of 0 asks for copying up to the end of the source file.
  void SetDataLength(int64_t Value) noexcept { FDataLength = Value; }

private:
  void Decode();

  ByteArray FReadHandle;
  int64_t FReadOffset = 0;
  ByteArray FWriteHandle;
  int64_t FWriteOffset = 0;
  int64_t FDataLength = 0;
};

}  // namespace corvane::sftp
