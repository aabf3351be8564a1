#include "core/RTMDBObj.h"

#include <sqlite3.h>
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

// The database with its journal files, for a file that is no database: no connection, here or
// in another program, can be using them.
void RemoveDatabaseFiles(const std::string& FileName) {
  for (const char* Suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((FileName + Suffix).c_str());
}

bool Damaged(const ESQLiteError& Error) {
  const int Primary = Error.ErrorCode() & 0xff;
  return Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT;
}

// Opens FileName emptied of the previous run's tables. The file is emptied through SQLite, not
// deleted: the console may still be connected to it, and its SQLite would delete the -wal and
// -shm of a new file of that name when it closes its connection to the old one.
void OpenEmptied(TSQLiteDatabase& DB, const std::string& FileName) {
  DB.Open(FileName);
  DB.Execute("PRAGMA foreign_keys=ON");
  DB.Execute("PRAGMA cache_size=400000");
  DB.Execute("PRAGMA synchronous=OFF");
  sqlite3_db_config(DB.Handle(), SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
  try {
    DB.Execute("VACUUM");
  } catch (const std::exception&) {
    sqlite3_db_config(DB.Handle(), SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
    throw;
  }
  sqlite3_db_config(DB.Handle(), SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
  DB.Execute("PRAGMA journal_mode=WAL;");
}

}  // namespace

TRTMDBObj::TRTMDBObj() : FFileName(GetDataFolder() + RTMDataFileName) {
  try {
    try {
      OpenEmptied(DBObj, FFileName);
    } catch (const ESQLiteError& Error) {
      // A crash may have left a file that is no database any more.
      if (!Damaged(Error)) throw;
      DBObj.Close();
      RemoveDatabaseFiles(FFileName);
      OpenEmptied(DBObj, FFileName);
    }
    DBObj.Execute(Schema);
    DBObj.Prepare(InsertStats).Bind(StatsID, platform::Now()).Execute();
  } catch (const std::exception&) {
    DBObj.Close();  // no live monitor this run; every operation reports false
  }
}

TRTMDBObj::~TRTMDBObj() {
  std::lock_guard Guard(Lock);
  // Emptied, not deleted (see OpenEmptied); without its totals row the console shows that no
  // server runs.
  try {
    DBObj.Execute("DELETE FROM [RTMLOG]; DELETE FROM [SESSIONS]; DELETE FROM [STATS];");
  } catch (const std::exception&) {
  }
  DBObj.Close();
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
