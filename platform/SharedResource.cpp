#include "platform/SharedResource.h"

namespace corvane::platform {

// The write holder's nested locks, read or write, count in FWriteDepth; a plain reader
// counts in FReaders. Readers get no priority over a waiting writer and vice versa, so a
// reader that reads again never deadlocks behind a queued writer.

void TSharedResource::WaitToRead() {
  if (!Enabled()) return;
  std::unique_lock Guard(FMutex);
  if (FWriteDepth > 0 && FWriter == std::this_thread::get_id()) {
    ++FWriteDepth;
    return;
  }
  FChanged.wait(Guard, [this] { return FWriteDepth == 0; });
  ++FReaders;
}

void TSharedResource::WaitToWrite() {
  if (!Enabled()) return;
  std::unique_lock Guard(FMutex);
  const auto Self = std::this_thread::get_id();
  if (FWriteDepth > 0 && FWriter == Self) {
    ++FWriteDepth;
    return;
  }
  FChanged.wait(Guard, [this] { return FWriteDepth == 0 && FReaders == 0; });
  FWriter = Self;
  FWriteDepth = 1;
}

void TSharedResource::Done() {
  if (!Enabled()) return;
  std::lock_guard Guard(FMutex);
  if (FWriteDepth > 0 && FWriter == std::this_thread::get_id()) {
    if (--FWriteDepth == 0) {
      FWriter = {};
      FChanged.notify_all();
    }
    return;
  }
  if (FReaders > 0 && --FReaders == 0) FChanged.notify_all();
}

}  // namespace corvane::platform
