#include "core/ThreadTimer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stop_token>
#include <thread>

namespace corvane::core {

// The timer's thread: started at the first enabling, alive while disabled, stopped and joined
// when the timer goes.
class TThreadTimer {
public:
  struct THandlers {
    std::function<void()> FOnTimer;
    TeventList FonTHlist;
    TeventList FonTHlistCOnt;
  };

  explicit TThreadTimer(TVtqTHtimer& Owner) : Base(Owner) {}
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  bool Enabled() {
    std::lock_guard Lock(FStateLock);
    return FEnabled;
  }

  void Configure(THandlers Handlers, uint16_t Interval) {
    std::lock_guard Lock(FStateLock);
    // A tick that runs keeps the handlers it started with.
    FHandlers = std::make_shared<const THandlers>(std::move(Handlers));
    FInterval = Interval;
  }

  void SetEnabled(bool Value) {
    std::lock_guard Lock(FStateLock);
    FEnabled = Value;
    if (Value && !FThread.joinable()) FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
    FWake.notify_all();
  }

private:
  void Execute(std::stop_token Stop) {
    // The lowest share of the processor that still cannot starve (SCHED_IDLE could, for
    // seconds, on a busy machine).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    std::unique_lock Lock(FStateLock);
    while (FWake.wait(Lock, Stop, [this] { return FEnabled; })) {
      const std::chrono::milliseconds Interval(FInterval < 10 ? 100 : FInterval);
      FWake.wait_for(Lock, Stop, Interval, [] { return false; });
      if (Stop.stop_requested()) break;
      if (!FEnabled) continue;
      const std::shared_ptr<const THandlers> Handlers = FHandlers;
      Lock.unlock();
      const bool Continue = Tick(*Handlers);
      Lock.lock();
      if (!Continue) break;
    }
  }

  // False when the plain tick raised, which ends the thread.
  bool Tick(const THandlers& Handlers) {
    if (Handlers.FOnTimer) {
      try {
        Handlers.FOnTimer();
      } catch (...) {
        return false;
      }
    } else if (Handlers.FonTHlist) {
      Base.RunDueEntries(Handlers.FonTHlist, true);
    } else if (Handlers.FonTHlistCOnt) {
      Base.RunDueEntries(Handlers.FonTHlistCOnt, false);
    }
    return true;
  }

  TVtqTHtimer& Base;
  std::mutex FStateLock;
  std::condition_variable_any FWake;
  bool FEnabled = false;
  uint16_t FInterval = 100;
  std::shared_ptr<const THandlers> FHandlers;
  std::jthread FThread;  // last: stopped and joined before the members it uses go
};

TVtqTHtimer::TVtqTHtimer() : fastDate(platform::Now()), Ftimer(std::make_unique<TThreadTimer>(*this)) {}

TVtqTHtimer::~TVtqTHtimer() {
  // Not under MainCs: a tick may be waiting for it.
  Ftimer.reset();
}

bool TVtqTHtimer::Enabled() {
  std::lock_guard Lock(MainCs);
  return Ftimer->Enabled();
}

void TVtqTHtimer::SetEnabled(bool Value) {
  std::lock_guard Lock(MainCs);
  if (Ftimer->Enabled() == Value) return;
  if (Value) Ftimer->Configure({OnTHTimer, OnEvlist, OnEvlistCONT}, FInterval);
  Ftimer->SetEnabled(Value);
}

uint16_t TVtqTHtimer::Interval() {
  std::lock_guard Lock(MainCs);
  return FInterval;
}

void TVtqTHtimer::SetInterval(uint16_t Value) {
  std::lock_guard Lock(MainCs);
  FInterval = Value;
}

bool TVtqTHtimer::AddEV(void* data, TDateTime start, const std::string& id) {
  std::lock_guard Lock(MainCs);
  TTListEV.push_back(TlistEV{start, data, id});
  fastDate = std::min(fastDate, start);
  return true;
}

bool TVtqTHtimer::DelEV(const std::string& id) {
  std::lock_guard Lock(MainCs);
  const auto Found = std::find_if(TTListEV.begin(), TTListEV.end(), [&](const TlistEV& E) { return E.id == id; });
  if (Found == TTListEV.end()) return false;
  TTListEV.erase(Found);
  return true;
}

bool TVtqTHtimer::ModEV(const std::string& id, TDateTime newtime) {
  std::lock_guard Lock(MainCs);
  const auto Found = std::find_if(TTListEV.begin(), TTListEV.end(), [&](const TlistEV& E) { return E.id == id; });
  if (Found == TTListEV.end()) return false;
  Found->start = newtime;
  fastDate = std::min(fastDate, newtime);
  return true;
}

int32_t TVtqTHtimer::NumEV() {
  std::lock_guard Lock(MainCs);
  return static_cast<int32_t>(TTListEV.size());
}

void TVtqTHtimer::RunDueEntries(const TeventList& Handler, bool HoldLock) {
  std::unique_lock Lock(MainCs);
  const TDateTime Now = platform::Now();
  if (TTListEV.empty() || Now < fastDate) return;
  fastDate = Now + 1;
  for (size_t I = 0; I < TTListEV.size();) {
    if (TTListEV[I].start > Now) {
      fastDate = std::min(fastDate, TTListEV[I].start);
      ++I;
      continue;
    }
    // Taken out before the handler runs, so a handler that deletes or re-adds its own entry
    // changes only the list, never the entry it holds.
    TlistEV Entry = std::move(TTListEV[I]);
    TTListEV.erase(TTListEV.begin() + static_cast<std::ptrdiff_t>(I));
    if (!HoldLock) Lock.unlock();
    try {
      Handler(Entry);
    } catch (...) {
      // An entry handler's failure is its own; the walk goes on.
    }
    if (!HoldLock) Lock.lock();
  }
}

}  // namespace corvane::core
