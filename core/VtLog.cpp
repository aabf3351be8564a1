#include "core/VtLog.h"

#include <filesystem>
#include <utility>

namespace corvane::core {

namespace {

// Number in decimal, zero-padded to Width; empty when it does not fit.
std::string Field(int Number, size_t Width) {
  std::string Digits = std::to_string(Number);
  if (Number < 0 || Digits.size() > Width) return {};
  return std::string(Width - Digits.size(), '0') + Digits;
}

}  // namespace

TVtLog::~TVtLog() { close(); }

void TVtLog::Setpref(std::string Value) {
  std::lock_guard Guard(lock);
  pref = std::move(Value);
}

bool TVtLog::init(const std::string& root, TRotateType myrot) {
  std::lock_guard Guard(lock);
  froot = root;
  frtype = myrot;
  FILE_NAME = buildname(platform::Now());
  return true;
}

bool TVtLog::Xlog(int32_t idf, int32_t idt, std::string_view log) { return XlogAt(platform::Now(), idf, idt, log); }

bool TVtLog::XlogAt(TDateTime When, int32_t idf, int32_t idt, std::string_view log) {
  std::lock_guard Guard(lock);
  ++Transaction_delta;
  if (Transaction_delta > deltaT || log.empty() ||
      (FUncommitted && When - FFirstUncommitted >= MaxCommitDelay)) {
    CommitBatch();
  }
  if (log.empty()) return true;
  if (!Stmt || When >= nextRotate) {
    FILE_NAME = buildname(When);
    Logprepare();
  }
  if (!Stmt) return false;
  bool Written = false;
  try {
    Stmt->Bind(When, idf, idt, log).Execute();
    Written = true;
    if (!FUncommitted) FFirstUncommitted = When;
    FUncommitted = true;
  } catch (const std::exception&) {
    // The row is lost; the log has nowhere to report its own failure.
  }
  Stmt->Reset();
  return Written;
}

void TVtLog::CommitPending() noexcept {
  std::lock_guard Guard(lock);
  if (FUncommitted) CommitBatch();
}

bool TVtLog::close() {
  std::lock_guard Guard(lock);
  FILE_NAME.clear();
  Logprepare();
  return true;
}

std::string TVtLog::buildname(TDateTime t0) {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
  platform::DecodeDateTime(t0, Year, Month, Day, Hour, Minute, Second, Millisecond);
  std::string Stamp = Field(Year, 4) + Field(Month, 2) + Field(Day, 2);
  switch (frtype) {
    case rtday:
      nextRotate = platform::EncodeDateTime(Year, Month, Day + rotday, 0, 0, 0, 0);
      break;
    case rthour:
      Stamp += "-" + Field(Hour, 2);
      nextRotate = platform::EncodeDateTime(Year, Month, Day, Hour + rothour, 0, 0, 0);
      break;
    case rtmin:
      Stamp += "-" + Field(Hour, 2) + Field(Minute, 2);
      nextRotate = platform::EncodeDateTime(Year, Month, Day, Hour, Minute + rotmin, 0, 0);
      break;
    case rtsec:
      Stamp += "-" + Field(Hour, 2) + Field(Minute, 2) + Field(Second, 2);
      nextRotate = platform::EncodeDateTime(Year, Month, Day, Hour, Minute, Second + rotsec, 0);
      break;
  }
  return pref + Stamp + ext;
}

std::string TVtLog::Logprepare() {
  if (!current_FILE_NAME.empty() && current_FILE_NAME == FILE_NAME) return "+same";
  Transaction_delta = 0;
  FUncommitted = false;
  if (DB.Active()) {
    try {
      DB.Execute("COMMIT");
    } catch (const std::exception&) {
      // Closing rolls the batch back; its rows are lost.
    }
    Stmt.reset();
    DB.Close();
    current_FILE_NAME.clear();
  }
  if (FILE_NAME.empty()) return "+OK";
  try {
    std::filesystem::create_directories(froot);
    DB.Open(froot + FILE_NAME);
    DB.Execute("PRAGMA cache_size=400000");
    DB.Execute("PRAGMA synchronous=OFF");
    DB.Execute("CREATE TABLE IF NOT EXISTS L ([LDATE] DOUBLE,[IDF] integer,[IDT] integer,[LOG] VARCHAR)");
    Stmt.emplace(DB.PrepareUnguarded("INSERT INTO L ([ldate],[idf],[idt],[log])VALUES (?,?,?,?)"));
  } catch (const std::exception& E) {
    // Nothing stays open, so the next write tries the same name again.
    Stmt.reset();
    DB.Close();
    return std::string("-") + E.what();
  }
  current_FILE_NAME = FILE_NAME;
  try {
    DB.Execute("BEGIN IMMEDIATE TRANSACTION");
  } catch (const std::exception&) {
    // Without a batch each row commits on its own.
  }
  return "+OK";
}

void TVtLog::CommitBatch() noexcept {
  Transaction_delta = 0;
  if (!DB.Active()) return;
  FUncommitted = false;
  try {
    DB.Execute("COMMIT");
  } catch (const std::exception&) {
    // A commit that failed keeps the batch open; the next one tries again.
  }
  try {
    DB.Execute("BEGIN IMMEDIATE TRANSACTION");
  } catch (const std::exception&) {
    // Still inside the batch that could not commit, or rows commit one by one until the next try.
  }
}

}  // namespace corvane::core
