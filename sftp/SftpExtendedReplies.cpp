// Extended reply records.
#include "sftp/SftpExtendedReplies.h"

#include <string_view>

#include "crypto/primitives/AlgorithmIds.h"
#include "sftp/SftpWire.h"
#include "ssh/SSHUtils.h"

namespace corvane::sftp {

namespace {

// Converts the check-file and space-available replies between their fields and the bytes that
// follow the request id. Write runs the virtual SaveToBuffer, which encodes the fields into the
// reply data; LoadFromBuffer goes the other way and reports data it cannot use as false. The two
// typed records are copied by encoding the source and loading the result. The table here ties hash
// names to algorithm identifiers for both directions.
struct THashName {
  std::string_view Name;
  int32_t Algorithm;
};
constexpr THashName HashNames[] = {
    {"md5", crypto::ALG_HASH_MD5},       {"sha1", crypto::ALG_HASH_SHA1},     {"sha224", crypto::ALG_HASH_SHA224},
    {"sha256", crypto::ALG_HASH_SHA256}, {"sha384", crypto::ALG_HASH_SHA384}, {"sha512", crypto::ALG_HASH_SHA512},
    {"crc32", crypto::ALG_HASH_CRC32}};

const THashName* FindHash(int32_t Algorithm) {
  for (const auto& Entry : HashNames)
    if (Entry.Algorithm == Algorithm) return &Entry;
  return nullptr;
}

// The comparison is exact, so "SHA256" does not find "sha256".
const THashName* FindHash(std::string_view Name) {
  for (const auto& Entry : HashNames)
    if (Entry.Name == Name) return &Entry;
  return nullptr;
}

}  // namespace

// --- TSftpExtendedReply ---

void TSftpExtendedReply::AssignTo(TSftpExtendedReply&) const {}

void TSftpExtendedReply::Assign(const TSftpExtendedReply& Source) {
  if (&Source == this) return;
  FReplyData = Source.FReplyData;
  FUseUTF8 = Source.FUseUTF8;
  FRemoteCharset = Source.FRemoteCharset;
}

// The base record's SaveToBuffer clears the data, so on a plain TSftpExtendedReply this gives
// nothing even after SetReplyData.
ByteArray TSftpExtendedReply::Write() {
  try {
    SaveToBuffer();
    return FReplyData;
  } catch (const std::exception&) {
    return {};
  }
}

// --- TSftpCheckFileReply ---

void TSftpCheckFileReply::AssignTo(TSftpExtendedReply& Dest) const { Dest.Assign(*this); }

void TSftpCheckFileReply::Assign(const TSftpExtendedReply& Source) {
  SetReplyData(SameClass<TSftpCheckFileReply>(Source).Encode());
  LoadFromBuffer();
}

int32_t TSftpCheckFileReply::HashSize() const noexcept {
  const int32_t Bits = crypto::GetDigestSizeBits(FHashAlgorithm);
  // In integer division -1 / 8 is 0, so a negative size has to be caught before dividing. 256 bits
  // give 32 bytes.
  return Bits < 0 ? -1 : Bits / 8;
}

ByteArray TSftpCheckFileReply::Encode() const {
  const THashName* Hash = FindHash(FHashAlgorithm);
  if (Hash == nullptr) return {};
  const auto Size = static_cast<size_t>(HashSize());
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteByteText(Hash->Name);
  for (const ByteArray& Value : FHashes) {
    if (Value.size() != Size) return {};
    Writer.WriteBytes(Value);
  }
  return Data;
}

bool TSftpCheckFileReply::LoadFromBuffer() {
  if (ReplyData().size() < 4) return false;
  // Shorter data leaves the old hashes in place; from here on they are gone, though an unknown
  // name still leaves the old algorithm set.
  FHashes.clear();
  try {
    TSSHReader Reader(ReplyData());
    const THashName* Hash = FindHash(Reader.ReadStringBytes());
    if (Hash == nullptr) return false;
    FHashAlgorithm = Hash->Algorithm;
    const auto Size = static_cast<size_t>(HashSize());
    // With "sha256" and 70 bytes left, two hashes of 32 are taken and the last 6 bytes are
    // ignored.
    while (Reader.Remaining() >= Size) {
      const auto Value = Reader.ReadBytes(Size);
      FHashes.emplace_back(Value.begin(), Value.end());
    }
    return true;
  } catch (const ssh::ESSHError&) {
    return false;
  }
}

// --- TSftpSpaceAvailableReply ---

void TSftpSpaceAvailableReply::AssignTo(TSftpExtendedReply& Dest) const { Dest.Assign(*this); }

void TSftpSpaceAvailableReply::Assign(const TSftpExtendedReply& Source) {
  SetReplyData(SameClass<TSftpSpaceAvailableReply>(Source).Encode());
  LoadFromBuffer();
}

ByteArray TSftpSpaceAvailableReply::Encode() const {
  ByteArray Data;
  TSftpWriter Writer(Data);
  Writer.WriteInt64(FBytesOnDevice);
  Writer.WriteInt64(FUnusedBytesOnDevice);
  Writer.WriteInt64(FBytesAvailableToUser);
  Writer.WriteInt64(FUnusedBytesAvailableToUser);
  Writer.WriteUInt32(FBytesPerAllocationUnit);
  return Data;
}

bool TSftpSpaceAvailableReply::LoadFromBuffer() {
  // Four 8-byte counts and one 4-byte unit make 36 bytes, so the reads below cannot run out.
  if (ReplyData().size() < 36) return false;
  TSSHReader Reader(ReplyData());
  FBytesOnDevice = ReadInt64(Reader);
  FUnusedBytesOnDevice = ReadInt64(Reader);
  FBytesAvailableToUser = ReadInt64(Reader);
  FUnusedBytesAvailableToUser = ReadInt64(Reader);
  FBytesPerAllocationUnit = Reader.ReadUInt32();
  return true;
}

}  // namespace corvane::sftp
