// The settings-row query, column positions and the row readers that the configuration database
// object's implementation files share (the object reads whole rows by position).
#pragma once

#include "core/Permissions.h"
#include "core/SQLite.h"
#include "platform/Clock.h"

namespace corvane::core {

inline constexpr char SelectSettings[] = "SELECT * FROM [MAINCFG] WHERE CCONFID=?";

// MAINCFG positions that more than one implementation file reads.
namespace MainCfgPos {
inline constexpr int IMAXCONN = 14;
inline constexpr int IMAXSUBCONN = 15;
inline constexpr int TXALLOWEDIPS = 16;
inline constexpr int TXALLOWEDFWD = 20;
}  // namespace MainCfgPos

// USERS positions, by column name.
namespace UsersPos {
inline constexpr int CUSERID = 0;
inline constexpr int VCUSERNAME = 1;
inline constexpr int CSALT = 3;
inline constexpr int CPASSWORD = 4;
inline constexpr int VCHOMEDIR = 5;
inline constexpr int BGETFILE = 6;  // first of the nine rights, 6 to 14
inline constexpr int IAUTHTYPES = 15;
inline constexpr int BAUTHALL = 16;
inline constexpr int BALLOWSSH = 17;
inline constexpr int BALLOWSFTP = 18;
inline constexpr int BALLOWFWD = 19;
inline constexpr int BALLOWDAV = 20;
inline constexpr int IACCOUNTSTATUS = 21;
inline constexpr int BAUTODISABLE = 22;
inline constexpr int DTAUTODISABLE = 23;
inline constexpr int TXALLOWEDFWD = 25;
inline constexpr int BWINPASSWD = 26;
inline constexpr int BISADMIN = 27;
}  // namespace UsersPos

// The nine rights stored from position First on.
inline void ReadRights(const TSQLiteStatement& Row, int First, TPermissions& Perm) {
  for (int I = 0; I < TPermissions::RightCount; ++I) {
    Perm.SetRight(static_cast<TPermissions::TRight>(I), Row.ColumnBool(First + I));
  }
}

// The account disables itself automatically and Now is past its date.
inline bool Expired(const TSQLiteStatement& UserRow, platform::TDateTime Now) {
  return UserRow.ColumnBool(UsersPos::BAUTODISABLE) && Now > UserRow.ColumnDouble(UsersPos::DTAUTODISABLE);
}

}  // namespace corvane::core
