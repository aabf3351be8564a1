// The order in which this process's connections to one database file begin their write
// transactions. SQLite's busy handler polls, so a writer that commits and begins again at once
// can win the write lock every time while another one sleeps through its whole busy timeout;
// the queue hands the turn over first come, first served instead. Connections in other
// processes still meet only the busy timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::core {

class TSQLiteWriteQueue {
public:
  // The queue of the file FileName names (by device and inode), shared by every connection of
  // the process to it; nullptr when the file cannot be examined.
  static std::shared_ptr<TSQLiteWriteQueue> ForFile(const std::string& FileName);

  // Waits up to Limit for the calling thread's turn. False when the wait ran out, or when the
  // thread holds the turn already through another connection (it must not wait for itself):
  // the caller then goes on without a turn, and the busy timeout alone applies.
  bool Enter(std::chrono::milliseconds Limit);
  void Leave() noexcept;

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  // Tickets in order of arrival; the front one holds the turn.
  std::deque<uint64_t> FWaiting;
  uint64_t FNextTicket = 0;
  std::thread::id FHolder;
};

// A turn of a write queue, left when it goes.
class TSQLiteWriteTurn {
public:
  TSQLiteWriteTurn() = default;
  // Without a queue there is no turn to take.
  TSQLiteWriteTurn(std::shared_ptr<TSQLiteWriteQueue> Queue, std::chrono::milliseconds Limit);
  TSQLiteWriteTurn(TSQLiteWriteTurn&& Other) noexcept = default;
  TSQLiteWriteTurn& operator=(TSQLiteWriteTurn&& Other) noexcept;
  TSQLiteWriteTurn(const TSQLiteWriteTurn&) = delete;
  TSQLiteWriteTurn& operator=(const TSQLiteWriteTurn&) = delete;
  ~TSQLiteWriteTurn() { Release(); }

  void Release() noexcept;

private:
  // Set only while the turn is held.
  std::shared_ptr<TSQLiteWriteQueue> FQueue;
};

}  // namespace corvane::core
