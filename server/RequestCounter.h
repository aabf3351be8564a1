// The lifetime count of incoming connection requests, refused ones included (the statistics
// row's ITOTSESSIONS). The admission step only counts in memory; a thread of its own adds the
// counts to the configuration database, so no admission waits for a write. A count that could
// not be written is tried again a little later, and once more when the counter goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

namespace corvane::server {

class TRequestCounter {
public:
  // Starts the writer, which opens the data folder's configuration database.
  TRequestCounter();
  // Writes what is still counted, then ends the writer.
  ~TRequestCounter() = default;
  TRequestCounter(const TRequestCounter&) = delete;
  TRequestCounter& operator=(const TRequestCounter&) = delete;

  void Count();

private:
  void Write(std::stop_token Stop);

  std::mutex FLock;
  std::condition_variable_any FCounted;
  int64_t FPending = 0;
  // Last, so that it starts after the fields it uses and stops before they go.
  std::jthread FWriter;
};

}  // namespace corvane::server
