// The console's reader of the live-monitor database RTMData.sqlite that the running server
// writes (core/RTMDBObj): totals since the server started, the recent log lines of a session,
// and zeroing the totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/SQLite.h"
#include "platform/Clock.h"

namespace corvane::console {

// One recent log line of a session.
struct TRTMLogRow {
  platform::TDateTime DTSTAMP = 0;
  int32_t ICODE = 0;
  std::string VCLOG;
};

class TRTMDBObjCli {
public:
  // Opens the data folder's live-monitor database; a failure leaves every method failing.
  TRTMDBObjCli();

  // The totals since the server started; true also when there is no statistics row (the
  // outputs then stay as they were), false on any failure.
  bool GetStats(platform::TDateTime& lDate, double& lMBUp, double& lMBDown, int64_t& lSess);
  // The session's log lines in the database's order; false on any failure.
  bool SpySession(const std::string& ASessionID, std::vector<TRTMLogRow>& tbl);
  // Zeroes the volume and session totals; the start time stays.
  bool ZeroLast();

  core::TSQLiteDatabase DBObj;
};

}  // namespace corvane::console
