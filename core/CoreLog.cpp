/*
 * Passes log lines to one registered target held in an atomic pointer, or prints depth-0 lines to
 * standard error while none is set. A log call counts itself in before it reads the pointer and
 * out after the target returns, and SetCoreLogTarget relies on that count.
 */
#include "core/CoreLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace corvane::core {

namespace {

std::atomic<TCoreLogTarget*> GTarget{nullptr};
// Log calls between reading the target and returning from it; a replaced target waits for
// them, so no call runs on a module that is going.
std::atomic<uint32_t> GCallsInFlight{0};

class TCallInFlight {
public:
  TCallInFlight() noexcept { GCallsInFlight.fetch_add(1); }
  ~TCallInFlight() { GCallsInFlight.fetch_sub(1); }
  TCallInFlight(const TCallInFlight&) = delete;
  TCallInFlight& operator=(const TCallInFlight&) = delete;
};

}  // namespace

void SetCoreLogTarget(TCoreLogTarget* Target) noexcept {
  // The store must come before the wait: calls that start later read the new pointer, so a zero
  // count leaves none on the old target. Never call this from inside a target's Log, whose own
  // count would keep the loop waiting.
  GTarget.store(Target);
  while (GCallsInFlight.load() != 0) std::this_thread::yield();
}

TCoreLogTarget* CoreLogTarget() noexcept { return GTarget.load(); }

uint32_t CurrentThreadID() noexcept { return static_cast<uint32_t>(::gettid()); }

TLogLineHead::TLogLineHead(uint32_t iTH, uint32_t iCode) noexcept {
  // Thread 26 with code 7 gives "[0000001A] {007} ". A ten-digit code makes 24 characters, so 32
  // bytes always suffice.
  const int Size = std::snprintf(FText, sizeof(FText), "[%08X] {%.3u} ", iTH, iCode);
  FSize = Size > 0 ? static_cast<size_t>(Size) : 0;
}

std::string FormatLogLine(uint32_t iTH, uint32_t iCode, const std::string& LogLine) {
  std::string Line(TLogLineHead(iTH, iCode).View());
  Line += LogLine;
  return Line;
}

void CoreLog(uint32_t Depth, uint32_t iTH, uint32_t iCode, const std::string& LogLine, bool AlsoRTM) {
  const TCallInFlight Call;
  if (TCoreLogTarget* Target = GTarget.load()) {
    Target->Log(Depth, iTH, iCode, LogLine, AlsoRTM);
  } else if (Depth == 0) {
    std::fprintf(stderr, "%s\n", FormatLogLine(iTH, iCode, LogLine).c_str());
  }
}

void CoreLog(uint32_t Depth, uint32_t iCode, const std::string& LogLine) {
  CoreLog(Depth, CurrentThreadID(), iCode, LogLine, false);
}

}  // namespace corvane::core
