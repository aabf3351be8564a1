#include "core/RTMDBObj.h"

#include <unistd.h>

#include "core/Helpers.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace corvane::core {

namespace {

constexpr char StatsID[] = "{0}";
constexpr double BytesPerMegabyte = 1048576.0;

constexpr char Schema[] =
    "CREATE TABLE [SESSIONS] ([CTID] [CHAR(16)],[DTSTART] DOUBLE DEFAULT 0,[CREMOTEIP] [CHAR(42)],"
    "[VCUSERNAME] [VARCHAR2(128)],[FTOTMBUP] DOUBLE DEFAULT 0,[FTOTMBDOWN] DOUBLE DEFAULT 0,"
    "CONSTRAINT [sqlite_autoindex_SESS_1] PRIMARY KEY ([CTID] ASC) ON CONFLICT REPLACE);"
    "CREATE TABLE [RTMLOG] ([CTID] [CHAR(16)] CONSTRAINT [FK_SESS_RTMLOG] REFERENCES [SESSIONS]([CTID]) "
    "ON DELETE CASCADE ON UPDATE CASCADE MATCH FULL,[DTSTAMP] DOUBLE DEFAULT 0,[ICODE] INTEGER DEFAULT 0,"
    "[VCLOG] [VARCHAR2(1024)]);"
    "CREATE INDEX [TID_IDX] ON [RTMLOG] ([CTID] ASC);"
    "CREATE TABLE [STATS] ([CID] [CHAR(42)],[DTFIRSTSTART] DOUBLE DEFAULT 0,[FTOTMBUP] DOUBLE DEFAULT 0,"
    "[FTOTMBDOWN] DOUBLE DEFAULT 0,[ITOTSESSIONS] INT64 DEFAULT 0,"
    "CONSTRAINT [sqlite_autoindex_STATS_1] PRIMARY KEY ([CID]) ON CONFLICT REPLACE);";

constexpr char InsertStats[] = "INSERT INTO [STATS] (CID, DTFIRSTSTART) VALUES (?,?);";

// The session's key: the thread identifier as log lines show it.
std::string ThreadText(uint32_t lTID) { return platform::FormatText("%08X", lTID); }

// The database with its journal files: a write-ahead log left beside a new database would be
// read into it.
void RemoveDatabaseFiles(const std::string& FileName) {
  for (const char* Suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((FileName + Suffix).c_str());
}

}  // namespace

TRTMDBObj::TRTMDBObj() : FFileName(GetDataFolder() + RTMDataFileName) {
  RemoveDatabaseFiles(FFileName);
  try {
    DBObj.Open(FFileName);
    DBObj.Execute("PRAGMA foreign_keys=ON");
    DBObj.Execute("PRAGMA cache_size=400000");
    DBObj.Execute("PRAGMA synchronous=OFF");
    DBObj.Execute("PRAGMA journal_mode=WAL;");
  } catch (const std::exception&) {
    return;  // no live monitor this run; every operation reports false
  }
  try {
    DBObj.Execute(Schema);
  } catch (const std::exception&) {
    // The previous run's file could not be deleted: keep its tables, emptied, for the console.
    try {
      DBObj.Execute("DELETE FROM [RTMLOG]; DELETE FROM [SESSIONS]; DELETE FROM [STATS];");
    } catch (const std::exception&) {
    }
  }
  try {
    DBObj.Prepare(InsertStats).Bind(StatsID, platform::Now()).Execute();
  } catch (const std::exception&) {
  }
}

TRTMDBObj::~TRTMDBObj() {
  std::lock_guard Guard(Lock);
  DBObj.Close();
  RemoveDatabaseFiles(FFileName);
}

template <class TWork>
bool TRTMDBObj::Guarded(TWork&& Work) noexcept {
  std::lock_guard Guard(Lock);
  try {
    Work();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRTMDBObj::StartRTM() {
  return Guarded([&] { DBObj.Prepare(InsertStats).Bind(StatsID, platform::Now()).Execute(); });
}

bool TRTMDBObj::NewSession(uint32_t lTID, std::string_view lRemIP) {
  return Guarded([&] {
    // Counted first, so the session counts even when its row cannot be made.
    DBObj.Prepare("UPDATE [STATS] SET ITOTSESSIONS=(ITOTSESSIONS+1) WHERE CID=?").Bind(StatsID).Execute();
    DBObj.Prepare("INSERT INTO [SESSIONS] (CTID, DTSTART, CREMOTEIP) VALUES (?,?,?)")
        .Bind(ThreadText(lTID), platform::Now(), lRemIP)
        .Execute();
  });
}

bool TRTMDBObj::SuccessAuth(uint32_t lTID, std::string_view lUsername) {
  return Guarded([&] {
    DBObj.Prepare("UPDATE [SESSIONS] SET VCUSERNAME=? WHERE CTID=?").Bind(lUsername, ThreadText(lTID)).Execute();
  });
}

bool TRTMDBObj::UpdateUDStats(uint32_t lTID, int64_t lUp, int64_t lDown) {
  const double Up = static_cast<double>(lUp) / BytesPerMegabyte;
  const double Down = static_cast<double>(lDown) / BytesPerMegabyte;
  return Guarded([&] {
    DBObj.Prepare("UPDATE [STATS] SET FTOTMBUP=(FTOTMBUP+?), FTOTMBDOWN=(FTOTMBDOWN+?) WHERE CID=?")
        .Bind(Up, Down, StatsID)
        .Execute();
    DBObj.Prepare("UPDATE [SESSIONS] SET FTOTMBUP=(FTOTMBUP+?), FTOTMBDOWN=(FTOTMBDOWN+?) WHERE CTID=?")
        .Bind(Up, Down, ThreadText(lTID))
        .Execute();
  });
}

bool TRTMDBObj::LogBuf(uint32_t lTID, uint32_t lCode, std::string_view lLine) {
  return Guarded([&] {
    DBObj.Prepare("INSERT INTO [RTMLOG] (CTID, DTSTAMP, ICODE, VCLOG) VALUES (?,?,?,?)")
        .Bind(ThreadText(lTID), platform::Now(), lCode, lLine)
        .Execute();
  });
}

bool TRTMDBObj::RemoveSession(uint32_t lTID) {
  return Guarded([&] { DBObj.Prepare("DELETE FROM [SESSIONS] WHERE CTID=?").Bind(ThreadText(lTID)).Execute(); });
}

}  // namespace corvane::core
