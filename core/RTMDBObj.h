// The live monitor: a small SQLite database in the data folder that shows the console what
// happens now (open sessions with their user and volume, totals since the service started, the
// recent log lines of each open session). This object empties it when it is made and when it
// goes; the file itself stays, since the console may be connected to it.
// Every operation runs under one lock and reports only whether its statements ran.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/SQLite.h"

namespace corvane::core {

inline constexpr char RTMDataFileName[] = "RTMData.sqlite";

class TRTMDBObj {
public:
  // Empties the previous run's database and makes the tables and the statistics row. Never
  // fails: without a database every operation returns false.
  TRTMDBObj();
  // Empties the database and closes it.
  ~TRTMDBObj();
  TRTMDBObj(const TRTMDBObj&) = delete;
  TRTMDBObj& operator=(const TRTMDBObj&) = delete;

  // Starts the totals again from now.
  bool StartRTM();
  // Counts a session and lists it with its address.
  bool NewSession(uint32_t lTID, std::string_view lRemIP);
  bool SuccessAuth(uint32_t lTID, std::string_view lUsername);
  // Adds bytes received (lUp) and sent (lDown), as megabytes, to the session and the totals.
  bool UpdateUDStats(uint32_t lTID, int64_t lUp, int64_t lDown);
  // A recent log line of the session; false when the thread has no session row.
  bool LogBuf(uint32_t lTID, uint32_t lCode, std::string_view lLine);
  // Removes the session and its log lines.
  bool RemoveSession(uint32_t lTID);

private:
  // Runs Work under the lock; false when it raised.
  template <class TWork>
  bool Guarded(TWork&& Work) noexcept;

  std::mutex Lock;
  TSQLiteDatabase DBObj;
  std::string FFileName;
};

}  // namespace corvane::core
