#include "core/CoreLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/Exceptions.h"

namespace corvane::core {

namespace {
std::atomic<TCoreLogTarget*> GTarget{nullptr};
}

void SetCoreLogTarget(TCoreLogTarget* Target) noexcept { GTarget.store(Target); }

TCoreLogTarget* CoreLogTarget() noexcept { return GTarget.load(); }

uint32_t CurrentThreadID() noexcept { return static_cast<uint32_t>(::gettid()); }

std::string FormatLogLine(uint32_t iTH, uint32_t iCode, const std::string& LogLine) {
  return platform::FormatText("[%08X] {%.3u} %s", iTH, iCode, LogLine.c_str());
}

void CoreLog(uint32_t Depth, uint32_t iCode, const std::string& LogLine) {
  if (TCoreLogTarget* Target = CoreLogTarget()) {
    Target->Log(Depth, CurrentThreadID(), iCode, LogLine, false);
  } else if (Depth == 0) {
    std::fprintf(stderr, "%s\n", FormatLogLine(CurrentThreadID(), iCode, LogLine).c_str());
  }
}

}  // namespace corvane::core
