// In-memory tree of a BER/DER encoding: constructed tags holding ordered children and
// primitive tags holding contents through a data source. Every key encoding is read and
// built with it; loads take untrusted input and never raise, they answer false.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "crypto/primitives/ASN1.h"
#include "platform/Bytes.h"
#include "platform/Streams.h"

namespace corvane::crypto {

class TASN1TreeLoader;

class TASN1CustomTag {
public:
  TASN1CustomTag() = default;
  virtual ~TASN1CustomTag() = default;
  TASN1CustomTag(const TASN1CustomTag&) = delete;
  TASN1CustomTag& operator=(const TASN1CustomTag&) = delete;

  uint8_t TagId() const noexcept { return FTagId; }
  void SetTagId(uint8_t Value) noexcept { FTagId = Value; }
  bool UndefSize() const noexcept { return FUndefSize; }
  void SetUndefSize(bool Value) noexcept { FUndefSize = Value; }
  bool WriteHeader() const noexcept { return FWriteHeader; }
  void SetWriteHeader(bool Value) noexcept { FWriteHeader = Value; }
  uint8_t TagNum() const noexcept { return FTagId & 0x1F; }
  int64_t TagOffset() const noexcept { return FTagOffset; }
  int64_t TagSize() const noexcept { return FTagSize; }
  int32_t TagHeaderSize() const noexcept { return FTagHeaderSize; }
  int64_t TagContentSize() const noexcept { return FTagContentSize; }
  int32_t Depth() const noexcept { return FDepth; }

  virtual bool IsConstrained() const { return false; }
  virtual int64_t GetEncodedSize() const { return 0; }
  virtual bool HasUnknownSize() const { return false; }
  virtual bool LoadFromBuffer(const void* Buffer, int32_t Size);
  // Two calls: too small a Size (Buffer may be nullptr) sets Size to the need and answers
  // false; enough room writes the encoding and sets Size to the octets written.
  virtual bool SaveToBuffer(void* Buffer, int32_t& Size) const;
  // Count 0: to the stream's end.
  virtual bool LoadFromStream(platform::TStream& Stream, int64_t Count);
  virtual void SaveToStream(platform::TStream& Stream) const;

  bool LoadFromBuffer(std::span<const uint8_t> Buffer);

  bool CheckType(uint8_t TagId, bool Constrained) const { return FTagId == TagId && IsConstrained() == Constrained; }
  // TagId and the definite length octets of Length.
  platform::ByteArray EncodeHeader(int64_t Length) const;

protected:
  friend class TASN1TreeLoader;
  friend class TASN1ConstrainedTag;

  // Appends the encoding SaveToBuffer writes.
  virtual void WriteEncoding(platform::ByteArray& Out) const = 0;
  // The body of SaveToBuffer shared by all tags.
  bool SaveEncoding(void* Buffer, int32_t& Size) const;

  uint8_t FTagId = 0;
  bool FWriteHeader = true;
  bool FUndefSize = false;
  int64_t FTagOffset = 0;
  int64_t FTagSize = 0;
  int32_t FTagHeaderSize = 0;
  int64_t FTagContentSize = 0;
  int32_t FDepth = 0;
};

enum TASN1DataSourceType : uint8_t { dstBuffer = 0, dstStream = 1 };

// Where a primitive tag's contents live: a byte string, or a range of a stream that the
// source does not own.
class TASN1DataSource {
public:
  static constexpr int32_t ChunkSize = 32768;

  void Init(const platform::ByteArray& Value);
  void Init(const void* Buffer, int32_t Size);
  // Size 0: up to the stream's end.
  void Init(platform::TStream* Stream, int64_t Offset, int64_t Size);
  // UnknownSize false: the current position to the end; true: read on until the stream ends.
  void Init(platform::TStream* Stream, bool UnknownSize);

  // Up to Size octets from content offset Offset (an unknown-size source reads on instead).
  int32_t Read(void* Buffer, int32_t Size, int64_t Offset) const;
  platform::ByteArray ToBuffer() const;
  void Clone(TASN1DataSource& Dest) const;

  int64_t Size() const noexcept;
  bool UnknownSize() const noexcept { return FUnknownSize; }

private:
  platform::TStream* FContentStream = nullptr;
  int64_t FContentOffset = 0;
  int64_t FContentSize = 0;
  platform::ByteArray FContent;
  bool FUnknownSize = false;
  TASN1DataSourceType FSourceType = dstBuffer;
};

class TASN1SimpleTag : public TASN1CustomTag {
public:
  platform::ByteArray Content() const { return FDataSource.ToBuffer(); }
  void SetContent(const platform::ByteArray& Value) { FDataSource.Init(Value); }
  TASN1DataSource& DataSource() noexcept { return FDataSource; }
  const TASN1DataSource& DataSource() const noexcept { return FDataSource; }
  int32_t FragmentSize() const noexcept { return FFragmentSize; }
  void SetFragmentSize(int32_t Value) noexcept { FFragmentSize = Value; }

  int64_t GetEncodedSize() const override;
  bool HasUnknownSize() const override { return FDataSource.UnknownSize(); }
  bool SaveToBuffer(void* Buffer, int32_t& Size) const override { return SaveEncoding(Buffer, Size); }
  void SaveToStream(platform::TStream& Stream) const override;

protected:
  friend class TASN1TreeLoader;

  void WriteEncoding(platform::ByteArray& Out) const override;

  TASN1DataSource FDataSource;
  int32_t FFragmentSize = 0;

private:
  void SaveFragments(platform::TStream& Stream) const;
  void SaveUnknownSize(platform::TStream& Stream) const;
};

// A tree loaded from a stream may keep references into it: the stream must outlive the tree.
enum TASN1StreamAccess : uint8_t { saStoreStream = 0 };

class TASN1ConstrainedTag : public TASN1CustomTag {
public:
  // Largest buffer a load accepts, and the Depth under which a load adds no children.
  static constexpr int32_t MaxBufferSize = 0x2000000;
  static constexpr int32_t MaxTreeDepth = 256;

  bool IsConstrained() const override { return true; }
  int64_t GetEncodedSize() const override;
  bool HasUnknownSize() const override;
  using TASN1CustomTag::LoadFromBuffer;
  bool LoadFromBuffer(const void* Buffer, int32_t Size) override;
  bool SaveToBuffer(void* Buffer, int32_t& Size) const override { return SaveEncoding(Buffer, Size); }
  bool LoadFromStream(platform::TStream& Stream, int64_t Count) override;
  void SaveToStream(platform::TStream& Stream) const override;

  int32_t Count() const noexcept { return static_cast<int32_t>(FList.size()); }
  int32_t AddField(bool Constrained);
  TASN1CustomTag* GetField(int32_t Index) const;
  bool RemoveField(int32_t Index);
  void Clear() noexcept { FList.clear(); }

  // Octets consumed, or -1 on failure.
  int32_t LoadFromBufferSingle(const void* Buffer, int32_t Size);
  bool LoadFromStreamSingle(platform::TStream& Stream, int64_t Count);
  // Concatenated contents of the children, all of which must be primitive.
  bool SaveContentToBuffer(void* Buffer, int32_t& Size) const;

  int32_t MaxSimpleTagLength() const noexcept { return FMaxSimpleTagLength; }
  void SetMaxSimpleTagLength(int32_t Value) noexcept { FMaxSimpleTagLength = Value; }
  TASN1StreamAccess StreamAccess() const noexcept { return FStreamAccess; }
  void SetStreamAccess(TASN1StreamAccess Value) noexcept { FStreamAccess = Value; }

protected:
  friend class TASN1TreeLoader;

  void WriteEncoding(platform::ByteArray& Out) const override;

  std::vector<std::unique_ptr<TASN1CustomTag>> FList;
  int32_t FMaxSimpleTagLength = 0;
  TASN1StreamAccess FStreamAccess = saStoreStream;
};

// Helpers on single tags.
void SetASN1IntegerTag(TASN1SimpleTag& Tag, const void* Buffer, int32_t Size);
// The last four content octets, big-endian; a constructed tag reads as empty contents.
int32_t ASN1ReadInteger(const TASN1CustomTag& Tag);
void ASN1WriteInteger(TASN1SimpleTag& Tag, int32_t Value);
bool ASN1ReadBoolean(const TASN1CustomTag& Tag);
void ASN1WriteBoolean(TASN1SimpleTag& Tag, bool Value);
platform::ByteArray ASN1ReadSimpleValue(const platform::ByteArray& Encoded, int32_t& TagId);
platform::ByteArray ASN1UnwrapContent(const platform::ByteArray& Encoded, int32_t& TagId);
platform::ByteArray ASN1TagHeaderBytes(uint8_t TagId, int64_t Length);

}  // namespace corvane::crypto
