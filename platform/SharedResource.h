// A readers/writer lock whose write holder may lock again, for reading or writing
// (registration code re-enters it while it holds the write lock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::platform {

class TSharedResource {
public:
  void WaitToRead();
  void WaitToWrite();
  // Releases the lock most recently taken by the calling thread.
  void Done();

  // Off, every call above does nothing: for an owner that uses the object from one thread
  // only. Change it only while nobody holds the lock.
  bool Enabled() const noexcept { return FEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool Value) noexcept { FEnabled.store(Value, std::memory_order_relaxed); }

private:
  std::atomic<bool> FEnabled{true};
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FReaders = 0;
  std::thread::id FWriter;
  int FWriteDepth = 0;
};

class TReadLock {
public:
  explicit TReadLock(TSharedResource& Lock) : FLock(Lock) { FLock.WaitToRead(); }
  ~TReadLock() { FLock.Done(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

private:
  TSharedResource& FLock;
};

class TWriteLock {
public:
  explicit TWriteLock(TSharedResource& Lock) : FLock(Lock) { FLock.WaitToWrite(); }
  ~TWriteLock() { FLock.Done(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

private:
  TSharedResource& FLock;
};

}  // namespace corvane::platform
