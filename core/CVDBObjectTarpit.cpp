// The configuration database object's tarpit (recorded authentication failures and blocked
// addresses), lifetime statistics and the settings that each incoming connection reads.
#include "core/CVDBColumns.h"
#include "core/CVDBObject.h"
#include "core/CVDBSchema.h"
#include "platform/Clock.h"

namespace corvane::core {

namespace {

// Authentication failures are stored as dated rows in PRETARPIT, and an address whose rows reach
// the caller's threshold also gets a temporary row in TARPIT, which is what blocks it. Neither the
// count nor the block check looks at age, so both last until PreTarpitGC deletes the old rows.
// Transfer and session totals are added to one STATS row under relaxed disk syncing. Methods log a
// database error and report it through their return value instead of letting it reach the caller.
constexpr double MinutesPerDay = 1440.0;
constexpr double BytesPerMegabyte = 1048576.0;

// The moment Minutes before now.
platform::TDateTime MinutesAgo(int32_t Minutes) { return platform::Now() - Minutes / MinutesPerDay; }

// Commits on Database do not wait for the disk while this lives. For the statistics only: a
// crash may lose their latest counts, never the database or another change; and the listener,
// which counts every connection, is never held up by a sync.
class TStatisticsCommits {
public:
  // The setting belongs to the connection, not to a statement, and SQLite refuses to change it
  // inside a transaction. Create this object before the update and with no transaction open.
  explicit TStatisticsCommits(TSQLiteDatabase& Database) : FDatabase(Database) {
    FDatabase.Execute("PRAGMA synchronous=NORMAL");
  }
  // Sets FULL whatever the level was before, so two of these must not overlap on one connection:
  // the inner one would end the relaxed mode early. An exception leaving a destructor would
  // terminate the program.
  ~TStatisticsCommits() {
    try {
      FDatabase.Execute("PRAGMA synchronous=FULL");
    } catch (const std::exception&) {
      // The connection is failing already; its owner sees that at its next statement.
    }
  }
  TStatisticsCommits(const TStatisticsCommits&) = delete;
  TStatisticsCommits& operator=(const TStatisticsCommits&) = delete;

private:
  TSQLiteDatabase& FDatabase;
};

}  // namespace

// ---- Tarpit ----

bool TCVDBObj::PreTarpitGC(int32_t PTOlderThan, int32_t TarOlderThan) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    // Times count in days, so 90 minutes become 90 / 1440 = 0.0625 to subtract from now.
    DBObj.Prepare("DELETE FROM [PRETARPIT] WHERE DTWHEN<?").Bind(MinutesAgo(PTOlderThan)).Execute();
    // Only temporary entries age out. Those of another type stay until SetAllTarpit replaces the
    // table.
    DBObj.Prepare("DELETE FROM [TARPIT] WHERE DTSTAMP<? AND ITYPE=?")
        .Bind(MinutesAgo(TarOlderThan), TarpitTemporary)
        .Execute();
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    LogFailure("PreTarpitGC", E);
    return false;
  }
}

bool TCVDBObj::PreTarpitAdd(const std::string& IP, int32_t Reason, int32_t ErrThreshold) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    const platform::TDateTime Now = platform::Now();
    // Stored before counting, so that the count includes this failure: with a threshold of 3, the
    // third call finds 3 rows and blocks the address.
    DBObj.Prepare("INSERT INTO [PRETARPIT] (CID, CIPADDR, DTWHEN, ITYPE) VALUES (?,?,?,?)")
        .Bind(NewID(), IP, Now, Reason)
        .Execute();
    int64_t Failures;
    {
      // Counts the address's failures of every reason and age. The inner scope ends the query
      // before the next write and the commit.
      auto Count = DBObj.Prepare("SELECT COUNT(*) FROM [PRETARPIT] WHERE CIPADDR=?").Bind(IP);
      Count.Step();
      Failures = Count.ColumnInt64(0);
    }
    if (Failures >= ErrThreshold) {
      DBObj.Prepare("INSERT INTO [TARPIT] (CIPADDR, DTSTAMP, ITYPE) VALUES (?,?,?)")
          .Bind(IP, Now, TarpitTemporary)
          .Execute();
    }
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    LogFailure("PreTarpitAdd", E);
    return false;
  }
}

bool TCVDBObj::IsTarpitted(const std::string& IP) {
  try {
    // One row of whatever type is enough, and DTSTAMP is not compared with the clock.
    return DBObj.Prepare("SELECT * FROM [TARPIT] WHERE CIPADDR=?").Bind(IP).Step();
  } catch (const std::exception& E) {
    // An address that cannot be cleared is kept out.
    LogFailure("IsTarpitted", E);
    return true;
  }
}

bool TCVDBObj::TarpitStanding(const std::string& IP, int64_t& Failures, bool& Tarpitted) {
  try {
    // A single statement reads both tables, so the count and the flag describe the same moment.
    // Unlike IsTarpitted, a failure here returns false and claims nothing about the address.
    auto Row = DBObj
                   .Prepare("SELECT (SELECT COUNT(*) FROM [PRETARPIT] WHERE CIPADDR=?), "
                            "EXISTS (SELECT * FROM [TARPIT] WHERE CIPADDR=?)")
                   .Bind(IP, IP);
    Row.Step();
    Failures = Row.ColumnInt64(0);
    Tarpitted = Row.ColumnBool(1);
    return true;
  } catch (const std::exception& E) {
    LogFailure("TarpitStanding", E);
    return false;
  }
}

bool TCVDBObj::GetAllTarpit(std::vector<TTarpitRow>& tbl) {
  tbl.clear();
  try {
    // Oldest first, with insertion order settling equal times. If reading fails midway, tbl keeps
    // the rows read so far.
    for (auto Row = DBObj.Prepare("SELECT * FROM [TARPIT] ORDER BY DTSTAMP, rowid"); Row.Step();) {
      tbl.push_back({Row.ColumnText(0), Row.ColumnDouble(1), Row.ColumnInt(2)});
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetAllTarpit", E);
    return false;
  }
}

bool TCVDBObj::SetAllTarpit(const std::vector<TTarpitRow>& tbl) {
  try {
    TSQLiteTransaction Transaction(DBObj);
    // The list replaces the whole table, so an empty one lifts every block. PRETARPIT is
    // untouched: an address removed here is blocked again at its next failure if its old rows
    // still reach the threshold.
    DBObj.Execute("DELETE FROM [TARPIT]");
    for (const TTarpitRow& Entry : tbl) {
      DBObj.Prepare("INSERT INTO [TARPIT] (CIPADDR, DTSTAMP, ITYPE) VALUES (?,?,?);")
          .Bind(Entry.CIPADDR, Entry.DTSTAMP, Entry.ITYPE)
          .Execute();
    }
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    LogFailure("SetAllTarpit", E);
    return false;
  }
}

// ---- Statistics and per-connection settings ----

bool TCVDBObj::UpdateUDStats(int64_t lUp, int64_t lDown) {
  try {
    const TStatisticsCommits Statistics(DBObj);
    // Adding inside the SQL avoids a separate read that could go stale. The casts keep fractions:
    // 524288 bytes add 0.5.
    DBObj.Prepare("UPDATE [STATS] SET FTOTMBUP=FTOTMBUP+?, FTOTMBDOWN=FTOTMBDOWN+? WHERE CID=?")
        .Bind(static_cast<double>(lUp) / BytesPerMegabyte, static_cast<double>(lDown) / BytesPerMegabyte, GlobalID)
        .Execute();
    return true;
  } catch (const std::exception& E) {
    LogFailure("UpdateUDStats", E);
    return false;
  }
}

bool TCVDBObj::GetStats(platform::TDateTime& lDate, double& lMBUp, double& lMBDown, int64_t& lSess) {
  try {
    auto Row = DBObj.Prepare("SELECT * FROM [STATS] WHERE CID=?").Bind(GlobalID);
    // Without a row the method still returns true and leaves the outputs as they were, so callers
    // should set them beforehand.
    if (Row.Step()) {
      lDate = Row.ColumnDouble(1);
      lMBUp = Row.ColumnDouble(2);
      lMBDown = Row.ColumnDouble(3);
      lSess = Row.ColumnInt64(4);
    }
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetStats", E);
    return false;
  }
}

bool TCVDBObj::CountSession(int64_t Count) {
  try {
    const TStatisticsCommits Statistics(DBObj);
    DBObj.Prepare("UPDATE [STATS] SET ITOTSESSIONS=ITOTSESSIONS+? WHERE CID=?").Bind(Count, GlobalID).Execute();
    return true;
  } catch (const std::exception& E) {
    LogFailure("CountSession", E);
    return false;
  }
}

bool TCVDBObj::GetConnLimits(int32_t& MaxConn, int32_t& MaxSubConn, std::string& AllowIPs) {
  try {
    auto Row = DBObj.Prepare(SelectSettings).Bind(GlobalID);
    // False covers a missing settings row as well as an error; a missing row leaves the limits
    // unchanged.
    if (!Row.Step()) return false;
    MaxConn = Row.ColumnInt(MainCfgPos::IMAXCONN);
    MaxSubConn = Row.ColumnInt(MainCfgPos::IMAXSUBCONN);
    AllowIPs = Row.ColumnText(MainCfgPos::TXALLOWEDIPS);
    return true;
  } catch (const std::exception& E) {
    LogFailure("GetConnLimits", E);
    return false;
  }
}

}  // namespace corvane::core
