// Answers to extended requests (the body of an EXTENDED_REPLY after the request id): the base
// record, the check-file reply and the space-available reply.
#pragma once

#include <cstdint>
#include <vector>

#include "sftp/SftpAttributes.h"

namespace corvane::sftp {

class TSftpExtendedReply {
public:
  TSftpExtendedReply() = default;
  virtual ~TSftpExtendedReply() = default;
  TSftpExtendedReply(const TSftpExtendedReply&) = delete;
  TSftpExtendedReply& operator=(const TSftpExtendedReply&) = delete;

  virtual void AssignTo(TSftpExtendedReply& Dest) const;
  virtual void Assign(const TSftpExtendedReply& Source);
  // Parses ReplyData into the record's fields.
  virtual bool LoadFromBuffer() { return false; }
  // Builds ReplyData from the record's fields.
  virtual void SaveToBuffer() { FReplyData.clear(); }
  // SaveToBuffer, then ReplyData as it stands; empty when building fails.
  ByteArray Write();

  const ByteArray& ReplyData() const noexcept { return FReplyData; }
  void SetReplyData(ByteArray Value) { FReplyData = std::move(Value); }
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }
  // As the pair's RemoteCharset.
  const std::string& RemoteCharset() const noexcept { return FRemoteCharset.Name(); }
  void SetRemoteCharset(std::string_view Value) { FRemoteCharset.SetName(Value); }

private:
  ByteArray FReplyData;
  bool FUseUTF8 = true;
  ssh::TSSHRemoteCharset FRemoteCharset;
};

// The hashes of a check-file request: the algorithm's name, then each hash of HashSize bytes.
class TSftpCheckFileReply : public TSftpExtendedReply {
public:
  void AssignTo(TSftpExtendedReply& Dest) const override;
  // Takes Source's encoded form (its UTF-8 flag stays behind).
  void Assign(const TSftpExtendedReply& Source) override;
  bool LoadFromBuffer() override;
  // An algorithm without a name here, or a hash of another size than HashSize, leaves ReplyData
  // empty: no partial reply goes out.
  void SaveToBuffer() override { SetReplyData(Encode()); }

  std::vector<ByteArray>& Hashes() noexcept { return FHashes; }
  const std::vector<ByteArray>& Hashes() const noexcept { return FHashes; }
  int32_t HashAlgorithm() const noexcept { return FHashAlgorithm; }
  void SetHashAlgorithm(int32_t Value) noexcept { FHashAlgorithm = Value; }
  // The digest size in bytes, or -1 for an identifier without one.
  int32_t HashSize() const noexcept;

private:
  ByteArray Encode() const;

  std::vector<ByteArray> FHashes;
  int32_t FHashAlgorithm = 0;
};

class TSftpSpaceAvailableReply : public TSftpExtendedReply {
public:
  void AssignTo(TSftpExtendedReply& Dest) const override;
  void Assign(const TSftpExtendedReply& Source) override;
  bool LoadFromBuffer() override;
  void SaveToBuffer() override { SetReplyData(Encode()); }

  int64_t BytesOnDevice() const noexcept { return FBytesOnDevice; }
  void SetBytesOnDevice(int64_t Value) noexcept { FBytesOnDevice = Value; }
  int64_t UnusedBytesOnDevice() const noexcept { return FUnusedBytesOnDevice; }
  void SetUnusedBytesOnDevice(int64_t Value) noexcept { FUnusedBytesOnDevice = Value; }
  int64_t BytesAvailableToUser() const noexcept { return FBytesAvailableToUser; }
  void SetBytesAvailableToUser(int64_t Value) noexcept { FBytesAvailableToUser = Value; }
  int64_t UnusedBytesAvailableToUser() const noexcept { return FUnusedBytesAvailableToUser; }
  void SetUnusedBytesAvailableToUser(int64_t Value) noexcept { FUnusedBytesAvailableToUser = Value; }
  uint32_t BytesPerAllocationUnit() const noexcept { return FBytesPerAllocationUnit; }
  void SetBytesPerAllocationUnit(uint32_t Value) noexcept { FBytesPerAllocationUnit = Value; }

private:
  ByteArray Encode() const;

  int64_t FBytesOnDevice = 0;
  int64_t FUnusedBytesOnDevice = 0;
  int64_t FBytesAvailableToUser = 0;
  int64_t FUnusedBytesAvailableToUser = 0;
  uint32_t FBytesPerAllocationUnit = 0;
};

}  // namespace corvane::sftp
