// The debug lines (depth 2) that mark a session handler's entry ("+" and its name, code 901)
// and exit ("-", code 902).
#pragma once

#include <cstdint>
#include <string>

#include "core/CoreLog.h"

namespace corvane::server {

class TSessionTrace {
public:
  TSessionTrace(uint32_t ThreadID, std::string Name) : FThreadID(ThreadID), FName(std::move(Name)) {
    core::CoreLog(2, FThreadID, 901, "+" + FName, true);
  }
  ~TSessionTrace() { core::CoreLog(2, FThreadID, 902, "-" + FName, true); }
  TSessionTrace(const TSessionTrace&) = delete;
  TSessionTrace& operator=(const TSessionTrace&) = delete;

private:
  uint32_t FThreadID;
  std::string FName;
};

}  // namespace corvane::server
