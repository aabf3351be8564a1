// A timer whose ticks run on a thread of its own (at idle priority) instead of the main
// thread. Besides the plain tick it can keep dated entries and hand each one to an event once
// its time has come. Handlers run on the timer's thread and guard their own data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace corvane::core {

using platform::TDateTime;

// One dated entry: when it is due, the caller's data and the caller's key.
struct TlistEV {
  TDateTime start = 0;
  void* data = nullptr;
  std::string id;
};

using TeventList = std::function<void(TlistEV& Entry)>;

class TThreadTimer;

class TVtqTHtimer {
public:
  TVtqTHtimer();
  // Stops the thread and waits for it; pending entries go with the timer.
  ~TVtqTHtimer();
  TVtqTHtimer(const TVtqTHtimer&) = delete;
  TVtqTHtimer& operator=(const TVtqTHtimer&) = delete;

  // Enabling copies the handlers and the interval into the thread. Disabling lets a running
  // tick finish; no further tick starts until the timer is enabled again.
  bool Enabled();
  void SetEnabled(bool Value);
  // Milliseconds between ticks (below 10: 100), plus each tick's own run time.
  uint16_t Interval();
  void SetInterval(uint16_t Value);

  // The plain tick; when set, a tick does nothing else. It must not raise: an exception that
  // escapes it ends the timer's thread.
  std::function<void()> OnTHTimer;
  // Each due entry, handed over while the entry list is locked (exceptions are swallowed).
  TeventList OnEvlist;
  // Each due entry, handed over with the list unlocked (used when OnEvlist is not set).
  TeventList OnEvlistCONT;

  bool AddEV(void* data, TDateTime start, const std::string& id);
  // Removes the first entry with this id; false when there is none.
  bool DelEV(const std::string& id);
  // Moves the first entry with this id to newtime; false when there is none.
  bool ModEV(const std::string& id, TDateTime newtime);
  int32_t NumEV();

private:
  friend class TThreadTimer;
  // Hands every due entry to Handler, which runs with MainCs held or released.
  void RunDueEntries(const TeventList& Handler, bool HoldLock);

  std::recursive_mutex MainCs;  // handlers may call back into the timer
  std::vector<TlistEV> TTListEV;
  TDateTime fastDate;  // no entry is due before it
  uint16_t FInterval = 100;
  std::unique_ptr<TThreadTimer> Ftimer;
};

}  // namespace corvane::core
