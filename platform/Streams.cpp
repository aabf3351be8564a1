/*
 * Builds exact transfers on top of partial ones: the base class loops over the virtual Read and
 * Write until the count is met or a call makes no progress, and gets sizes from Seek. The memory
 * form keeps its bytes in an array, the file form in a POSIX descriptor that it opens and closes
 * itself. Each stream has a single position for both reading and writing, so data just written is
 * read back only after a seek.
 */
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace corvane::platform {

// Seeks to the end and back, so the caller's position is unchanged afterwards. The file form
// relies on this version; a descriptor that cannot seek raises EStreamError.
int64_t TStream::Size() {
  const int64_t Saved = Position();
  const int64_t Result = Seek(0, TSeekOrigin::soEnd);
  Seek(Saved, TSeekOrigin::soBeginning);
  return Result;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t N = Read(P, Count);
    // Zero counts as a failure too: at the end of the stream the loop would otherwise never
    // finish.
    if (N <= 0) throw EReadError("Stream read error");
    P += N;
    Count -= N;
  }
}

ByteArray TStream::ReadBytes(int64_t Count) {
  const int64_t Left = std::max<int64_t>(Size() - Position(), 0);
  // With 10 bytes left, a Count of 1000000 allocates 10; a negative Count gives an empty array.
  ByteArray Data(static_cast<size_t>(std::clamp<int64_t>(Count, 0, Left)));
  size_t Got = 0;
  while (Got < Data.size()) {
    const int64_t N = Read(Data.data() + Got, static_cast<int64_t>(Data.size() - Got));
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  Data.resize(Got);
  return Data;
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t N = Write(P, Count);
    if (N <= 0) throw EWriteError("Stream write error");
    P += N;
    Count -= N;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t Total = Count;
  uint8_t Chunk[65536];
  while (Count > 0) {
    const int64_t N = std::min<int64_t>(Count, sizeof(Chunk));
    // A Count of 150000 goes as 65536, 65536 and 18928 bytes. When Source runs short this raises,
    // with the earlier chunks already written.
    Source.ReadBuffer(Chunk, N);
    WriteBuffer(Chunk, N);
    Count -= N;
  }
  return Total;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t Available = static_cast<int64_t>(FData.size()) - FPosition;
  // Available is negative when the position lies past the end; the inner max keeps clamp's upper
  // bound at 0 or more, so such a read returns 0.
  const int64_t N = std::clamp<int64_t>(Count, 0, std::max<int64_t>(Available, 0));
  if (N > 0) std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = FPosition + Count;
  // Writing 2 bytes at position 6 of a 4-byte stream makes End 8, so the data grows to 8 bytes
  // before the copy.
  if (End > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(End));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == TSeekOrigin::soCurrent) Base = FPosition;
  if (Origin == TSeekOrigin::soEnd) Base = static_cast<int64_t>(FData.size());
  const int64_t Target = Base + Offset;
  if (Target < 0) throw EStreamError("Invalid stream position");
  FPosition = Target;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(NewSize));
  FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  const int64_t N = Source.Size();
  FData.resize(static_cast<size_t>(N));
  if (N > 0) Source.ReadBuffer(FData.data(), N);
  FPosition = 0;
}

TFileStream::TFileStream(const std::string& FileName, uint32_t Mode) : FFileName(FileName) {
  int Flags = O_CLOEXEC;
  // Compared whole, because the low two bits of fmCreate (0xFF00) are 0 and would pass for
  // fmOpenRead below.
  if (Mode == fmCreate) {
    Flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else if ((Mode & 3) == fmOpenWrite) {
    Flags |= O_WRONLY;
  } else if ((Mode & 3) == fmOpenReadWrite) {
    Flags |= O_RDWR;
  } else {
    Flags |= O_RDONLY;
  }
  FHandle = ::open(FileName.c_str(), Flags, 0600);
  if (FHandle < 0)
    throw EFOpenError(FormatText("Cannot open file \"%s\". %s", FileName.c_str(), std::strerror(errno)));
  // A truncated file keeps its old mode; secrets written over a readable file must not stay
  // readable. Best effort: a file owned by another user keeps its mode.
  if (Mode == fmCreate) (void)::fchmod(FHandle, 0600);
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  ssize_t N;
  do {
    N = ::read(FHandle, Buffer, static_cast<size_t>(Count));
  } while (N < 0 && errno == EINTR);
  // A failed read looks like the end of the file here; ReadBuffer turns it into EReadError.
  return N < 0 ? 0 : N;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  ssize_t N;
  do {
    N = ::write(FHandle, Buffer, static_cast<size_t>(Count));
  } while (N < 0 && errno == EINTR);
  return N < 0 ? 0 : N;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t Result = ::lseek(FHandle, Offset, Whence);
  if (Result < 0) throw EStreamError("Invalid stream position");
  return Result;
}

void TFileStream::SetSize(int64_t NewSize) {
  // The file position does not move, unlike in the memory form, which pulls it back to the new
  // end.
  if (::ftruncate(FHandle, NewSize) != 0) throw EStreamError("Cannot change the file size");
}

}  // namespace corvane::platform
