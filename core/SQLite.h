// The SQLite 3 connection, statement and transaction that every database of the system goes
// through. Connections run in serialized mode with a busy timeout, write transactions take the
// write lock when they begin (so two writers queue instead of failing; within the process in
// order of arrival), and database files are created readable by their owner only.
//
// No program may open or close a database file (or its -wal, -shm or -journal) other than
// through SQLite while it may hold a connection to it: POSIX record locks belong to the
// process and the file, so closing any descriptor of the file drops the locks of every
// connection of the process, and another program's SQLite then believes it is alone with the
// file and deletes the write-ahead log and shared memory under them. Nor may a program delete
// or replace a database file that another program may hold: that program's SQLite deletes the
// -wal and -shm by name when its last connection closes, by then the new file's.
//
// One connection may be shared by threads (a session and its SFTP channel use one): a
// transaction and every live statement hold the connection's guard, so another thread's work
// waits for them instead of slipping into a transaction that is not its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/SQLiteWriteQueue.h"
#include "platform/Exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::core {

// ErrorCode() is SQLite's extended result code.
using platform::EBaseError;
CORVANE_DECLARE_EXCEPTION(ESQLiteError, EBaseError);
// A database that could not be opened because the process or the system ran out of file
// descriptors: a passing shortage, not a missing or damaged file.
CORVANE_DECLARE_EXCEPTION(ESQLiteNoDescriptors, ESQLiteError);

inline constexpr int32_t SQLiteBusyTimeoutMs = 5000;

class TSQLiteDatabase;

// Creates the database file FileName, empty and for its owner only, when nothing has that name
// yet; an existing file is left alone, unopened. SQLite gives the -wal, -shm and -journal files
// the database file's mode. A failure shows up as the error of the open that follows.
void CreatePrivateDatabaseFile(const std::string& FileName);

// A prepared statement; finalized when it goes. Positions count from 1 for parameters and
// from 0 for result columns, as in SQLite.
class TSQLiteStatement {
public:
  TSQLiteStatement(TSQLiteStatement&& Other) noexcept;
  TSQLiteStatement& operator=(TSQLiteStatement&& Other) noexcept;
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  ~TSQLiteStatement();

  void BindNull(int Index);
  void BindInt(int Index, int64_t Value);
  void BindDouble(int Index, double Value);
  void BindText(int Index, std::string_view Value);

  // Binds Value at Index: integers and Booleans (0 or 1) as integers, floating-point numbers
  // as reals, nullptr as NULL, anything that converts to std::string_view as text.
  template <class TValue>
  void BindAt(int Index, const TValue& Value) {
    if constexpr (std::is_same_v<TValue, std::nullptr_t>) {
      BindNull(Index);
    } else if constexpr (std::is_integral_v<TValue>) {
      BindInt(Index, static_cast<int64_t>(Value));
    } else if constexpr (std::is_floating_point_v<TValue>) {
      BindDouble(Index, static_cast<double>(Value));
    } else {
      BindText(Index, std::string_view(Value));
    }
  }

  // Binds Values to the positions 1, 2, ... as BindAt does.
  template <class... TValues>
  TSQLiteStatement& Bind(const TValues&... Values) & {
    int Index = 0;
    (BindAt(++Index, Values), ...);
    return *this;
  }
  template <class... TValues>
  TSQLiteStatement&& Bind(const TValues&... Values) && {
    return std::move(Bind(Values...));
  }

  // Advances to the next row; false once the statement has run to its end.
  bool Step();
  // Runs a statement that returns no rows.
  void Execute();
  // Makes the statement ready to run again, with its parameters cleared.
  void Reset();

  int ColumnCount() const;
  bool ColumnIsNull(int Column) const;
  int32_t ColumnInt(int Column) const;
  int64_t ColumnInt64(int Column) const;
  double ColumnDouble(int Column) const;
  // UTF-8 text; empty for NULL.
  std::string ColumnText(int Column) const;
  // True for any value other than 0.
  bool ColumnBool(int Column) const { return ColumnInt64(Column) != 0; }

private:
  friend class TSQLiteDatabase;
  TSQLiteStatement(TSQLiteDatabase& Database, std::string_view SQL, bool Guarded);

  void Check(int Result) const;

  std::unique_lock<std::recursive_mutex> FGuard;
  sqlite3* FDB = nullptr;
  sqlite3_stmt* FHandle = nullptr;
};

class TSQLiteDatabase {
public:
  TSQLiteDatabase() = default;
  ~TSQLiteDatabase();
  TSQLiteDatabase(const TSQLiteDatabase&) = delete;
  TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

  // Opens FileName, creating it with mode 0600 when it is missing; raises ESQLiteError.
  void Open(const std::string& FileName, int32_t BusyTimeoutMs = SQLiteBusyTimeoutMs);
  // Opens FileName at the first use of the connection (and again at the first use after
  // Release), running Prepare on each new connection; an open that fails raises from that use.
  void OpenOnDemand(const std::string& FileName, std::function<void(TSQLiteDatabase&)> Prepare);
  // Closes the connection of an on-demand database until its next use. The caller makes sure
  // no statement or transaction of it is alive.
  void Release() noexcept;
  void Close() noexcept;
  bool Active() const noexcept { return FHandle != nullptr; }
  const std::string& FileName() const noexcept { return FFileName; }

  // Runs SQL text of one or more statements that return no rows.
  void Execute(std::string_view SQL);
  TSQLiteStatement Prepare(std::string_view SQL);
  // A statement that leaves the guard alone, for a connection whose owner keeps its threads
  // apart itself: it may stay prepared between calls from different threads.
  TSQLiteStatement PrepareUnguarded(std::string_view SQL);
  // Rows changed by the last INSERT, UPDATE or DELETE of this connection.
  int64_t Changes() const;

  // For the SQLite calls this class does not wrap (the online backup).
  sqlite3* Handle() const noexcept { return FHandle; }
  // Held by transactions and statements; take it to keep other threads off the connection.
  std::recursive_mutex& Guard() noexcept { return FGuard; }

private:
  friend class TSQLiteTransaction;
  friend class TSQLiteStatement;
  // Raises ESQLiteError for a result other than SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
  void Check(int Result) const;
  // The open connection; an on-demand database opens it here.
  sqlite3* Connection();

  std::recursive_mutex FGuard;
  sqlite3* FHandle = nullptr;
  std::string FFileName;
  std::chrono::milliseconds FBusyTimeout{0};
  std::shared_ptr<TSQLiteWriteQueue> FWriteQueue;
  // An on-demand database: its file (empty otherwise) and what each new connection runs first.
  std::string FOnDemandFile;
  std::function<void(TSQLiteDatabase&)> FOnDemandPrepare;
};

// A write transaction: begins IMMEDIATE and rolls back when it goes uncommitted. Begun inside
// another transaction of the connection, it is a savepoint of that one: its commit keeps its
// changes for the outer transaction to commit or roll back, its rollback undoes only its own.
class TSQLiteTransaction {
public:
  explicit TSQLiteTransaction(TSQLiteDatabase& Database);
  ~TSQLiteTransaction();
  TSQLiteTransaction(const TSQLiteTransaction&) = delete;
  TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;

  // Raises when the commit fails; the transaction is then rolled back.
  void Commit();
  void Rollback() noexcept;

private:
  TSQLiteDatabase& FDatabase;
  std::unique_lock<std::recursive_mutex> FGuard;
  TSQLiteWriteTurn FTurn;
  bool FNested = false;
  bool FOpen = false;
};

}  // namespace corvane::core
