// Log lines in SQLite files: one table "L" per file, a new file at the start of each period
// (days, hours, minutes or seconds), rows committed in batches of at most 1000 and at most a
// second apart (CommitPending from a timer covers a quiet log), so a process that is killed
// loses at most the last second of its audit trail. The logging module writes its SQLite
// destination through it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/SQLite.h"
#include "platform/Clock.h"

namespace corvane::core {

using platform::TDateTime;

enum TRotateType : uint8_t { rtday, rthour, rtmin, rtsec };

class TVtLog {
public:
  TVtLog() = default;
  // Commits and closes the open file.
  ~TVtLog();
  TVtLog(const TVtLog&) = delete;
  TVtLog& operator=(const TVtLog&) = delete;

  // The file name prefix (empty by default).
  void Setpref(std::string Value);
  // Stores the folder (ending with "/") and the rotation and names the file of the current
  // period; opens nothing. A file already open is used until its period ends.
  bool init(const std::string& root, TRotateType myrot);
  // Writes one row stamped now; with no text it only commits the open file's batch. A row that
  // cannot be written is lost (false); the next write tries again.
  bool Xlog(int32_t idf, int32_t idt, std::string_view log);
  // As Xlog, stamped with When.
  bool XlogAt(TDateTime When, int32_t idf, int32_t idt, std::string_view log);
  // Commits the rows written since the last commit, if any.
  void CommitPending() noexcept;
  // Commits and closes the open file.
  bool close();

  // The longest a written row waits for its commit while rows keep coming: one second.
  static constexpr TDateTime MaxCommitDelay = 1.0 / 86400;

private:
  // The file name of the period that holds t0; sets nextRotate to the period's end.
  std::string buildname(TDateTime t0);
  // Makes the open file agree with FILE_NAME: "+same", "+OK" (switched or closed), or "-" and
  // the reason it could not be opened.
  std::string Logprepare();
  void CommitBatch() noexcept;

  std::mutex lock;
  TSQLiteDatabase DB;
  std::optional<TSQLiteStatement> Stmt;
  int32_t Transaction_delta = 0;
  int32_t deltaT = 1000;
  // Rows written since the last commit, and the stamp of the first of them.
  bool FUncommitted = false;
  TDateTime FFirstUncommitted = 0;
  // Set exactly while a file is open.
  std::string current_FILE_NAME;
  std::string FILE_NAME;
  TDateTime nextRotate = 0;
  std::string froot;
  std::string ext = ".sqlite";
  std::string pref;
  TRotateType frtype = rtmin;
  int32_t rotday = 1;
  int32_t rothour = 1;
  int32_t rotmin = 10;
  int32_t rotsec = 30;
};

}  // namespace corvane::core
