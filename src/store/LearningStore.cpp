#include "store/LearningStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "filter/ListMail.h"
#include "parse/HeaderParser.h"

namespace sorvane::store {
namespace {

// Version 1: token hashes and message keys as 64-bit integers; a lesson's
// tokens as a blob of little-endian 64-bit hashes.
constexpr int kSchemaVersion = 1;
constexpr const char* kSchema =
    "CREATE TABLE tokens(token INTEGER PRIMARY KEY, junk INTEGER NOT NULL, good INTEGER NOT NULL);"
    "CREATE TABLE lessons(message INTEGER PRIMARY KEY, lesson INTEGER NOT NULL, tokens BLOB NOT NULL);";
// Added to databases of version 1 as they are opened, which leaves them
// readable by programs that do not know them: each lesson's header (its first
// bytes, for fitting the model again; the row ids, unlike the message keys,
// follow the order in which lessons were saved) and the fitted model: the
// scheme of its features (filter::kModelFeatureScheme) and its weights as a
// blob of little-endian floats. The table `model` held weights of the first
// scheme without saying so; they are dropped and fitted again. Each lesson's
// word pairs, as little-endian 32-bit hashes, came with the third scheme:
// lessons saved before it are fitted without them.
constexpr const char* kModelTables =
    "CREATE TABLE IF NOT EXISTS lesson_headers(message INTEGER NOT NULL UNIQUE, header BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS lesson_pairs(message INTEGER NOT NULL UNIQUE, pairs BLOB NOT NULL);"
    "DROP TABLE IF EXISTS model;"
    "CREATE TABLE IF NOT EXISTS fitted_model(id INTEGER PRIMARY KEY CHECK(id = 1), scheme INTEGER NOT NULL,"
    " weights BLOB NOT NULL);";

constexpr int64_t kJunkLesson = 1;
constexpr int64_t kGoodLesson = 2;
constexpr size_t kHashBytes = 8;
// A stored token list is never read beyond what one message can make.
constexpr size_t kMaxTokenBlob = filter::kMaxTokensPerMessage * kHashBytes;
constexpr size_t kPairBytes = 4;
constexpr size_t kMaxPairBlob = filter::kMaxPairedWords * filter::kPairReach * kPairBytes;
constexpr size_t kWeightBytes = 4;
constexpr size_t kModelBlob = filter::kModelWeights * kWeightBytes;
constexpr size_t kMaxModelFeatures = 12'000'000;  // of all lessons together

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

// Blobs hold fixed-width numbers, least significant byte first.
void AppendLittleEndian(std::string& blob, uint64_t value, size_t bytes) {
  for (size_t byte = 0; byte < bytes; ++byte) blob += static_cast<char>((value >> (8 * byte)) & 0xFF);
}

uint64_t ReadLittleEndian(const std::string& blob, size_t at, size_t bytes) {
  uint64_t value = 0;
  for (size_t byte = 0; byte < bytes; ++byte)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(blob[at + byte])) << (8 * byte);
  return value;
}

template <size_t kBytes, typename Value>
std::string NumberBlob(const std::vector<Value>& values) {
  std::string blob;
  blob.reserve(values.size() * kBytes);
  for (Value value : values) AppendLittleEndian(blob, value, kBytes);
  return blob;
}

template <size_t kBytes, typename Value>
std::vector<Value> NumbersFromBlob(const std::string& blob) {
  std::vector<Value> values;
  values.reserve(blob.size() / kBytes);
  for (size_t at = 0; at + kBytes <= blob.size(); at += kBytes)
    values.push_back(static_cast<Value>(ReadLittleEndian(blob, at, kBytes)));
  return values;
}

std::string TokenBlob(const std::vector<filter::TokenHash>& tokens) { return NumberBlob<kHashBytes>(tokens); }
std::vector<filter::TokenHash> TokensFromBlob(const std::string& blob) {
  return NumbersFromBlob<kHashBytes, filter::TokenHash>(blob);
}
std::string PairBlob(const std::vector<filter::WordPairHash>& pairs) { return NumberBlob<kPairBytes>(pairs); }
std::vector<filter::WordPairHash> PairsFromBlob(const std::string& blob) {
  return NumbersFromBlob<kPairBytes, filter::WordPairHash>(blob);
}

std::string WeightBlob(const std::vector<float>& weights) {
  std::string blob;
  blob.reserve(weights.size() * kWeightBytes);
  for (float weight : weights) AppendLittleEndian(blob, std::bit_cast<uint32_t>(weight), kWeightBytes);
  return blob;
}

std::vector<float> WeightsFromBlob(const std::string& blob) {
  std::vector<float> weights;
  weights.reserve(blob.size() / kWeightBytes);
  for (size_t at = 0; at + kWeightBytes <= blob.size(); at += kWeightBytes)
    weights.push_back(std::bit_cast<float>(static_cast<uint32_t>(ReadLittleEndian(blob, at, kWeightBytes))));
  return weights;
}

// The sender's domain of a lesson, from the header kept with it.
std::optional<filter::TokenHash> SenderDomain(const std::string& header) {
  model::MailMessage message;
  message.headerText = header;
  message.hasHeaders = 1;
  parse::ParseHeaders(message);
  return filter::SenderDomainToken(message);
}

// How many of the latest lessons of each kind the model is fitted to: each
// kind may fill half of LearningStore::kMaxModelLessons, and more where the
// other has fewer. Taking the latest lessons whatever their kind, a long run
// of one kind (friends' mail, each message counted as good) pushed the other
// out of the fit, and the model went.
struct FitWindow {
  size_t junk;
  size_t good;
};
FitWindow WindowFor(size_t junkLessons, size_t goodLessons) {
  constexpr size_t kWhole = LearningStore::kMaxModelLessons;
  const size_t junk = std::min(junkLessons, std::max(kWhole / 2, kWhole - std::min(goodLessons, kWhole)));
  return {junk, std::min(goodLessons, kWhole - junk)};
}

// A lesson read for fitting the model.
struct FittedLesson {
  uint64_t key;
  filter::ModelExample example;
  std::optional<filter::TokenHash> senderDomain;
  bool listMail;
};

// Gives each lesson its source: how many of the others came from its
// sender's domain, as the token counts tell when judging.
void GiveSources(std::vector<FittedLesson>& lessons) {
  std::vector<filter::TokenHash> domains;
  for (const FittedLesson& lesson : lessons)
    if (lesson.senderDomain.has_value()) domains.push_back(*lesson.senderDomain);
  std::sort(domains.begin(), domains.end());
  for (FittedLesson& lesson : lessons) {
    filter::MessageSource source{0, lesson.listMail};
    if (lesson.senderDomain.has_value()) {
      const auto [first, last] = std::equal_range(domains.begin(), domains.end(), *lesson.senderDomain);
      source.domainLessons = static_cast<uint32_t>(last - first - 1);
    }
    lesson.example.features.source = filter::SourceSlot(source);
  }
}

}  // namespace

void LearningStore::Load(common::ErrorReporter& errors, bool firstStart) {
  filter.Reset();
  filter.SetArchive(this);
  std::error_code error;
  const bool existed = std::filesystem::exists(kLearnedDatabaseName, error);
  std::string problem;
  database_ = Open(problem);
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
    database_ = Open(reopenProblem);
    if (database_ == nullptr) problem = reopenProblem;
  }
  if (!problem.empty())
    errors.ReportError(std::string("Error: Learning Database '") + kLearnedDatabaseName + "' " +
                           (database_ != nullptr ? "Rebuilt Empty (" : "Not Usable (") + problem + ").",
                       0);
}

std::unique_ptr<SqliteDatabase> LearningStore::Open(std::string& problem) {
  std::unique_ptr<SqliteDatabase> database =
      SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, kSchemaVersion, kSchema, problem);
  if (database != nullptr && !database->Execute(kModelTables)) {
    problem = database->lastError();
    return nullptr;
  }
  return database;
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
  if (!lessons.ok() || lessons.failed()) {
    problem = database_->lastError();
    return false;
  }
  // A model that is missing, damaged or of another scheme is fitted again
  // at the next save.
  SqliteDatabase::Statement model = database_->Prepare(
      "SELECT substr(weights, 1, ?1) FROM fitted_model WHERE id = 1 AND scheme = ?2 AND length(weights) = ?1");
  model.Bind(1, static_cast<int64_t>(kModelBlob)).Bind(2, filter::kModelFeatureScheme);
  if (model.Step()) filter.SetModel(filter::LinearModel::FromWeights(WeightsFromBlob(model.Text(0))));
  if (!filter.model().fitted() && filter::LearningFilter::EnoughForModel(filter.junkMessages(), filter.goodMessages()))
    filter.MarkModelStale();
  return true;
}

std::vector<filter::TokenHash> LearningStore::TaughtTokens(filter::MessageKey key) {
  if (database_ == nullptr) return {};
  SqliteDatabase::Statement read = database_->Prepare("SELECT substr(tokens, 1, ?) FROM lessons WHERE message = ?");
  read.Bind(1, static_cast<int64_t>(kMaxTokenBlob)).Bind(2, Stored(key));
  return read.Step() ? TokensFromBlob(read.Text(0)) : std::vector<filter::TokenHash>{};
}

bool LearningStore::Save() {
  if (!SaveLessons()) return false;
  if (!filter.modelStale()) return true;
  std::optional<filter::LinearModel> model = FitModel(*database_);
  return model.has_value() && SaveModel(std::move(*model), filter.revision());
}

bool LearningStore::SaveLessons() {
  if (!filter.HasChanges()) return true;
  if (database_ == nullptr || !WriteLessons()) return false;
  filter.LessonsSaved();
  return true;
}

std::optional<filter::LinearModel> LearningStore::FitSavedLessons() {
  std::string problem;
  const std::unique_ptr<SqliteDatabase> database = SqliteDatabase::OpenToRead(kLearnedDatabaseName, problem);
  if (database == nullptr) return std::nullopt;
  return FitModel(*database);
}

bool LearningStore::SaveModel(filter::LinearModel model, uint64_t revision) {
  if (filter.revision() != revision) return true;
  if (database_ == nullptr) return false;
  SqliteDatabase::Transaction transaction(*database_);
  bool saved;
  if (model.fitted()) {
    SqliteDatabase::Statement save = database_->Prepare("INSERT OR REPLACE INTO fitted_model VALUES(1, ?, ?)");
    saved = save.Bind(1, filter::kModelFeatureScheme).BindBlob(2, WeightBlob(model.weights())).Run();
  } else {
    saved = database_->Execute("DELETE FROM fitted_model");
  }
  if (!saved || !transaction.Commit()) return false;
  filter.SetModel(std::move(model));
  return true;
}

bool LearningStore::WriteLessons() {
  SqliteDatabase::Transaction transaction(*database_);
  if (filter.cleared() &&
      !(database_->Execute("DELETE FROM tokens") && database_->Execute("DELETE FROM lessons") &&
        database_->Execute("DELETE FROM lesson_headers") && database_->Execute("DELETE FROM lesson_pairs") &&
        database_->Execute("DELETE FROM fitted_model")))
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
  SqliteDatabase::Statement keepHeader = database_->Prepare("INSERT OR REPLACE INTO lesson_headers VALUES(?, ?)");
  SqliteDatabase::Statement keepPairs = database_->Prepare("INSERT OR REPLACE INTO lesson_pairs VALUES(?, ?)");
  SqliteDatabase::Statement forget = database_->Prepare("DELETE FROM lessons WHERE message = ?");
  SqliteDatabase::Statement forgetHeader = database_->Prepare("DELETE FROM lesson_headers WHERE message = ?");
  SqliteDatabase::Statement forgetPairs = database_->Prepare("DELETE FROM lesson_pairs WHERE message = ?");
  for (const auto& [key, change] : filter.changedLessons()) {
    for (SqliteDatabase::Statement* statement : {&keep, &keepHeader, &keepPairs, &forget, &forgetHeader, &forgetPairs})
      statement->Reset();
    bool done;
    if (change.lesson == filter::Lesson::Forget) {
      done = forget.Bind(1, Stored(key)).Run() && forgetHeader.Bind(1, Stored(key)).Run() &&
             forgetPairs.Bind(1, Stored(key)).Run();
    } else {
      done = keep.Bind(1, Stored(key))
                 .Bind(2, change.lesson == filter::Lesson::Junk ? kJunkLesson : kGoodLesson)
                 .BindBlob(3, TokenBlob(change.tokens))
                 .Run() &&
             keepHeader.Bind(1, Stored(key)).BindBlob(2, change.header).Run() &&
             keepPairs.Bind(1, Stored(key)).BindBlob(2, PairBlob(change.pairs)).Run();
    }
    if (!done) return false;
  }
  if (!DropUnfittedParts(kJunkLesson, filter.junkMessages()) || !DropUnfittedParts(kGoodLesson, filter.goodMessages()))
    return false;
  // The saved model fits the saved lessons, or there is none (and loading
  // marks it to be fitted again).
  if (filter.modelStale() && !database_->Execute("DELETE FROM fitted_model")) return false;
  return transaction.Commit();
}

bool LearningStore::DropUnfittedParts(int64_t lesson, uint32_t lessons) {
  if (lessons <= kKeptModelLessons) return true;
  // The lessons of this kind beyond the latest kept; their pairs go first,
  // as the row ids of the headers tell which lessons are the latest.
  static constexpr const char* kBeyond =
      "(SELECT message FROM lesson_headers JOIN lessons USING(message) WHERE lesson = ?1 "
      "ORDER BY lesson_headers.rowid DESC LIMIT -1 OFFSET ?2)";
  for (const char* table : {"lesson_pairs", "lesson_headers"}) {
    SqliteDatabase::Statement drop =
        database_->Prepare(std::string("DELETE FROM ") + table + " WHERE message IN " + kBeyond);
    if (!drop.Bind(1, lesson).Bind(2, static_cast<int64_t>(kKeptModelLessons)).Run()) return false;
  }
  return true;
}

std::optional<filter::LinearModel> LearningStore::FitModel(SqliteDatabase& database) {
  SqliteDatabase::Statement kinds = database.Prepare("SELECT lesson, count(*) FROM lessons GROUP BY lesson");
  size_t junkLessons = 0;
  size_t goodLessons = 0;
  while (kinds.Step()) {
    const auto count = static_cast<size_t>(std::max<int64_t>(kinds.Int64(1), 0));
    if (kinds.Int64(0) == kJunkLesson) junkLessons = count;
    if (kinds.Int64(0) == kGoodLesson) goodLessons = count;
  }
  if (!kinds.ok() || kinds.failed()) return std::nullopt;
  const FitWindow window = WindowFor(junkLessons, goodLessons);

  // Of each kind its latest lessons first (those saved before headers were
  // kept last), and of each the tokens it was learned with and the word
  // pairs and header kept with it.
  SqliteDatabase::Statement lessons = database.Prepare(
      "SELECT lessons.message, substr(tokens, 1, ?1), substr(header, 1, ?2), substr(pairs, 1, ?3) "
      "FROM lessons LEFT JOIN lesson_headers USING(message) LEFT JOIN lesson_pairs USING(message) "
      "WHERE lesson = ?4 ORDER BY lesson_headers.rowid DESC LIMIT ?5");
  std::vector<FittedLesson> read;
  uint32_t junkRead = 0;
  uint32_t goodRead = 0;
  for (const bool junk : {true, false}) {
    const size_t wanted = junk ? window.junk : window.good;
    // The features are shared out as the lessons are.
    const size_t featureShare = kMaxModelFeatures / std::max<size_t>(window.junk + window.good, 1) * wanted;
    lessons.Reset();
    lessons.Bind(1, static_cast<int64_t>(kMaxTokenBlob))
        .Bind(2, static_cast<int64_t>(filter::kMaxModelHeaderBytes))
        .Bind(3, static_cast<int64_t>(kMaxPairBlob))
        .Bind(4, junk ? kJunkLesson : kGoodLesson)
        .Bind(5, static_cast<int64_t>(wanted));
    size_t features = 0;
    while (features < featureShare && lessons.Step()) {
      const std::string header = lessons.Text(2);
      filter::ModelExample example{
          filter::MessageFeatures(TokensFromBlob(lessons.Text(1)), PairsFromBlob(lessons.Text(3)), header), junk};
      features += example.features.all.size();
      ++(junk ? junkRead : goodRead);
      read.push_back({Loaded(lessons.Int64(0)), std::move(example), SenderDomain(header), filter::IsListMail(header)});
    }
    if (!lessons.ok() || lessons.failed()) return std::nullopt;
  }
  GiveSources(read);
  // In the order of their keys, so that the fit depends on the lessons only,
  // not on the order in which they were saved.
  std::sort(read.begin(), read.end(), [](const FittedLesson& a, const FittedLesson& b) { return a.key < b.key; });
  std::vector<filter::ModelExample> examples;
  examples.reserve(read.size());
  for (FittedLesson& lesson : read) examples.push_back(std::move(lesson.example));
  read.clear();

  if (!filter::LearningFilter::EnoughForModel(junkRead, goodRead)) return filter::LinearModel();
  return filter::LinearModel::Fit(examples);
}

}  // namespace sorvane::store
