#include "core/LogDM.h"

#include <algorithm>
#include <iterator>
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

// Characters that must not reach a log raw, beyond the C0 controls and DEL: the C1 controls,
// and the format, line- and paragraph-separator characters (Unicode categories Cf, Zl, Zp),
// which can break a line, hide text or make it read in another order (right-to-left override).
struct TCodeRange {
  char32_t First, Last;
};
constexpr TCodeRange EscapedRanges[] = {
    {0x80, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};

// The byte length of the character at Text[I] when it must be escaped, else 0. Bytes that are
// not well-formed UTF-8 are left as they are.
size_t EscapedLengthAt(std::string_view Text, size_t I) {
  const auto Lead = static_cast<unsigned char>(Text[I]);
  if (Lead < 0x80) return Lead < 0x20 || Lead == 0x7F ? 1 : 0;
  const size_t Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC2 ? 2 : 0;
  if (Length == 0 || I + Length > Text.size()) return 0;
  char32_t Code = Lead & (0x7F >> Length);
  for (size_t J = 1; J < Length; ++J) {
    const auto Next = static_cast<unsigned char>(Text[I + J]);
    if ((Next & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (Next & 0x3F);
  }
  const auto* Range = std::upper_bound(std::begin(EscapedRanges), std::end(EscapedRanges), Code,
                                       [](char32_t C, const TCodeRange& R) { return C < R.First; });
  return Range != std::begin(EscapedRanges) && Code <= std::prev(Range)->Last ? Length : 0;
}

bool HasControlChars(std::string_view Text) {
  for (size_t I = 0; I < Text.size(); ++I) {
    if (EscapedLengthAt(Text, I) != 0) return true;
  }
  return false;
}

// Log lines carry text that clients chose (user names, paths, commands): every control, format
// or separator character becomes visible "\xHH" bytes, so no text can start a forged line,
// break a record or read differently from what it holds.
std::string EscapeControlChars(std::string_view Text) {
  std::string Escaped;
  Escaped.reserve(Text.size() + 16);
  for (size_t I = 0; I < Text.size();) {
    const size_t Length = EscapedLengthAt(Text, I);
    if (Length == 0) {
      Escaped += Text[I++];
      continue;
    }
    for (const size_t End = I + Length; I < End; ++I)
      Escaped += platform::FormatText("\\x%02X", static_cast<unsigned char>(Text[I]));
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
      FTextLog(std::make_unique<platform::TTextLog>(LogProgramName, GetDataFolder() + "Logs/")),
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
  // The timer sends the syslog lines, or commits the SQLite log's rows of a quiet moment.
  ThTimer->SetEnabled(dest != DestText);
  if (dest == DestSysLog) {
    SysLogHost = SysLogHostValue;
  } else if (dest == DestText) {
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
  if (LogDest() == DestSQLite) DBLog->Xlog(0, 0, {});
}

void TLogDM::SetSysLogPort(uint16_t Port) {
  std::lock_guard Guard(cs);
  FSysLogPort = Port;
}

void TLogDM::ThTimerTHTimer() noexcept {
  if (LogDest() == DestSQLite) {
    DBLog->CommitPending();
    return;
  }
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
