/*
 * Callers raise a counter in memory under a lock, and one writer thread takes the whole sum and
 * adds it to the database with the lock released, so a slow write holds up no caller.
 */
#include "server/RequestCounter.h"

#include <chrono>
#include <utility>

#include "core/CVDBObject.h"

namespace corvane::server {

namespace {
constexpr std::chrono::seconds RetryPause{1};
}  // namespace

TRequestCounter::TRequestCounter() : FWriter([this](std::stop_token Stop) { Write(std::move(Stop)); }) {}

void TRequestCounter::Count() {
  {
    const std::lock_guard Lock(FLock);
    ++FPending;
  }
  FCounted.notify_one();
}

void TRequestCounter::Write(std::stop_token Stop) {
  core::TCVDBObj Database;
  std::unique_lock Lock(FLock);
  for (;;) {
    FCounted.wait(Lock, Stop, [this] { return FPending > 0; });
    if (FPending == 0) return;  // stopping, with everything written
    // Requests counted during the write gather from 0 in FPending, and a failed write adds its sum
    // back to them.
    const int64_t Counted = std::exchange(FPending, 0);
    Lock.unlock();
    const bool Written = Database.CountSession(Counted);
    Lock.lock();
    if (Written) continue;
    // The failure is logged; the counts wait for the next try.
    FPending += Counted;
    if (Stop.stop_requested()) return;
    FCounted.wait_for(Lock, Stop, RetryPause, [] { return false; });
  }
}

}  // namespace corvane::server
