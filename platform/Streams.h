// Seekable byte streams: the abstract interface and its memory and file forms.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Bytes.h"
#include "platform/Classes.h"

namespace corvane::platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; returns how many were written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }

  // Exactly Count bytes or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  void WriteBytes(const ByteArray& Bytes) { WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size())); }
  // Up to Count bytes from the position, fewer when the stream ends first. Memory is bounded by
  // what the stream holds, never by Count alone (a count may come from untrusted input).
  ByteArray ReadBytes(int64_t Count);

  // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;

  const uint8_t* Memory() const noexcept { return FData.data(); }
  const ByteArray& Bytes() const noexcept { return FData; }
  void Clear() noexcept {
    FData.clear();
    FPosition = 0;
  }
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Target) { Target.WriteBytes(FData); }

private:
  ByteArray FData;
  int64_t FPosition = 0;
};

enum TFileMode : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, read and write
};

class TFileStream : public TStream {
public:
  // Raises EFOpenError when the file cannot be opened; created files get mode 0600.
  TFileStream(const std::string& FileName, uint32_t Mode);
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  const std::string& FileName() const noexcept { return FFileName; }

private:
  std::string FFileName;
  int FHandle = -1;
};

}  // namespace corvane::platform
