// The configuration database object's administrator login.
#include "core/CVDBObject.h"
#include "core/CorvaneUser.h"
#include "core/Helpers.h"
#include "platform/Clock.h"

namespace corvane::core {

int32_t TCVDBObj::AdminLogin(const std::string& uname, const std::string& paswd, std::string& uid) {
  try {
    auto Row = DBObj
                   .Prepare(
                       "SELECT CUSERID, CSALT, CPASSWORD, IACCOUNTSTATUS, BAUTODISABLE, DTAUTODISABLE FROM [USERS] "
                       "WHERE VCUSERNAME=? AND BISADMIN=1")
                   .Bind(uname);
    if (!Row.Step()) return 0;
    // A disabled or expired administrator keeps no right to administer.
    const bool Expired = Row.ColumnBool(4) && platform::Now() > Row.ColumnDouble(5);
    if (Row.ColumnInt(3) != asEnabled || Expired) return 0;
    const std::string Stored = Row.ColumnText(2);
    int32_t Result;
    if (Stored.empty()) {
      Result = paswd.empty() ? 2 : 0;
    } else {
      Result = SameHash(SaltedPasswordHash(Row.ColumnText(1), paswd), Stored) ? 1 : 0;
    }
    if (Result != 0) uid = Row.ColumnText(0);
    return Result;
  } catch (const std::exception& E) {
    LogFailure("AdminLogin", E);
    return 0;
  }
}

}  // namespace corvane::core
