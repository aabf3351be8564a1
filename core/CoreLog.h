// Where log lines go. The logging module registers itself as the target while it exists; until
// then (and in the tools, which have no logging module) depth-0 lines go to standard error in
// the log's line format, so no failure passes unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::core {

// The two calls that the shared core makes on the logging module.
class TCoreLogTarget {
public:
  virtual ~TCoreLogTarget() = default;
  virtual void Log(uint32_t Depth, uint32_t iTH, uint32_t iCode, const std::string& LogLine, bool AlsoRTM) = 0;
  // The log destination (0 text, 1 SQLite, 2 syslog), depth, folder (with a trailing
  // separator) and syslog host of the settings row.
  virtual void SetParams(int32_t dest, int32_t dpth, const std::string& folder, const std::string& SysLogHost) = 0;
};

// Registers the logging module (null: none). Replacing a target waits until the log calls that
// reached it have returned, so the old target may go once this returns.
void SetCoreLogTarget(TCoreLogTarget* Target) noexcept;
TCoreLogTarget* CoreLogTarget() noexcept;

// The kernel's identifier of the calling thread, as log lines show it.
uint32_t CurrentThreadID() noexcept;

// "[" thread in 8 upper-case hex digits "] {" code in at least 3 digits "} ": what a formatted
// line puts before its text.
class TLogLineHead {
public:
  TLogLineHead(uint32_t iTH, uint32_t iCode) noexcept;
  std::string_view View() const noexcept { return {FText, FSize}; }

private:
  char FText[32];
  size_t FSize;
};

// The head followed by the text.
std::string FormatLogLine(uint32_t iTH, uint32_t iCode, const std::string& LogLine);

// The server's one logging call: writes through the registered logging module, or depth-0 lines
// to standard error when there is none.
void CoreLog(uint32_t Depth, uint32_t iTH, uint32_t iCode, const std::string& LogLine, bool AlsoRTM);
// Logs with the calling thread's identifier and no live-monitor copy.
void CoreLog(uint32_t Depth, uint32_t iCode, const std::string& LogLine);

}  // namespace corvane::core
