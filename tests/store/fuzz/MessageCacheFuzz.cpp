// libFuzzer target: the message cache reading rows of any values.
//
// The input is rows separated by 0x1e, each of values separated by 0x1f, in
// the order of the table's columns; a value that starts with '#' is the
// number after it, any other is taken as bytes. The rows are written into
// a cache file as a damaged or hostile file could hold them, then loaded.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/ListStore.h"
#include "store/CachedRecord.h"
#include "store/MessageCache.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

namespace {

using namespace sorvane;

// In memory where the system has a folder for it: syncing the file on every
// run would be most of the work.
const std::string& CachePath() {
  static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/sorvane-cache-fuzz-" + std::to_string(::getpid()) + ".db";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string& path = CachePath();
  store::MessageCache::Remove(path);
  {
    std::string problem;
    auto database =
        store::SqliteDatabase::OpenOrRebuild(path, store::kMessageCacheVersion, store::CachedRecordSchema(), problem);
    FUZZ_CHECK(database != nullptr);
    for (std::string_view row : test::SplitFuzzInput(input, '\x1e')) {
      store::SqliteDatabase::Statement write = database->Prepare(store::WriteCachedRecordSql());
      const std::vector<std::string_view> values = test::SplitFuzzInput(row, '\x1f');
      for (int column = 0; column < store::CachedRecordColumns() && column < static_cast<int>(values.size());
           ++column) {
        const std::string_view value = values[column];
        if (value.starts_with('#')) {
          const std::string number(value.substr(1));
          write.Bind(column + 1, static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
        } else {
          write.BindBlob(column + 1, value);
        }
      }
      write.Step();
    }
  }

  const std::set<std::string> accounts = {"Home", "Work"};
  int loaded = 0;
  {
    model::ListStore store;
    auto lock = store.Lock();
    store::MessageCache cache(path);
    const store::MessageCache::LoadReport report = cache.Load(store, accounts);
    loaded = report.records;
    FUZZ_CHECK(static_cast<int>(store.messages().size()) == report.records);
    for (const model::MailMessage& record : store.messages()) {
      FUZZ_CHECK(record.hasHeaders == 1 && accounts.count(record.account) == 1);
      FUZZ_CHECK(store::Cacheable(record) && store::FitsCache(record));
    }
    // What was taken is written back whole and reads back the same.
    std::string problem;
    cache.Save(store, problem);
    FUZZ_CHECK(problem.empty());
  }
  model::ListStore again;
  auto lock = again.Lock();
  store::MessageCache cache(path);
  const store::MessageCache::LoadReport report = cache.Load(again, accounts);
  FUZZ_CHECK(report.problem.empty() && report.unusable == 0 && report.records == loaded);
  store::MessageCache::Remove(path);
  return 0;
}
