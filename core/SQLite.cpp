/*
 * Wraps SQLite connections, statements and transactions so that errors become exceptions and
 * destructors release the handles. Statements and transactions get their connection from the
 * database object, which can open its file on first use. A guarded statement or a transaction
 * holds the database's lock for its whole life, and an outermost transaction also waits for a
 * write turn before it begins. Calls nest on that lock, for example Execute inside a transaction,
 * so it must stay recursive.
 */
#include "core/SQLite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace corvane::core {

namespace {

// A connection knows the extended code and a detailed text of its last error; without one only
// Result is left to describe it. Call this before anything else uses the connection, or the error
// is overwritten.
[[noreturn]] void Raise(sqlite3* DB, int Result) {
  const int Code = DB != nullptr ? sqlite3_extended_errcode(DB) : Result;
  const char* Text = DB != nullptr ? sqlite3_errmsg(DB) : sqlite3_errstr(Result);
  throw ESQLiteError(platform::FormatText("SQLite error %d: %s", Code, Text), Code);
}

bool Failed(int Result) { return Result != SQLITE_OK && Result != SQLITE_ROW && Result != SQLITE_DONE; }

// SQLite takes lengths as int and reads a negative one as "up to the first NUL", so a size that
// would wrap is refused.
int TextSize(std::string_view Text) {
  if (Text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw ESQLiteError("SQLite error: text too long", SQLITE_TOOBIG);
  }
  return static_cast<int>(Text.size());
}

}  // namespace

void CreatePrivateDatabaseFile(const std::string& FileName) {
  // Between creating the file and closing the descriptor, no other thread of the process may
  // open a connection to the new file: the close would drop that connection's locks.
  static std::mutex Creating;
  const std::lock_guard Lock(Creating);
  // SQLite would create the file with wider access, so it is made here first, for the owner alone.
  // An existing file makes this call fail and keeps its mode; other failures show when SQLite
  // opens the file.
  const int Created = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Created >= 0) ::close(Created);
}

// ---- TSQLiteStatement ----

TSQLiteStatement::TSQLiteStatement(TSQLiteDatabase& Database, std::string_view SQL, bool Guarded)
    : FGuard(Database.Guard(), std::defer_lock) {
  // Taken before the connection is fetched and kept until the statement is gone, so a guarded
  // statement that lives long keeps other threads waiting.
  if (Guarded) FGuard.lock();
  FDB = Database.Connection();
  // Only the first statement in SQL is compiled; use Execute of the database for several.
  Check(sqlite3_prepare_v2(FDB, SQL.data(), TextSize(SQL), &FHandle, nullptr));
  // Blank text or a mere comment compiles without an error but yields no statement.
  if (FHandle == nullptr) throw ESQLiteError("SQLite error: empty statement", SQLITE_MISUSE);
}

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& Other) noexcept
    : FGuard(std::move(Other.FGuard)), FDB(Other.FDB), FHandle(Other.FHandle) {
  Other.FDB = nullptr;
  Other.FHandle = nullptr;
}

TSQLiteStatement& TSQLiteStatement::operator=(TSQLiteStatement&& Other) noexcept {
  if (this != &Other) {
    // Must come before FGuard is replaced, because that assignment unlocks the lock under which
    // the old statement ran.
    sqlite3_finalize(FHandle);
    FHandle = Other.FHandle;
    FDB = Other.FDB;
    FGuard = std::move(Other.FGuard);
    Other.FHandle = nullptr;
    Other.FDB = nullptr;
  }
  return *this;
}

TSQLiteStatement::~TSQLiteStatement() { sqlite3_finalize(FHandle); }

void TSQLiteStatement::Check(int Result) const {
  if (Failed(Result)) Raise(FDB, Result);
}

void TSQLiteStatement::BindNull(int Index) { Check(sqlite3_bind_null(FHandle, Index)); }

void TSQLiteStatement::BindInt(int Index, int64_t Value) { Check(sqlite3_bind_int64(FHandle, Index, Value)); }

void TSQLiteStatement::BindDouble(int Index, double Value) { Check(sqlite3_bind_double(FHandle, Index, Value)); }

void TSQLiteStatement::BindText(int Index, std::string_view Value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so Value may be a temporary. A view with a null
  // data pointer is bound as NULL, not as empty text.
  Check(sqlite3_bind_text(FHandle, Index, Value.data(), TextSize(Value), SQLITE_TRANSIENT));
}

bool TSQLiteStatement::Step() {
  const int Result = sqlite3_step(FHandle);
  Check(Result);
  return Result == SQLITE_ROW;
}

void TSQLiteStatement::Execute() {
  while (Step()) {
  }
}

void TSQLiteStatement::Reset() {
  sqlite3_reset(FHandle);  // repeats the last step's error, which that step has raised already
  // Resetting alone keeps the old values; after this, a parameter that is not bound again is NULL.
  sqlite3_clear_bindings(FHandle);
}

int TSQLiteStatement::ColumnCount() const { return sqlite3_column_count(FHandle); }

bool TSQLiteStatement::ColumnIsNull(int Column) const { return sqlite3_column_type(FHandle, Column) == SQLITE_NULL; }

int32_t TSQLiteStatement::ColumnInt(int Column) const { return sqlite3_column_int(FHandle, Column); }

int64_t TSQLiteStatement::ColumnInt64(int Column) const { return sqlite3_column_int64(FHandle, Column); }

double TSQLiteStatement::ColumnDouble(int Column) const { return sqlite3_column_double(FHandle, Column); }

std::string TSQLiteStatement::ColumnText(int Column) const {
  // This call may convert the value, so the byte count is asked for afterwards. NULL and empty
  // text both come back empty; ColumnIsNull tells them apart.
  const auto* Text = sqlite3_column_text(FHandle, Column);
  if (Text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(Text), static_cast<size_t>(sqlite3_column_bytes(FHandle, Column)));
}

// ---- TSQLiteDatabase ----

TSQLiteDatabase::~TSQLiteDatabase() { Close(); }

void TSQLiteDatabase::Open(const std::string& FileName, int32_t BusyTimeoutMs) {
  Close();
  CreatePrivateDatabaseFile(FileName);
  sqlite3* Handle = nullptr;
  const int Result = sqlite3_open_v2(FileName.c_str(), &Handle,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // A failed open usually still yields a handle that holds the error, so code, text and system
  // error are read before it is closed.
  if (Result != SQLITE_OK) {
    const int Code = Handle != nullptr ? sqlite3_extended_errcode(Handle) : Result;
    const std::string Text = Handle != nullptr ? sqlite3_errmsg(Handle) : sqlite3_errstr(Result);
    const int SystemError = Handle != nullptr ? sqlite3_system_errno(Handle) : 0;
    sqlite3_close_v2(Handle);
    if (SystemError == EMFILE || SystemError == ENFILE) {
      throw ESQLiteNoDescriptors(platform::FormatText("SQLite error %d: %s (%s): %s", Code, Text.c_str(),
                                                      FileName.c_str(), std::strerror(SystemError)),
                                 Code);
    }
    throw ESQLiteError(platform::FormatText("SQLite error %d: %s (%s)", Code, Text.c_str(), FileName.c_str()), Code);
  }
  // Errors now carry extended codes; compare their low byte for the general kind, as 266 & 0xff =
  // 10, SQLITE_IOERR.
  sqlite3_extended_result_codes(Handle, 1);
  sqlite3_busy_timeout(Handle, BusyTimeoutMs);
  FHandle = Handle;
  FFileName = FileName;
  FBusyTimeout = std::chrono::milliseconds(BusyTimeoutMs);
  FWriteQueue = TSQLiteWriteQueue::ForFile(FileName);
}

// Touches no file yet: the first call that needs the connection opens it and runs Prepare, so
// errors in opening appear there.
void TSQLiteDatabase::OpenOnDemand(const std::string& FileName, std::function<void(TSQLiteDatabase&)> Prepare) {
  Close();
  FOnDemandFile = FileName;
  FOnDemandPrepare = std::move(Prepare);
}

// Unlike Close, this keeps the on-demand settings, so the next use opens the file and runs Prepare
// again.
void TSQLiteDatabase::Release() noexcept {
  std::lock_guard Lock(FGuard);
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
}

void TSQLiteDatabase::Close() noexcept {
  std::lock_guard Lock(FGuard);
  FOnDemandFile.clear();
  FOnDemandPrepare = nullptr;
  // Statements still alive elsewhere keep the connection until they are finalized.
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
  FFileName.clear();
  FWriteQueue.reset();
}

sqlite3* TSQLiteDatabase::Connection() {
  if (FHandle == nullptr && !FOnDemandFile.empty()) {
    std::lock_guard Lock(FGuard);
    if (FHandle == nullptr) {
      // Open forgets the on-demand settings (it closes first): keep them across it.
      std::string File = std::move(FOnDemandFile);
      auto Prepare = std::move(FOnDemandPrepare);
      try {
        Open(File);
      } catch (...) {
        // Put back so that the next call can try again.
        FOnDemandFile = std::move(File);
        FOnDemandPrepare = std::move(Prepare);
        throw;
      }
      FOnDemandFile = std::move(File);
      FOnDemandPrepare = std::move(Prepare);
      // FHandle is set by now, so calls that Prepare makes on this database use the new connection
      // instead of opening another.
      if (FOnDemandPrepare) FOnDemandPrepare(*this);
    }
  }
  if (FHandle == nullptr) throw ESQLiteError("SQLite error: the database is not open", SQLITE_MISUSE);
  return FHandle;
}

void TSQLiteDatabase::Check(int Result) const {
  if (Failed(Result)) Raise(FHandle, Result);
}

void TSQLiteDatabase::Execute(std::string_view SQL) {
  std::lock_guard Lock(FGuard);
  // sqlite3_exec needs a terminated text.
  const std::string Text(SQL);
  // Runs all statements in the text and drops their rows. An error stops at the failing one;
  // outside a transaction the earlier ones stay done.
  Check(sqlite3_exec(Connection(), Text.c_str(), nullptr, nullptr, nullptr));
}

TSQLiteStatement TSQLiteDatabase::Prepare(std::string_view SQL) { return TSQLiteStatement(*this, SQL, true); }

TSQLiteStatement TSQLiteDatabase::PrepareUnguarded(std::string_view SQL) { return TSQLiteStatement(*this, SQL, false); }

// Counts the rows of the latest completed INSERT, UPDATE or DELETE on the connection, so no other
// thread's statement may come in between.
int64_t TSQLiteDatabase::Changes() const {
  if (FHandle == nullptr) throw ESQLiteError("SQLite error: the database is not open", SQLITE_MISUSE);
  return sqlite3_changes64(FHandle);
}

// ---- TSQLiteTransaction ----

TSQLiteTransaction::TSQLiteTransaction(TSQLiteDatabase& Database) : FDatabase(Database), FGuard(Database.Guard()) {
  // Autocommit is off when a transaction is already open on this connection; this one then becomes
  // a savepoint within it and waits for no turn.
  FNested = !sqlite3_get_autocommit(FDatabase.Connection());
  // Waiting for the turn first spares the busy handler's polling the contention within the process.
  if (!FNested) FTurn = TSQLiteWriteTurn(FDatabase.FWriteQueue, FDatabase.FBusyTimeout);
  // IMMEDIATE takes the write lock now, so a busy database shows here and not halfway through the
  // work. Savepoints can share one name because SQLite picks the most recent.
  FDatabase.Execute(FNested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
  FOpen = true;
}

TSQLiteTransaction::~TSQLiteTransaction() { Rollback(); }

void TSQLiteTransaction::Commit() {
  // If this raises, FOpen stays true and the destructor still rolls back. A nested commit lasts
  // only if the outer transaction commits too.
  FDatabase.Execute(FNested ? "RELEASE nested" : "COMMIT");
  FOpen = false;
  FTurn.Release();
}

void TSQLiteTransaction::Rollback() noexcept {
  if (!FOpen) return;
  FOpen = false;
  // A failed statement may have ended the transaction already.
  sqlite3* Handle = FDatabase.Handle();
  if (Handle != nullptr && !sqlite3_get_autocommit(Handle))
    sqlite3_exec(Handle, FNested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK", nullptr, nullptr, nullptr);
  // Given up only after the rollback, so the next writer in line does not meet this transaction's
  // lock.
  FTurn.Release();
}

}  // namespace corvane::core
