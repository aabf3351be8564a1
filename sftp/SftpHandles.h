// The SFTP handle table: every open file and open listing holds one slot until it is closed;
// the handle string that the client sees is the slot's index as 4 bytes big-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sftp/SftpAttributes.h"

namespace corvane::sftp {

struct TSftpHandle {
  bool Allocated = false;
  // The path given to OPEN; empty for listings.
  std::string Name;
  // A listing's first entry, kept by OPENDIR until the first READDIR.
  TSftpFileInfo Info;
  bool InfoUsed = false;
  // The listing is exhausted.
  bool Eof = false;
  // The owner's object for the handle, opaque here.
  void* Data = nullptr;
  bool Directory = false;
};

class TSftpHandleTable {
public:
  static constexpr int32_t InitialCount = 16;
  static constexpr int32_t Growth = 16;
  static constexpr int32_t MaxCount = 128;

  TSftpHandleTable() { SetHandleCount(InitialCount); }

  int32_t Count() const noexcept { return static_cast<int32_t>(FSlots.size()); }
  // Adds empty slots up to Count, or drops the slots from Count on.
  void SetHandleCount(int32_t Count);
  // The first slot not allocated (growing the table by 16 up to 128 when all are), or -1.
  int32_t AllocHandle();
  bool IsValidHandle(int32_t Index) const noexcept;
  // The slot of an index, or null outside the table.
  TSftpHandle* GetHandle(int32_t Index) noexcept;

  static ByteArray HandleToString(int32_t Index);
  // The index named by a handle string, or -1 unless it has exactly 4 bytes.
  static int32_t StringToHandle(std::span<const uint8_t> Handle) noexcept;
  static void ResetHandle(TSftpHandle& Slot);

private:
  // Slots keep their address while the table grows (events hold them across requests).
  std::vector<std::unique_ptr<TSftpHandle>> FSlots;
};

}  // namespace corvane::sftp
