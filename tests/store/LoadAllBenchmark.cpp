// LoadAll and SaveAll over a data folder with long lists: 100 000 reject
// lines, 20 000 checksums, 10 000 URLs and 50 000 status lines.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/ListDate.h"
#include "store/Persistence.h"
#include "support/QuietErrors.h"

namespace {

using namespace sorvane;
namespace fs = std::filesystem;

// Binary mode keeps the "\r\n" endings exactly as given, and trunc replaces whatever a file of
// that name held.
void Write(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A data folder (the current one from now on) holding the long lists.
void MakeDataFolder() {
  // mkdtemp overwrites the trailing XXXXXX in place and creates the folder; the benchmarks would
  // be meaningless in any other folder, so failure aborts.
  std::string pattern = (fs::temp_directory_path() / "sorvane-loadall-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  // LoadAll and SaveAll use plain file names, so from here on they read and write this folder.
  fs::current_path(pattern);
  const model::DateTime now = model::NowLocal();
  const std::string today = model::FormatShortDate(now);
  std::string reject, checksums, urls, status = "Ver:1.00\r\n";
  for (int i = 0; i < 100000; ++i)
    reject += "sender" + std::to_string(i) + "@junk" + std::to_string(i % 977) + ".example\r\n";
  for (int i = 1; i <= 20000; ++i) {
    char line[64];
    // The checksum is padded to ten digits; the largest, 20000 * 7919 = 158380000, fits both the
    // field and an int.
    std::snprintf(line, sizeof line, "%010d s%d@junk.example ", i * 7919, i);
    // Dating every checksum today keeps any of them from expiring during the load.
    checksums += line + today + "\r\n";
  }
  for (int i = 0; i < 10000; ++i)
    urls += "D:45000.500000000 D:45001.250000000 http://site" + std::to_string(i) + ".example/path/\r\n";
  // Status.dat begins with its Ver:1.00 line, and each entry below it is dated today.
  for (int i = 0; i < 50000; ++i) status += today + " JB uid-" + std::to_string(i) + "-0123456789abcdef\r\n";
  Write("reject.dat", reject);
  Write("checksum.dat", checksums);
  Write("URL.dat", urls);
  Write("Status.dat", status);
  // An empty dictionary.dat makes the load read no word files.
  Write("dictionary.dat", "");
  // One account is defined so the configuration loads with the list files present.
  Write("sorvane.cfg",
        "+\r\nCheckMail=0\r\nBlackList_DNS_Servers:\r\nExclusions:\r\nInactive Dictionaries:\r\n"
        "Accounts:\r\n+\tHome\r\n\t\tme@home.example\r\n\t\tpop.example\r\n\t\tme\r\n\t\t\r\n");
}

void BM_LoadAll(benchmark::State& state) {
  model::ListStore store;
  store::AppConfig config;
  filter::DictionarySet dictionaries;
  test::QuietErrors errors;
  store::Persistence persistence(store, config, dictionaries, errors);
  // LoadAll returns 1 on success; anything else marks the run as failed.
  for (auto _ : state) {
    if (store::LoadAll(persistence) != 1) state.SkipWithError("LoadAll failed");
  }
  // The counters, read after the last iteration, show the list sizes LoadAll produced.
  state.counters["reject"] = static_cast<double>(store.rejectList.size());
  state.counters["checksums"] = static_cast<double>(store.checksumList.size());
  state.counters["urls"] = static_cast<double>(store.urlList.size());
  state.counters["status"] = static_cast<double>(store.statusList.size());
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_SaveAll(benchmark::State& state) {
  model::ListStore store;
  store::AppConfig config;
  filter::DictionarySet dictionaries;
  test::QuietErrors errors;
  store::Persistence persistence(store, config, dictionaries, errors);
  // Loaded once, outside the timing loop, so each timed save writes the full lists.
  store::LoadAll(persistence);
  for (auto _ : state) store::SaveAll(persistence);
}
BENCHMARK(BM_SaveAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fs::path previous = fs::current_path();
  MakeDataFolder();
  const fs::path folder = fs::current_path();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The original folder becomes current again before the temporary one and its files are removed.
  fs::current_path(previous);
  fs::remove_all(folder);
  return 0;
}
