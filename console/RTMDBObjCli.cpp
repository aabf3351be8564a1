/*
 * Each query method runs one statement on the connection the constructor opened and turns a
 * std::exception into false. A failed open is swallowed too, so it shows only in those later
 * results.
 */
#include "console/RTMDBObjCli.h"

#include "core/Helpers.h"
#include "core/RTMDBObj.h"

namespace corvane::console {

namespace {
constexpr char StatsID[] = "{0}";
}  // namespace

TRTMDBObjCli::TRTMDBObjCli() {
  try {
    DBObj.Open(core::GetDataFolder() + core::RTMDataFileName);
    DBObj.Execute("PRAGMA foreign_keys=ON");
    DBObj.Execute("PRAGMA cache_size=400000");
    DBObj.Execute("PRAGMA synchronous=OFF");
    DBObj.Prepare("PRAGMA journal_mode=WAL;").Step();
  } catch (const std::exception&) {
    // The monitor shows nothing rather than an error: the server may be between two runs.
  }
}

bool TRTMDBObjCli::GetStats(platform::TDateTime& lDate, double& lMBUp, double& lMBDown, int64_t& lSess) {
  try {
    auto Row = DBObj.Prepare("SELECT * FROM [STATS] WHERE CID=?").Bind(StatsID);
    if (Row.Step()) {
      // SELECT * is read by position: columns 1 to 4 must stay date, up, down and sessions.
      lDate = Row.ColumnDouble(1);
      lMBUp = Row.ColumnDouble(2);
      lMBDown = Row.ColumnDouble(3);
      lSess = Row.ColumnInt64(4);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRTMDBObjCli::SpySession(const std::string& ASessionID, std::vector<TRTMLogRow>& tbl) {
  tbl.clear();
  try {
    for (auto Row = DBObj.Prepare("SELECT * FROM [RTMLOG] WHERE CTID=?").Bind(ASessionID); Row.Step();) {
      // A failure midway returns false but leaves the rows read so far in tbl.
      tbl.push_back({Row.ColumnDouble(1), Row.ColumnInt(2), Row.ColumnText(3)});
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRTMDBObjCli::ZeroLast() {
  try {
    // Without a matching row the UPDATE changes nothing and the result is still true.
    DBObj.Prepare("UPDATE [STATS] SET FTOTMBUP=0, FTOTMBDOWN=0, ITOTSESSIONS=0 WHERE CID=?").Bind(StatsID).Execute();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvane::console
