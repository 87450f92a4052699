// libFuzzer target: the learning database read with rows of any values.
//
// The input is rows separated by 0x1e. A row's first byte names its table
// ('t': tokens(token, junk, good); 'h': lesson_headers(message, header);
// 'p': lesson_pairs(message, pairs); 'm': fitted_model(id, scheme, weights);
// anything else: lessons(message, lesson, tokens)); its values follow,
// separated by 0x1f: one that starts with '#' is the number after it, "K" the
// lesson key of the message below, "T" and a digit one of its token hashes,
// "B" its tokens and "P" its word pairs as a lesson stores them, "W" and
// up to four bytes a model's weights of those bytes repeated; any other is
// taken as bytes. The rows are written into learned.db as a damaged
// or hostile file could hold them. The filter then loads it, judges the
// message, teaches it as junk (un-learning whatever lesson the rows gave it)
// and saves; a second load must read back what the first one held.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "filter/Tokenizer.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "store/LearningStore.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"
#include "support/QuietErrors.h"

namespace {

using namespace sorvane;

const model::MailMessage& Message() {
  static const model::MailMessage message = [] {
    model::MailMessage m = parse::FetchAsTop(
        "From: Win <win@example.com>\r\nSubject: cheap pills winner\r\n\r\nClaim your prize at "
        "http://prize.example/claim today\r\n");
    parse::ParseHeaders(m);
    parse::AnalyzeBody(m);
    return m;
  }();
  return message;
}

// Numbers as a lesson's blob holds them: least significant byte first.
template <typename Number>
std::string LittleEndianBlob(const std::vector<Number>& numbers) {
  std::string blob;
  for (Number number : numbers)
    for (size_t byte = 0; byte < sizeof number; ++byte) blob += static_cast<char>((number >> (8 * byte)) & 0xFF);
  return blob;
}

const std::vector<filter::TokenHash>& Tokens() {
  static const std::vector<filter::TokenHash> tokens = filter::MessageTokens(Message());
  return tokens;
}

// Distinct and sorted, as a lesson keeps them.
const std::vector<filter::WordPairHash>& Pairs() {
  static const std::vector<filter::WordPairHash> pairs = [] {
    std::vector<filter::WordPairHash> made = filter::TokenizeMessage(Message()).pairs;
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    return made;
  }();
  return pairs;
}

// The database lives in the current folder: a private one for each run, in
// memory where the system has a folder for it (syncing on every run would be
// most of the work). The fuzzer's own folder is current again afterwards: it
// reads and writes its inputs by relative names.
class ScratchFolder {
 public:
  ScratchFolder() : fuzzerFolder_(std::filesystem::current_path()) {
    static const std::filesystem::path folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                                "/sorvane-learning-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~ScratchFolder() { std::filesystem::current_path(fuzzerFolder_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  std::filesystem::path fuzzerFolder_;
};

void RemoveDatabase() {
  for (const char* suffix : {"", "-journal"}) std::remove((std::string(store::kLearnedDatabaseName) + suffix).c_str());
}

// Writes the rows straight through SQLite: the store itself writes only
// what it means.
void WriteRows(std::string_view input) {
  {
    store::LearningStore creator;
    test::QuietErrors errors;
    creator.Load(errors, /*firstStart=*/true);  // makes the empty database
  }
  sqlite3* database = nullptr;
  if (sqlite3_open(store::kLearnedDatabaseName, &database) != SQLITE_OK) {
    sqlite3_close(database);
    return;
  }
  for (std::string_view row : test::SplitFuzzInput(input, '\x1e')) {
    if (row.empty()) continue;
    const char* sql = row[0] == 't'   ? "INSERT OR REPLACE INTO tokens VALUES(?, ?, ?)"
                      : row[0] == 'h' ? "INSERT OR REPLACE INTO lesson_headers VALUES(?, ?)"
                      : row[0] == 'p' ? "INSERT OR REPLACE INTO lesson_pairs VALUES(?, ?)"
                      : row[0] == 'm' ? "INSERT OR REPLACE INTO fitted_model VALUES(?, ?, ?)"
                                      : "INSERT OR REPLACE INTO lessons VALUES(?, ?, ?)";
    sqlite3_stmt* write = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &write, nullptr) != SQLITE_OK) continue;
    const std::vector<std::string_view> values = test::SplitFuzzInput(row.substr(1), '\x1f');
    for (int column = 0; column < 3 && column < static_cast<int>(values.size()); ++column) {
      const std::string_view value = values[column];
      const std::vector<filter::TokenHash>& tokens = Tokens();
      if (value == "K") {
        sqlite3_bind_int64(write, column + 1, static_cast<sqlite3_int64>(filter::LessonKey(Message())));
      } else if (value.size() == 2 && value[0] == 'T' && value[1] >= '0' && value[1] <= '9') {
        const filter::TokenHash token = tokens[static_cast<size_t>(value[1] - '0') % tokens.size()];
        sqlite3_bind_int64(write, column + 1, static_cast<sqlite3_int64>(token));
      } else if (value == "B" || value == "P") {
        const std::string blob = value == "B" ? LittleEndianBlob(tokens) : LittleEndianBlob(Pairs());
        sqlite3_bind_blob(write, column + 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      } else if (value.starts_with('W') && value.size() <= 5) {
        std::string blob(filter::kModelWeights * sizeof(float), '\0');
        for (size_t at = 0; at < blob.size() && value.size() > 1; ++at) blob[at] = value[1 + at % (value.size() - 1)];
        sqlite3_bind_blob(write, column + 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      } else if (value.starts_with('#')) {
        const std::string number(value.substr(1));
        sqlite3_bind_int64(write, column + 1, std::strtoll(number.c_str(), nullptr, 10));
      } else {
        sqlite3_bind_blob(write, column + 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(write);
    sqlite3_finalize(write);
  }
  sqlite3_close(database);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchFolder scratch;
  RemoveDatabase();
  WriteRows(std::string_view(reinterpret_cast<const char*>(data), size));

  test::QuietErrors errors;
  store::LearningStore first;
  first.Load(errors, /*firstStart=*/false);
  const filter::LearnedVerdict verdict = first.filter.Judge(Message());
  FUZZ_CHECK(verdict.score >= 0.0 && verdict.score <= 1.0);
  first.filter.Teach(Message(), filter::Lesson::Junk);
  FUZZ_CHECK(first.filter.junkMessages() >= 1);
  FUZZ_CHECK(first.Save());

  store::LearningStore second;
  second.Load(errors, /*firstStart=*/false);
  FUZZ_CHECK(second.filter.junkMessages() == first.filter.junkMessages());
  FUZZ_CHECK(second.filter.goodMessages() == first.filter.goodMessages());
  FUZZ_CHECK(second.filter.tokenCount() == first.filter.tokenCount());
  FUZZ_CHECK(second.filter.model().weights() == first.filter.model().weights());
  for (filter::TokenHash token : Tokens()) {
    const filter::TokenCount held = first.filter.CountOf(token);
    const filter::TokenCount read = second.filter.CountOf(token);
    FUZZ_CHECK(held.junk == read.junk && held.good == read.good);
  }
  RemoveDatabase();
  return 0;
}
