// The SFTP handle table.
#include "sftp/SftpHandles.h"

#include <algorithm>

namespace corvane::sftp {

// Hands out and looks up the slots that stand for open files and listings. AllocHandle only finds
// or creates a free slot; the caller sets Allocated, and until it does the next call returns the
// same slot. Client strings go through StringToHandle, whose -1 makes GetHandle return null.
void TSftpHandleTable::SetHandleCount(int32_t Count) {
  const auto Wanted = static_cast<size_t>(std::max(Count, 0));
  if (Wanted < FSlots.size()) FSlots.resize(Wanted);
  while (FSlots.size() < Wanted) FSlots.push_back(std::make_unique<TSftpHandle>());
}

int32_t TSftpHandleTable::AllocHandle() {
  for (int32_t Index = 0; Index < Count(); ++Index)
    if (!FSlots[Index]->Allocated) return Index;
  if (Count() >= MaxCount) return -1;
  const int32_t First = Count();
  // With 16 slots all taken the table grows to 32 and slot 16, the old count, is returned.
  SetHandleCount(std::min(Count() + Growth, MaxCount));
  return First;
}

bool TSftpHandleTable::IsValidHandle(int32_t Index) const noexcept {
  return Index >= 0 && Index < Count() && FSlots[Index]->Allocated;
}

TSftpHandle* TSftpHandleTable::GetHandle(int32_t Index) noexcept {
  return Index >= 0 && Index < Count() ? FSlots[Index].get() : nullptr;
}

ByteArray TSftpHandleTable::HandleToString(int32_t Index) {
  ByteArray Handle(4);
  platform::StoreBE32(Handle.data(), static_cast<uint32_t>(Index));
  return Handle;
}

int32_t TSftpHandleTable::StringToHandle(std::span<const uint8_t> Handle) noexcept {
  if (Handle.size() != 4) return -1;
  const uint32_t Index = platform::LoadBE32(Handle.data());
  // Larger values such as 0x80000000 would not fit the signed index.
  return Index <= static_cast<uint32_t>(INT32_MAX) ? static_cast<int32_t>(Index) : -1;
}

void TSftpHandleTable::ResetHandle(TSftpHandle& Slot) {
  Slot.Allocated = false;
  Slot.Name.clear();
  Slot.Info.Clear();
  Slot.InfoUsed = false;
  Slot.Eof = false;
  // Only forgotten here; releasing the object is up to its owner.
  Slot.Data = nullptr;
  Slot.Directory = false;
}

}  // namespace corvane::sftp
