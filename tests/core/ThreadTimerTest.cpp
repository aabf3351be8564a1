/*
 * Checks a timer that runs its handlers on a thread of its own, both for plain ticks and for a
 * list of dated entries handed out when due. Counters are atomic or guarded by a mutex, because
 * the handlers and the test run at the same time. Things that must happen are polled for with a
 * generous limit, while things that must not happen get a fixed pause of several 10 ms intervals.
 */
#include "core/ThreadTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

// Polls Condition every millisecond for up to five seconds.
template <class TCondition>
bool Eventually(TCondition&& Condition) {
  // The steady clock keeps the limit unaffected by changes to the system time. The condition is
  // tested before the deadline, so one that already holds succeeds at once.
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ThreadTimer, TicksOnlyWhileEnabled) {
  std::atomic<int> Ticks{0};
  TVtqTHtimer Timer;
  Timer.SetInterval(10);
  Timer.OnTHTimer = [&] { ++Ticks; };
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Ticks.load(), 0);  // created disabled

  Timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return Ticks.load() >= 3; }));
  Timer.SetEnabled(false);
  EXPECT_FALSE(Timer.Enabled());
  const int AtDisable = Ticks.load();
  // Six intervals: a timer that was still running would add about six ticks, not the single one
  // allowed below.
  std::this_thread::sleep_for(60ms);
  EXPECT_LE(Ticks.load(), AtDisable + 1);  // a tick that had started may finish

  // Read anew, because a late tick may have raised the count after AtDisable was taken.
  const int Before = Ticks.load();
  Timer.SetEnabled(true);
  EXPECT_TRUE(Eventually([&] { return Ticks.load() >= Before + 2; }));
}

TEST(ThreadTimer, DisablingDuringATickLetsItFinishAndStartsNoOther) {
  std::promise<void> Started, Release;
  std::shared_future<void> Released = Release.get_future().share();
  std::atomic<int> Begun{0}, Finished{0};
  TVtqTHtimer Timer;
  Timer.SetInterval(10);
  Timer.OnTHTimer = [&] {
    // Only the first tick blocks here. A second call of set_value would throw, so later ticks have
    // to pass by.
    if (Begun++ == 0) {
      Started.set_value();
      Released.wait();
    }
    ++Finished;
  };
  Timer.SetEnabled(true);
  ASSERT_EQ(Started.get_future().wait_for(5s), std::future_status::ready);
  Timer.SetEnabled(false);  // returns while the tick runs
  Release.set_value();
  ASSERT_TRUE(Eventually([&] { return Finished.load() == 1; }));
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Begun.load(), 1);
}

TEST(ThreadTimer, KeepsDatedEntriesUntilTheyAreDue) {
  const double Now = platform::Now();
  int Data = 42;
  std::mutex Lock;
  std::vector<std::string> Handed;
  TVtqTHtimer Timer;  // after what its handler uses, so it goes first
  Timer.SetInterval(10);
  Timer.OnEvlist = [&](TlistEV& Entry) {
    if (Entry.id == "due") {
      EXPECT_EQ(Entry.data, &Data);
    }
    Timer.NumEV();  // the list lock is held, and may be taken again
    std::lock_guard Guard(Lock);
    Handed.push_back(Entry.id);
  };
  // Times are in days, so 1.0 / 86400 is one second ago and Now + 1 is this time tomorrow.
  EXPECT_TRUE(Timer.AddEV(&Data, Now - 1.0 / 86400, "due"));
  EXPECT_TRUE(Timer.AddEV(nullptr, Now + 1, "tomorrow"));
  EXPECT_TRUE(Timer.AddEV(nullptr, Now + 1, "dropped"));
  // Nothing is handed out while the timer is disabled, so even the overdue entry is still counted.
  EXPECT_EQ(Timer.NumEV(), 3);
  EXPECT_FALSE(Timer.DelEV("unknown"));
  EXPECT_FALSE(Timer.ModEV("unknown", Now));
  EXPECT_EQ(Timer.NumEV(), 3);
  EXPECT_TRUE(Timer.DelEV("dropped"));

  Timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return Timer.NumEV() == 1; }));
  // Moved to an earlier time, an entry is due at the next tick after it.
  EXPECT_TRUE(Timer.ModEV("tomorrow", platform::Now()));
  ASSERT_TRUE(Eventually([&] { return Timer.NumEV() == 0; }));
  Timer.SetEnabled(false);
  // Disabling does not wait for a running tick, so Handed still needs its lock here.
  std::lock_guard Guard(Lock);
  EXPECT_EQ(Handed, (std::vector<std::string>{"due", "tomorrow"}));
}

TEST(ThreadTimer, UnlockedEntryHandlersMayChangeTheListAndFailAlone) {
  const double Now = platform::Now();
  std::atomic<int> Handled{0};
  TVtqTHtimer Timer;
  Timer.SetInterval(10);
  Timer.OnEvlistCONT = [&](TlistEV& Entry) {
    ++Handled;
    if (Entry.id == "fails") throw std::runtime_error("handler failure");
    // The new entry is due in a day and so is not handled again during the test.
    if (Entry.id == "again") Timer.AddEV(nullptr, Now + 1, "again");  // re-arms itself
  };
  Timer.AddEV(nullptr, Now - 1.0 / 86400, "fails");
  Timer.AddEV(nullptr, Now - 1.0 / 86400, "again");
  Timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return Handled.load() == 2; }));
  std::this_thread::sleep_for(50ms);
  Timer.SetEnabled(false);
  // Two calls in all: the exception neither kept the other entry from its turn nor led to another
  // try of the failed one.
  EXPECT_EQ(Handled.load(), 2);
  EXPECT_EQ(Timer.NumEV(), 1);
  EXPECT_FALSE(Timer.DelEV("fails"));
  EXPECT_TRUE(Timer.DelEV("again"));
}

}  // namespace
}  // namespace corvane::core
