#include "core/LogDM.h"

#include <utility>

#include "core/Helpers.h"
#include "platform/Clock.h"
#include "platform/SyslogSender.h"
#include "platform/TextLog.h"

namespace corvane::core {

namespace {

constexpr int32_t DestText = 0;
constexpr int32_t DestSQLite = 1;
constexpr int32_t DestSysLog = 2;

constexpr uint16_t TimerInterval = 250;
constexpr int32_t SysLogFacility = 11;
constexpr int32_t SysLogSeverityNotice = 5;

std::atomic<TLogDM*> GLogDM{nullptr};

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8).
bool IsControlAt(std::string_view Text, size_t I) {
  const auto C = static_cast<unsigned char>(Text[I]);
  if (C < 0x20 || C == 0x7F) return true;
  return C == 0xC2 && I + 1 < Text.size() && static_cast<unsigned char>(Text[I + 1]) >= 0x80 &&
         static_cast<unsigned char>(Text[I + 1]) <= 0x9F;
}

bool HasControlChars(std::string_view Text) {
  for (size_t I = 0; I < Text.size(); ++I) {
    if (IsControlAt(Text, I)) return true;
  }
  return false;
}

// Log lines carry text that clients chose (user names, paths, commands): every control
// character becomes a visible "\xHH", so no text can start a forged line or break a record.
std::string EscapeControlChars(std::string_view Text) {
  std::string Escaped;
  Escaped.reserve(Text.size() + 16);
  for (size_t I = 0; I < Text.size(); ++I) {
    if (!IsControlAt(Text, I)) {
      Escaped += Text[I];
      continue;
    }
    const size_t Bytes = static_cast<unsigned char>(Text[I]) == 0xC2 ? 2 : 1;
    for (size_t J = 0; J < Bytes; ++J, ++I) {
      Escaped += platform::FormatText("\\x%02X", static_cast<unsigned char>(Text[I]));
    }
    --I;
  }
  return Escaped;
}

std::string WithTrailingSlash(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

}  // namespace

TLogDM::TLogDM()
    : FRTM(std::make_unique<TRTMDBObj>()),
      DBLog(std::make_unique<TVtLog>()),
      FTextLog(std::make_unique<platform::TTextLog>(LogProgramName, GetDataFolder() + "Logs/", TextLogBufferLimit)),
      ThTimer(std::make_unique<TVtqTHtimer>()) {
  DBLog->Setpref(std::string(LogProgramName) + ".");
  DBLog->init(GetDataFolder() + "Logs/", rtday);
  ThTimer->SetInterval(TimerInterval);
  ThTimer->OnTHTimer = [this] { ThTimerTHTimer(); };
  GLogDM.store(this);
  SetCoreLogTarget(this);
}

TLogDM::~TLogDM() {
  if (CoreLogTarget() == this) SetCoreLogTarget(nullptr);
  TLogDM* Self = this;
  GLogDM.compare_exchange_strong(Self, nullptr);
  // Nothing logs any more: stop the timer, then send what it had not taken yet.
  ThTimer.reset();
  try {
    if (!mbuf.empty() || FDropped != 0) SendSysLog(mbuf, FDropped, SysLogHost, FSysLogPort);
  } catch (const std::exception&) {
    // The service's stop completes whatever the log does.
  }
  FTextLog.reset();
  FRTM.reset();
  DBLog.reset();
}

void TLogDM::SetParams(int32_t dest, int32_t dpth, const std::string& folder, const std::string& SysLogHostValue) {
  std::lock_guard Guard(cs);
  FLogDest.store(dest, std::memory_order_relaxed);
  FLogDepth.store(dpth, std::memory_order_relaxed);
  if (dest != DestText && dest != DestSQLite && dest != DestSysLog) return;
  mbuf.clear();
  FDropped = 0;
  if (dest == DestSysLog) {
    SysLogHost = SysLogHostValue;
    ThTimer->SetEnabled(true);
    return;
  }
  ThTimer->SetEnabled(false);
  if (dest == DestText) {
    FTextLog->SetFolder(WithTrailingSlash(folder));
  } else {
    DBLog->init(WithTrailingSlash(folder), rtday);
  }
}

void TLogDM::Log(uint32_t Depth, uint32_t iTH, uint32_t iCode, const std::string& LogLine, bool AlsoRTM) {
  if (static_cast<int64_t>(Depth) > LogDepth()) return;
  std::string Escaped;
  if (HasControlChars(LogLine)) Escaped = EscapeControlChars(LogLine);
  const std::string& Text = Escaped.empty() ? LogLine : Escaped;
  switch (LogDest()) {
    case DestText:
      FTextLog->Write(platform::Now(), TLogLineHead(iTH, iCode).View(), Text);
      break;
    case DestSQLite:
      DBLog->Xlog(static_cast<int32_t>(iCode), static_cast<int32_t>(iTH), Text);
      break;
    case DestSysLog: {
      std::string Line = FormatLogLine(iTH, iCode, Text);
      std::lock_guard Guard(cs);
      if (mbuf.size() >= SysLogBufferLimit) {
        mbuf.pop_front();
        ++FDropped;
      }
      mbuf.push_back(std::move(Line));
      break;
    }
    default:
      break;
  }
  if (AlsoRTM) FRTM->LogBuf(iTH, iCode, Text);
}

void TLogDM::FlushLogs() {
  switch (LogDest()) {
    case DestText:
      FTextLog->Flush();
      break;
    case DestSQLite:
      DBLog->Xlog(0, 0, {});
      break;
    default:
      break;
  }
}

void TLogDM::SetSysLogPort(uint16_t Port) {
  std::lock_guard Guard(cs);
  FSysLogPort = Port;
}

void TLogDM::ThTimerTHTimer() noexcept {
  std::deque<std::string> Lines;
  uint64_t Dropped;
  std::string Host;
  uint16_t Port;
  {
    std::lock_guard Guard(cs);
    if (mbuf.empty() && FDropped == 0) return;
    Lines.swap(mbuf);
    Dropped = std::exchange(FDropped, 0);
    Host = SysLogHost;
    Port = FSysLogPort;
  }
  try {
    SendSysLog(Lines, Dropped, Host, Port);
  } catch (const std::exception&) {
    // Syslog lines that cannot be sent are lost, as over UDP anyway.
  }
}

void TLogDM::SendSysLog(const std::deque<std::string>& Lines, uint64_t Dropped, const std::string& Host,
                        uint16_t Port) {
  if (!FSender || FSender->TargetHost() != Host || FSender->Port() != Port) {
    FSender = std::make_unique<platform::TSyslogSender>(Host, Port, LogProgramName, SysLogFacility,
                                                        SysLogSeverityNotice);
  }
  if (Dropped != 0) {
    FSender->Send(FormatLogLine(0, LinesDroppedCode,
                                platform::FormatText("%llu log lines dropped", static_cast<unsigned long long>(Dropped))));
  }
  for (const std::string& Line : Lines) FSender->Send(Line);
}

TLogDM* LogDM() noexcept { return GLogDM.load(); }

}  // namespace corvane::core
