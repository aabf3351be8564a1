// The tables of the configuration database. Readers select whole rows and take columns by
// position, so every table keeps exactly the columns at the positions listed here; the column
// defaults are the factory settings that a first start's settings row takes.
#pragma once

#include <string_view>

namespace corvane::core {

class TSQLiteDatabase;

// The one settings row, statistics row and global account.
inline constexpr std::string_view GlobalID = "{0}";

inline constexpr std::string_view ConfigDatabaseName = "Corvane.Config.sqlite";

// Creates the tables and indexes that are missing; leaves existing ones as they are.
void CreateSchema(TSQLiteDatabase& Database);

}  // namespace corvane::core
