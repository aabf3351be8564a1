// The logging module: the service's one way to write its numbered, levelled log. A line goes
// to daily text files, rotating SQLite log files or a syslog server, and on request into the
// live monitor's recent lines. The module owns the live monitor. While it exists it is the
// target of CoreLog, so every log call of the server reaches it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/CoreLog.h"
#include "core/RTMDBObj.h"
#include "core/ThreadTimer.h"
#include "core/VtLog.h"

namespace corvane::platform {
class TSyslogSender;
class TTextLog;
}  // namespace corvane::platform

namespace corvane::core {

// The name that the log files, their lines and syslog messages carry.
inline constexpr char LogProgramName[] = "CorvaneSvc.exe";
inline constexpr uint16_t SysLogDefaultPort = 514;
// Syslog lines waiting for the timer; beyond this the oldest are dropped and counted.
inline constexpr size_t SysLogBufferLimit = 10000;
// The code of the line that reports dropped syslog lines.
inline constexpr uint32_t LinesDroppedCode = 998;

class TLogDM final : public TCoreLogTarget {
public:
  // Recreates the live-monitor database and starts depth-0 text logging in the data folder's
  // "Logs" folder; registers the module as the log target.
  TLogDM();
  // Unregisters, stops the timer, sends the syslog lines still waiting, deletes the live-monitor
  // database and commits the SQLite log.
  ~TLogDM() override;
  TLogDM(const TLogDM&) = delete;
  TLogDM& operator=(const TLogDM&) = delete;

  // Destination (0 text, 1 SQLite, 2 syslog, anything else nothing), depth (0 standard,
  // 1 verbose, 2 debug), log folder and syslog host.
  void SetParams(int32_t dest, int32_t dpth, const std::string& folder, const std::string& SysLogHost) override;
  // Writes one line when Depth does not exceed the configured depth, control characters of
  // LogLine escaped; AlsoRTM copies it into the live monitor. Never raises for a destination's
  // failure.
  void Log(uint32_t Depth, uint32_t iTH, uint32_t iCode, const std::string& LogLine, bool AlsoRTM) override;
  // SQLite: commits the open batch; text lines are written as they come, and the timer sends
  // the syslog lines.
  void FlushLogs();

  TRTMDBObj& RTM() noexcept { return *FRTM; }
  int32_t LogDest() const noexcept { return FLogDest.load(std::memory_order_relaxed); }
  int32_t LogDepth() const noexcept { return FLogDepth.load(std::memory_order_relaxed); }
  // The syslog server's UDP port (514).
  void SetSysLogPort(uint16_t Port);

private:
  void ThTimerTHTimer() noexcept;
  // Sends Lines (after a notice of Dropped lines lost, if any) to the syslog host.
  void SendSysLog(const std::deque<std::string>& Lines, uint64_t Dropped, const std::string& Host, uint16_t Port);

  std::mutex cs;  // the settings change and the syslog buffer
  std::unique_ptr<TRTMDBObj> FRTM;
  std::deque<std::string> mbuf;
  uint64_t FDropped = 0;
  std::string SysLogHost;
  uint16_t FSysLogPort = SysLogDefaultPort;
  std::unique_ptr<TVtLog> DBLog;
  std::unique_ptr<platform::TTextLog> FTextLog;
  std::atomic<int32_t> FLogDest{0};
  std::atomic<int32_t> FLogDepth{0};
  // Used by the timer's thread alone (and by the destructor once that has ended).
  std::unique_ptr<platform::TSyslogSender> FSender;
  std::unique_ptr<TVtqTHtimer> ThTimer;
};

// The logging module of the running service; null when there is none.
TLogDM* LogDM() noexcept;

}  // namespace corvane::core
