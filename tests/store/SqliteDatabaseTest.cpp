/*
 * Tests SqliteDatabase::OpenOrRebuild against a fixed file name, schema and version, through the
 * helpers OpenCounts, Store and Rows. The tests check four things: committed rows survive a
 * reopen, a transaction destroyed without Commit is rolled back, and a new file is readable and
 * writable by its owner alone. Any file at the path that cannot be used is replaced by an empty
 * database with a reason in `problem`. A path whose folder does not exist yields no database. Each
 * test or case works in its own test::DataFolder, and the relative name "counts.db" resolves
 * inside that folder, which the permission check on folder.path() relies on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/SqliteDatabase.h"
#include "support/DataFolder.h"
#include "support/Files.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;

// The version OpenOrRebuild stamps and expects. The "another version" case builds a file with
// kVersion - 1 (2) so that opening with 3 must rebuild it.
constexpr int kVersion = 3;
constexpr const char* kSchema = "CREATE TABLE counts(token TEXT PRIMARY KEY, junk INTEGER, good INTEGER);";

// `problem` stays empty when the file is opened as it is. It receives a reason when the file is
// rebuilt or cannot be made.
std::unique_ptr<SqliteDatabase> OpenCounts(std::string& problem) {
  return SqliteDatabase::OpenOrRebuild("counts.db", kVersion, kSchema, problem);
}

// Commits one row in its own transaction, with `good` fixed at 0. A failing ASSERT here leaves
// only this helper, not the calling test.
void Store(SqliteDatabase& database, const std::string& token, std::int64_t junk) {
  SqliteDatabase::Transaction transaction(database);
  ASSERT_TRUE(database.Prepare("INSERT INTO counts VALUES(?, ?, 0)").Bind(1, token).Bind(2, junk).Run());
  ASSERT_TRUE(transaction.Commit());
}

std::int64_t Rows(SqliteDatabase& database) {
  SqliteDatabase::Statement count = database.Prepare("SELECT count(*) FROM counts");
  // -1 marks a failed step, so it cannot be confused with the 0 of an empty table.
  return count.Step() ? count.Int64(0) : -1;
}

TEST(SqliteDatabase, NewFileIsPrivateAndKeepsWhatWasCommitted) {
  test::DataFolder folder;
  std::string problem;
  {
    auto database = OpenCounts(problem);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(problem, "");
    Store(*database, "subject:offer", 7);
    // Locals are destroyed in reverse order, so this uncommitted transaction ends before
    // `database` closes, and the DELETE is undone.
    SqliteDatabase::Transaction dropped(*database);
    ASSERT_TRUE(database->Prepare("DELETE FROM counts").Run());
  }  // not committed: rolled back
  // Masking with perms::all drops the set-id and sticky bits, so only the 0600 mode is compared.
  EXPECT_EQ(fs::status(folder.path() / "counts.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto database = OpenCounts(problem);
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(problem, "");
  SqliteDatabase::Statement read = database->Prepare("SELECT token, junk FROM counts");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.Text(0), "subject:offer");
  EXPECT_EQ(read.Int64(1), 7);
  // A second Step returning false proves exactly one row, the stored one, came back. failed()
  // tells the end of rows apart from an error.
  EXPECT_FALSE(read.Step());
  EXPECT_FALSE(read.failed());
}

// Whatever is found at the path, the caller gets an empty, usable database
// and a reason it was rebuilt.
TEST(SqliteDatabase, AFileThatCannotBeUsedIsRebuiltEmpty) {
  struct Case {
    const char* what;
    void (*make)();
  };
  // Each make() leaves a different unusable file at counts.db before OpenCounts runs.
  const Case cases[] = {
      {"not a database", [] { test::WriteFile("counts.db", "From: someone\r\n\r\nnot a database at all\r\n"); }},
      {"another version",
       [] {
         std::string ignored;
         auto older = SqliteDatabase::OpenOrRebuild("counts.db", kVersion - 1, kSchema, ignored);
         Store(*older, "old", 1);
       }},
      {"another program's database",
       [] {
         std::string ignored;
         // Version 0 and a foreign table, so both the stamp and the schema differ.
         auto other = SqliteDatabase::OpenOrRebuild("other.db", 0, "CREATE TABLE t(x);", ignored);
         // Closes the file before it is renamed over counts.db.
         other.reset();
         fs::rename("other.db", "counts.db");
       }},
      {"cut short",
       [] {
         {
           std::string ignored;
           auto full = OpenCounts(ignored);
           SqliteDatabase::Transaction transaction(*full);
           // Two thousand rows make a file large enough that halving it cuts into stored pages.
           for (int i = 0; i < 2000; ++i)
             full->Prepare("INSERT INTO counts VALUES(?, 1, 1)").Bind(1, "token" + std::to_string(i)).Run();
           transaction.Commit();
         }
         fs::resize_file("counts.db", fs::file_size("counts.db") / 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case, so one case's file never reaches the next.
    test::DataFolder folder;
    c.make();
    std::string problem;
    auto database = OpenCounts(problem);
    ASSERT_NE(database, nullptr);
    EXPECT_NE(problem, "");
    EXPECT_EQ(Rows(*database), 0);
    // Storing and counting after the rebuild proves the new database is usable, not just empty.
    Store(*database, "fresh", 1);
    EXPECT_EQ(Rows(*database), 1);
  }
}

TEST(SqliteDatabase, NoDatabaseWhereNoFileCanBeMade) {
  test::DataFolder folder;
  std::string problem;
  // The parent folders are absent, and OpenOrRebuild is expected not to create them.
  EXPECT_EQ(SqliteDatabase::OpenOrRebuild("missing/folder/counts.db", kVersion, kSchema, problem), nullptr);
  EXPECT_NE(problem, "");
}

}  // namespace
}  // namespace sorvane::store
