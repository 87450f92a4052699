#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sorvane::store {

// A SQLite database file of the data folder: private to the user, opened in
// defensive mode (a damaged or hostile file gives errors, never a crash), and
// thrown away and rebuilt when it cannot be used as it is.
class SqliteDatabase {
 public:
  // Opens the database at `path`, creating it (mode 0600) with `schema` (SQL
  // statements) when it is new. A file that is damaged, not a database, or
  // of another `schemaVersion` is removed and created afresh; `problem` then
  // says why (empty when the file was used as it was or is new). Null only
  // when no database can be made there; `problem` says why.
  static std::unique_ptr<SqliteDatabase> OpenOrRebuild(const std::string& path, int schemaVersion,
                                                       std::string_view schema, std::string& problem);
  // Opens the database at `path` to read it only, as it is; null (and why)
  // when it cannot be opened.
  static std::unique_ptr<SqliteDatabase> OpenToRead(const std::string& path, std::string& problem);
  // Removes the database at `path` and the files SQLite keeps beside it.
  static void Remove(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs SQL that returns no rows; false with `lastError()` on failure.
  bool Execute(std::string_view sql);
  std::string lastError() const;
  // Values and rows longer than `bytes` are neither read nor written (the
  // step fails), so a damaged file cannot make SQLite take more memory.
  void LimitLength(int bytes);

  // A prepared statement. Parameters count from 1, columns from 0.
  class Statement {
   public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();
    // False when it could not be prepared; every call then does nothing.
    bool ok() const { return statement_ != nullptr; }
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    // Moves to the next row: true while there is one; false at the end or on
    // an error (`failed()` tells which).
    bool Step();
    // Runs a statement that returns no rows; true when it completed.
    bool Run();
    bool failed() const { return failed_; }
    std::int64_t Int64(int column) const;
    // A text or blob column's bytes.
    std::string Text(int column) const;
    // Ready to run again with new parameters.
    void Reset();

   private:
    friend class SqliteDatabase;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_;
    bool failed_ = false;
  };
  Statement Prepare(std::string_view sql);

  // A transaction that is rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(SqliteDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Whether the transaction began (another program may hold the file).
    bool active() const { return open_; }
    bool Commit();

   private:
    SqliteDatabase& database_;
    bool open_;
  };

 private:
  explicit SqliteDatabase(sqlite3* handle) : handle_(handle) {}
  static std::unique_ptr<SqliteDatabase> Open(const std::string& path, int flags, std::string& problem);
  // Whether the file is a whole database of `schemaVersion` (0: empty).
  bool Check(int schemaVersion, std::string& problem);
  int UserVersion();

  sqlite3* handle_;
};

}  // namespace sorvane::store
