#include "store/LearningStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace sorvane::store {
namespace {

// Version 1: token hashes and message keys as 64-bit integers; a lesson's
// tokens as a blob of little-endian 64-bit hashes.
constexpr int kSchemaVersion = 1;
constexpr const char* kSchema =
    "CREATE TABLE tokens(token INTEGER PRIMARY KEY, junk INTEGER NOT NULL, good INTEGER NOT NULL);"
    "CREATE TABLE lessons(message INTEGER PRIMARY KEY, lesson INTEGER NOT NULL, tokens BLOB NOT NULL);";

constexpr int64_t kJunkLesson = 1;
constexpr int64_t kGoodLesson = 2;
constexpr size_t kHashBytes = 8;
// A stored token list is never read beyond what one message can make.
constexpr size_t kMaxTokenBlob = filter::kMaxTokensPerMessage * kHashBytes;

int64_t Stored(uint64_t value) {
  int64_t stored;
  std::memcpy(&stored, &value, sizeof stored);
  return stored;
}

uint64_t Loaded(int64_t value) {
  uint64_t loaded;
  std::memcpy(&loaded, &value, sizeof loaded);
  return loaded;
}

uint32_t CountFrom(int64_t stored) { return static_cast<uint32_t>(std::clamp<int64_t>(stored, 0, UINT32_MAX)); }

std::string TokenBlob(const std::vector<filter::TokenHash>& tokens) {
  std::string blob;
  blob.reserve(tokens.size() * kHashBytes);
  for (filter::TokenHash token : tokens)
    for (size_t byte = 0; byte < kHashBytes; ++byte) blob += static_cast<char>((token >> (8 * byte)) & 0xFF);
  return blob;
}

std::vector<filter::TokenHash> TokensFromBlob(const std::string& blob) {
  std::vector<filter::TokenHash> tokens;
  tokens.reserve(blob.size() / kHashBytes);
  for (size_t at = 0; at + kHashBytes <= blob.size(); at += kHashBytes) {
    filter::TokenHash token = 0;
    for (size_t byte = 0; byte < kHashBytes; ++byte)
      token |= static_cast<filter::TokenHash>(static_cast<unsigned char>(blob[at + byte])) << (8 * byte);
    tokens.push_back(token);
  }
  return tokens;
}

}  // namespace

void LearningStore::Load(common::ErrorReporter& errors, bool firstStart) {
  filter.Reset();
  filter.SetArchive(this);
  std::error_code error;
  const bool existed = std::filesystem::exists(kLearnedDatabaseName, error);
  std::string problem;
  database_ = SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, kSchemaVersion, kSchema, problem);
  if (problem.empty() && !existed && !firstStart) problem = "not found";
  std::string unreadable;
  if (database_ != nullptr && !Read(unreadable)) {
    // Damage that the database's own check did not see: start afresh.
    problem = unreadable;
    filter.Reset();
    database_.reset();
    for (const char* suffix : {"", "-journal"})
      std::filesystem::remove(std::string(kLearnedDatabaseName) + suffix, error);
    std::string reopenProblem;
    database_ = SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, kSchemaVersion, kSchema, reopenProblem);
    if (database_ == nullptr) problem = reopenProblem;
  }
  if (!problem.empty())
    errors.ReportError(std::string("Error: Learning Database '") + kLearnedDatabaseName + "' " +
                           (database_ != nullptr ? "Rebuilt Empty (" : "Not Usable (") + problem + ").",
                       0);
}

bool LearningStore::Read(std::string& problem) {
  SqliteDatabase::Statement tokens = database_->Prepare("SELECT token, junk, good FROM tokens");
  while (tokens.Step())
    filter.LoadCount(Loaded(tokens.Int64(0)), {CountFrom(tokens.Int64(1)), CountFrom(tokens.Int64(2))});
  if (!tokens.ok() || tokens.failed()) {
    problem = database_->lastError();
    return false;
  }
  SqliteDatabase::Statement lessons = database_->Prepare("SELECT message, lesson FROM lessons");
  while (lessons.Step()) {
    const int64_t lesson = lessons.Int64(1);
    if (lesson == kJunkLesson || lesson == kGoodLesson)
      filter.LoadLesson(Loaded(lessons.Int64(0)), lesson == kJunkLesson ? filter::Lesson::Junk : filter::Lesson::Good);
  }
  problem = database_->lastError();
  return lessons.ok() && !lessons.failed();
}

std::vector<filter::TokenHash> LearningStore::TaughtTokens(filter::MessageKey key) {
  if (database_ == nullptr) return {};
  SqliteDatabase::Statement read = database_->Prepare("SELECT substr(tokens, 1, ?) FROM lessons WHERE message = ?");
  read.Bind(1, static_cast<int64_t>(kMaxTokenBlob)).Bind(2, Stored(key));
  return read.Step() ? TokensFromBlob(read.Text(0)) : std::vector<filter::TokenHash>{};
}

bool LearningStore::Save() {
  if (!filter.HasChanges()) return true;
  if (database_ == nullptr || !WriteChanges()) return false;
  filter.ChangesSaved();
  return true;
}

bool LearningStore::WriteChanges() {
  SqliteDatabase::Transaction transaction(*database_);
  if (filter.cleared() && !(database_->Execute("DELETE FROM tokens") && database_->Execute("DELETE FROM lessons")))
    return false;

  // A stored count is taken as loading takes it (a number, within 0 and the
  // largest count) before the change is added, so that the file holds what
  // the filter in memory does.
  SqliteDatabase::Statement add = database_->Prepare(
      "INSERT INTO tokens VALUES(?1, max(?2, 0), max(?3, 0)) "
      "ON CONFLICT(token) DO UPDATE SET junk = max(min(max(CAST(junk AS INTEGER), 0), 4294967295) + ?2, 0), "
      "good = max(min(max(CAST(good AS INTEGER), 0), 4294967295) + ?3, 0)");
  SqliteDatabase::Statement drop = database_->Prepare("DELETE FROM tokens WHERE token = ? AND junk = 0 AND good = 0");
  for (const auto& [token, change] : filter.changedCounts()) {
    if (change.junk == 0 && change.good == 0) continue;
    add.Reset();
    drop.Reset();
    if (!add.Bind(1, Stored(token)).Bind(2, change.junk).Bind(3, change.good).Run()) return false;
    if (!drop.Bind(1, Stored(token)).Run()) return false;
  }

  SqliteDatabase::Statement keep = database_->Prepare("INSERT OR REPLACE INTO lessons VALUES(?, ?, ?)");
  SqliteDatabase::Statement forget = database_->Prepare("DELETE FROM lessons WHERE message = ?");
  for (const auto& [key, change] : filter.changedLessons()) {
    keep.Reset();
    forget.Reset();
    const bool done = change.lesson == filter::Lesson::Forget
                          ? forget.Bind(1, Stored(key)).Run()
                          : keep.Bind(1, Stored(key))
                                .Bind(2, change.lesson == filter::Lesson::Junk ? kJunkLesson : kGoodLesson)
                                .BindBlob(3, TokenBlob(change.tokens))
                                .Run();
    if (!done) return false;
  }
  return transaction.Commit();
}

}  // namespace sorvane::store
