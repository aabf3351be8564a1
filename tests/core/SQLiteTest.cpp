/*
 * Checks the SQLite wrapper against real database files: file permissions, binding and reading,
 * error codes, transactions, and locking between connections, threads and processes. The fixture
 * gives each test a fresh file with an empty table T and an open connection to it. Results are
 * read back as rows or counts, in places through a second connection, which sees only what was
 * committed. The locking tests depend on real waits, so their hold times, busy timeouts and time
 * bounds have to stay well apart.
 */
#include "core/SQLite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/ssh/ToolSupport.h"

namespace corvane::core {
namespace {

using ssh::test::TTempDir;
using Clock = std::chrono::steady_clock;

class SQLiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    FileName = Temp.File("test.sqlite");
    DB.Open(FileName);
    DB.Execute("CREATE TABLE T (I INTEGER, F DOUBLE, S TEXT)");
  }

  // COUNT(*) yields exactly one row even for an empty table, so the result of Step needs no check.
  // The connection matters: rows of an open transaction count on the connection that wrote them,
  // but not on another one.
  int64_t Count(TSQLiteDatabase& On) {
    auto Query = On.Prepare("SELECT COUNT(*) FROM T");
    Query.Step();
    return Query.ColumnInt64(0);
  }

  // Members are destroyed in reverse order, so the connection goes before the folder object that
  // its file lies in.
  TTempDir Temp;
  std::string FileName;
  TSQLiteDatabase DB;
};

TEST_F(SQLiteTest, CreatesTheFileForItsOwnerOnly) {
  // With this mask, a file made with the usual 0644 would keep that mode, so finding 0600 shows
  // that the wrapper narrows it itself. The mask belongs to the whole process and is put back
  // right after the file is made.
  const mode_t Old = ::umask(022);
  TSQLiteDatabase Other;
  Other.Open(Temp.File("fresh.sqlite"));
  Other.Execute("CREATE TABLE X (A)");
  ::umask(Old);
  struct stat Info {};
  ASSERT_EQ(::stat(Temp.File("fresh.sqlite").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(::stat(FileName.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
}

TEST_F(SQLiteTest, BindsAndReadsEveryKindByPosition) {
  // Eight bytes: "gr" and two two-byte UTF-8 characters make six, then a zero byte and "x". The
  // text comes back whole only if it is bound and read by length; as a C string it would end after
  // six bytes.
  const std::string Text = std::string("gr\xC3\xBC\xC3\x9F", 6) + std::string(1, '\0') + "x";
  // The integer needs more than 32 bits, so a narrowing bind or read would show. 2.5 is exact in
  // binary, which makes the plain equality check below valid.
  DB.Prepare("INSERT INTO T VALUES (?,?,?)").Bind(int64_t(1) << 40, 2.5, Text).Execute();
  DB.Prepare("INSERT INTO T VALUES (?,?,?)").Bind(true, 0.0f, nullptr).Execute();
  DB.Prepare("INSERT INTO T VALUES (?,?,?)").Bind(-7, -1.25, "literal").Execute();
  // Counts the rows of the latest statement only, hence 1 after three inserts.
  EXPECT_EQ(DB.Changes(), 1);

  auto Query = DB.Prepare("SELECT * FROM T ORDER BY rowid");
  ASSERT_EQ(Query.ColumnCount(), 3);
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt64(0), int64_t(1) << 40);
  EXPECT_EQ(Query.ColumnDouble(1), 2.5);
  EXPECT_EQ(Query.ColumnText(2), Text);
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt(0), 1);
  EXPECT_TRUE(Query.ColumnBool(0));
  EXPECT_TRUE(Query.ColumnIsNull(2));
  // NULL also reads as empty text, so only ColumnIsNull tells the two apart.
  EXPECT_EQ(Query.ColumnText(2), "");
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt(0), -7);
  EXPECT_EQ(Query.ColumnText(2), "literal");
  EXPECT_FALSE(Query.Step());

  // A statement runs again after Reset, with fresh parameters.
  auto Insert = DB.Prepare("INSERT INTO T (I) VALUES (?)");
  for (int I = 0; I < 3; ++I) {
    Insert.Bind(I).Execute();
    Insert.Reset();
  }
  EXPECT_EQ(Count(DB), 6);
}

TEST_F(SQLiteTest, FailuresRaiseWithTheSQLiteCode) {
  try {
    // SQLite resolves table names while compiling a statement, so Prepare already throws and no
    // Execute is needed.
    DB.Prepare("SELECT * FROM Missing");
    FAIL() << "no exception";
  } catch (const ESQLiteError& E) {
    EXPECT_EQ(E.ErrorCode(), SQLITE_ERROR);
    EXPECT_NE(E.Message().find("Missing"), std::string::npos);
  }
  DB.Execute("CREATE TABLE U (K TEXT PRIMARY KEY)");
  DB.Execute("INSERT INTO U VALUES ('a')");
  // This compiles without error, since the key is checked only when the row is inserted; that is
  // why it stands outside the try block.
  auto Duplicate = DB.Prepare("INSERT INTO U VALUES ('a')");
  try {
    Duplicate.Execute();
    FAIL() << "no exception";
  } catch (const ESQLiteError& E) {
    // The extended code is expected: 1555, which is the general constraint code 19 plus 6 * 256.
    EXPECT_EQ(E.ErrorCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }

  TSQLiteDatabase Closed;
  EXPECT_THROW(Closed.Execute("SELECT 1"), ESQLiteError);
  EXPECT_THROW(Closed.Prepare("SELECT 1"), ESQLiteError);
  EXPECT_THROW(Closed.Open(Temp.File("no/such/folder/x.sqlite")), ESQLiteError);
  EXPECT_FALSE(Closed.Active());
}

TEST_F(SQLiteTest, TransactionsCommitOrRollBack) {
  {
    TSQLiteTransaction Transaction(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
  }  // not committed
  EXPECT_EQ(Count(DB), 0);
  try {
    TSQLiteTransaction Transaction(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    // Throws before Commit is reached. Unwinding destroys Transaction, which also takes back the
    // row inserted one line earlier.
    DB.Prepare("INSERT INTO Missing VALUES (1)").Execute();
    Transaction.Commit();
  } catch (const ESQLiteError&) {
  }
  EXPECT_EQ(Count(DB), 0);
  {
    TSQLiteTransaction Transaction(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    Transaction.Commit();
  }
  TSQLiteDatabase Other;
  // A second connection proves that the row was committed; DB itself would see it either way.
  Other.Open(FileName);
  EXPECT_EQ(Count(Other), 1);
}

TEST_F(SQLiteTest, TransactionInsideATransactionIsPartOfIt) {
  {
    TSQLiteTransaction Outer(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    {
      TSQLiteTransaction Inner(DB);
      DB.Prepare("INSERT INTO T (I) VALUES (2)").Execute();
    }  // the inner one's rollback undoes only its own row
    EXPECT_EQ(Count(DB), 1);
    TSQLiteTransaction Inner(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (3)").Execute();
    Inner.Commit();
  }  // the outer one's rollback undoes the committed inner one too
  EXPECT_EQ(Count(DB), 0);
  {
    TSQLiteTransaction Outer(DB);
    TSQLiteTransaction Inner(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    Inner.Commit();
    Outer.Commit();
  }
  TSQLiteDatabase Other;
  Other.Open(FileName);
  EXPECT_EQ(Count(Other), 1);
}

// Two connections (a session and an administrator tool) adding to one counter at once: every
// write transaction waits for the other instead of failing, and no update is lost.
TEST_F(SQLiteTest, TwoConnectionsWriteAtOnce) {
  DB.Execute("INSERT INTO T (I) VALUES (0)");
  constexpr int Rounds = 100;
  // The transaction has to start before the read. If the write lock were taken only at the UPDATE,
  // both threads could read 5 and both write 6, losing one step. Each thread opens a connection of
  // its own.
  auto Writer = [&] {
    TSQLiteDatabase Own;
    Own.Open(FileName);
    for (int I = 0; I < Rounds; ++I) {
      TSQLiteTransaction Transaction(Own);
      auto Read = Own.Prepare("SELECT I FROM T");
      Read.Step();
      const int64_t Value = Read.ColumnInt64(0);
      Own.Prepare("UPDATE T SET I=?").Bind(Value + 1).Execute();
      Transaction.Commit();
    }
  };
  std::thread First(Writer), Second(Writer);
  First.join();
  Second.join();
  auto Query = DB.Prepare("SELECT I FROM T");
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt64(0), 2 * Rounds);
}

// A thread whose transaction on one connection is open cannot wait for itself on a second
// connection: the second write fails within its busy timeout instead of hanging.
TEST_F(SQLiteTest, ASecondWriterOnTheSameThreadFailsInsteadOfWaitingForItself) {
  TSQLiteTransaction Holding(DB);
  TSQLiteDatabase Second;
  Second.Open(FileName, 100);
  const auto Begin = Clock::now();
  // The constructor itself takes the write lock, so it throws before any statement runs. The
  // braces matter: with parentheses the line could be read as declaring a variable named Second.
  EXPECT_THROW(TSQLiteTransaction{Second}, ESQLiteError);
  EXPECT_LT(Clock::now() - Begin, std::chrono::seconds(30));
}

// Another process holds the write lock for a while: a write waits for it within the busy
// timeout, and fails once the lock outlasts the timeout.
TEST_F(SQLiteTest, WaitsForAnotherProcessWithinTheBusyTimeout) {
  // Returns the child's pid once the child holds an exclusive lock with one uncommitted row. The
  // child sends a byte through the pipe after taking the lock, and the parent waits for that byte,
  // so no caller starts too early.
  auto LockElsewhere = [&](int HoldMs) {
    int Pipe[2];
    EXPECT_EQ(::pipe(Pipe), 0);
    const pid_t Child = ::fork();
    if (Child == 0) {
      ::close(Pipe[0]);
      // The child opens a handle of its own, because an SQLite connection must not be carried
      // across a fork.
      sqlite3* Handle = nullptr;
      if (sqlite3_open(FileName.c_str(), &Handle) != SQLITE_OK ||
          sqlite3_exec(Handle, "BEGIN EXCLUSIVE; INSERT INTO T (I) VALUES (100);", nullptr, nullptr, nullptr) !=
              SQLITE_OK) {
        ::_exit(1);
      }
      const char Ready = 'x';
      if (::write(Pipe[1], &Ready, 1) != 1) ::_exit(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(HoldMs));
      sqlite3_exec(Handle, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(Handle);
      ::_exit(0);
    }
    ::close(Pipe[1]);
    char Ready = 0;
    // A child that fails exits without writing. As the parent has closed its own write end, the
    // read then returns 0 and the check fails instead of hanging.
    EXPECT_EQ(::read(Pipe[0], &Ready, 1), 1);
    ::close(Pipe[0]);
    return Child;
  };
  auto Reap = [](pid_t Child) {
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  };

  pid_t Child = LockElsewhere(400);
  const auto Start = Clock::now();
  {
    TSQLiteTransaction Transaction(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    Transaction.Commit();
  }
  // The bound is half of the 400 ms hold, because the child's sleep may begin before Start is
  // taken.
  EXPECT_GE(Clock::now() - Start, std::chrono::milliseconds(200));
  Reap(Child);
  // One row is the child's, committed when it let go of the lock, and one is from the transaction
  // above.
  EXPECT_EQ(Count(DB), 2);

  TSQLiteDatabase Impatient;
  Impatient.Open(FileName, 100);
  Child = LockElsewhere(1500);
  try {
    TSQLiteTransaction Transaction(Impatient);
    FAIL() << "the lock did not hold";
  } catch (const ESQLiteError& E) {
    // The low byte is the primary code, so extended busy codes match too: 517 & 0xFF is 5,
    // SQLITE_BUSY.
    EXPECT_EQ(E.ErrorCode() & 0xFF, SQLITE_BUSY);
  }
  Reap(Child);
}

// One connection shared by two threads: the second thread's write waits for the first
// thread's transaction instead of joining it, so a roll-back takes only its own rows.
TEST_F(SQLiteTest, SharedConnectionKeepsTransactionsApart) {
  // Declared outside the block so that it can be joined after the roll-back. Joining inside would
  // deadlock, as the thread waits for that very transaction to end.
  std::thread Other;
  {
    TSQLiteTransaction Transaction(DB);
    DB.Prepare("INSERT INTO T (I) VALUES (1)").Execute();
    Other = std::thread([&] { DB.Prepare("INSERT INTO T (I) VALUES (2)").Execute(); });
    // Gives the other thread time to reach its insert while the transaction is open. If it comes
    // later, the test still passes but shows less.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }  // rolled back
  Other.join();
  auto Query = DB.Prepare("SELECT I FROM T");
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt(0), 2);
  EXPECT_FALSE(Query.Step());
}

}  // namespace
}  // namespace corvane::core
