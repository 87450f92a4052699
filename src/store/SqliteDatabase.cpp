/*
 * Wraps a SQLite connection with RAII helpers for statements and transactions. OpenOrRebuild opens
 * the file and checks its integrity and user_version; on any mismatch it deletes the file with its
 * journal and WAL companions and creates the schema afresh inside one transaction. A Statement
 * records a failed bind or step in a flag, so later calls in a chain do nothing and the caller
 * checks once. A Transaction rolls back on destruction unless Commit succeeded.
 */
#include "store/SqliteDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

namespace sorvane::store {

namespace {

// How long a call waits for a lock held by another connection before it fails as busy.
constexpr int kBusyTimeoutMs = 2000;
// The files SQLite keeps beside a database while it writes.
constexpr const char* kCompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};

void RemoveWithCompanions(const std::string& path) {
  // The result of remove is ignored, so companions that do not exist are no error.
  for (const char* suffix : kCompanionSuffixes) std::remove((path + suffix).c_str());
}

}  // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::Open(const std::string& path, int flags, std::string& problem) {
  sqlite3* handle = nullptr;
  // NOFOLLOW refuses a path that is a symbolic link, and FULLMUTEX serializes use of the
  // connection across threads.
  if (sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    // SQLite can return a handle even when opening fails, so it is closed either way; a null
    // handle means the connection could not be allocated, and closing null does nothing.
    problem = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    return nullptr;
  }
  // The mode is set only when creating was allowed, and chmod's result is ignored.
  if ((flags & SQLITE_OPEN_CREATE) != 0) ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  // Defensive mode turns off SQL features that could deliberately corrupt the database file.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(handle));
  // Makes SQLite check cell sizes on each page it reads, so corruption is reported as an error;
  // the result is not checked.
  database->Execute("PRAGMA cell_size_check = ON");
  return database;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenOrRebuild(const std::string& path, int schemaVersion,
                                                              std::string_view schema, std::string& problem) {
  problem.clear();
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  std::unique_ptr<SqliteDatabase> database = Open(path, kFlags, problem);
  // A null database is never checked because of short-circuiting, and problem keeps the reason
  // from Open or Check for the caller even when the rebuild then succeeds.
  if (database != nullptr && database->Check(schemaVersion, problem) && database->UserVersion() == schemaVersion)
    return database;
  // Damaged, foreign, of another version or new: start from an empty file.
  database.reset();
  // The connection is closed first so that its files can be removed.
  RemoveWithCompanions(path);
  // A separate string keeps the reason for the rebuild in problem unless reopening also fails.
  std::string openProblem;
  database = Open(path, kFlags, openProblem);
  if (database == nullptr) {
    problem = openProblem;
    return nullptr;
  }
  // Schema and version are set in one transaction, so on failure the destructor rolls back and the
  // file is left with version 0 and no tables, which a later open treats as new.
  Transaction transaction(*database);
  if (!database->Execute(schema) ||
      !database->Execute("PRAGMA user_version = " + std::to_string(schemaVersion)) || !transaction.Commit()) {
    problem = database->lastError();
    return nullptr;
  }
  return database;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenToRead(const std::string& path, std::string& problem) {
  return Open(path, SQLITE_OPEN_READONLY, problem);
}

void SqliteDatabase::Remove(const std::string& path) { RemoveWithCompanions(path); }

// close_v2 defers the real close until every prepared statement of the connection has been
// finalized.
SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(handle_); }

bool SqliteDatabase::Check(int schemaVersion, std::string& problem) {
  // quick_check gives one row "ok" for a sound file and otherwise rows describing problems, of
  // which only the first is reported.
  Statement check = Prepare("PRAGMA quick_check");
  if (!check.Step() || check.Text(0) != "ok") {
    // A failed prepare or step gives SQLite's message; otherwise the text of the first reported
    // problem.
    problem = check.failed() || !check.ok() ? lastError() : "damaged: " + check.Text(0);
    return false;
  }
  const int version = UserVersion();
  if (version == 0) {
    Statement tables = Prepare("SELECT count(*) FROM sqlite_schema");
    // A new file is made silently; one that holds other tables is foreign.
    if (tables.Step() && tables.Int64(0) == 0) return false;
    problem = "not a database of this program";
    return false;
  }
  if (version != schemaVersion) {
    problem = "made by another version (" + std::to_string(version) + ")";
    return false;
  }
  return true;
}

int SqliteDatabase::UserVersion() {
  Statement version = Prepare("PRAGMA user_version");
  return version.Step() ? static_cast<int>(version.Int64(0)) : -1;
}

bool SqliteDatabase::Execute(std::string_view sql) {
  const std::string text(sql);
  // sqlite3_exec runs every statement separated by semicolons, so a whole schema passes in one
  // call.
  return sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::lastError() const { return sqlite3_errmsg(handle_); }

void SqliteDatabase::LimitLength(int bytes) { sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, bytes); }

SqliteDatabase::Statement SqliteDatabase::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // Passing the size means the view needs no NUL terminator; with no tail pointer only the first
  // statement is compiled.
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  return Statement(statement);
}

// Statements ----------------------------------------------------------------------------

SqliteDatabase::Statement::Statement(Statement&& other) noexcept
    : statement_(other.statement_), failed_(other.failed_) {
  // Leaves the moved-from statement null, so its destructor finalizes nothing.
  other.statement_ = nullptr;
}

// Finalizing a null statement does nothing, so a failed prepare or a moved-from statement is fine
// here.
SqliteDatabase::Statement::~Statement() { sqlite3_finalize(statement_); }

SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, std::int64_t value) {
  if (statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, std::string_view text) {
  if (statement_ != nullptr &&
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    failed_ = true;
  return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::BindBlob(int index, std::string_view bytes) {
  if (statement_ != nullptr && sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(),
                                                   SQLITE_TRANSIENT) != SQLITE_OK)
    failed_ = true;
  return *this;
}

bool SqliteDatabase::Statement::Step() {
  // A null or failed statement gives false, which looks like the end of the rows unless failed()
  // is checked.
  if (statement_ == nullptr || failed_) return false;
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result != SQLITE_DONE) failed_ = true;
  return false;
}

bool SqliteDatabase::Statement::Run() {
  if (statement_ == nullptr || failed_) return false;
  const int result = sqlite3_step(statement_);
  // A row counts as success, but only the first step runs and any further rows are not read.
  if (result != SQLITE_DONE && result != SQLITE_ROW) failed_ = true;
  return !failed_;
}

std::int64_t SqliteDatabase::Statement::Int64(int column) const {
  return statement_ != nullptr ? sqlite3_column_int64(statement_, column) : 0;
}

std::string SqliteDatabase::Statement::Text(int column) const {
  if (statement_ == nullptr) return {};
  // Reading the column as a blob gives its bytes without text conversion, so text and blob columns
  // both come back byte for byte; NULL or empty gives an empty string.
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return bytes != nullptr && size > 0 ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

void SqliteDatabase::Statement::Reset() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  // The bindings are cleared too, so every parameter must be bound again before the next run;
  // clearing failed lets the statement run again.
  sqlite3_clear_bindings(statement_);
  failed_ = false;
}

// Transactions -------------------------------------------------------------------------

SqliteDatabase::Transaction::Transaction(SqliteDatabase& database)
    : database_(database), open_(database.Execute("BEGIN IMMEDIATE")) {}

// BEGIN IMMEDIATE took the write lock at construction; only a transaction that began and was not
// committed is rolled back here.
SqliteDatabase::Transaction::~Transaction() {
  if (open_) database_.Execute("ROLLBACK");
}

bool SqliteDatabase::Transaction::Commit() {
  if (!open_) return false;
  // Cleared before COMMIT so that the destructor never rolls back a committed transaction; a
  // failed COMMIT is rolled back here instead.
  open_ = false;
  if (database_.Execute("COMMIT")) return true;
  database_.Execute("ROLLBACK");
  return false;
}

}  // namespace sorvane::store
