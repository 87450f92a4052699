// Look-ups in long lists: the cost must not grow with the list's length.
#include <benchmark/benchmark.h>

#include <string>

#include "filter/Lists.h"
#include "model/ListStore.h"

namespace {

using sorvane::model::ListStore;

std::string Address(int i) { return "user" + std::to_string(i) + "@domain" + std::to_string(i % 997) + ".example"; }

// A store with `rejects` addresses, a tenth as many wildcards and a
// hundredth as many exceptions on the reject list.
void Fill(ListStore& store, int rejects) {
  store.isLoading = true;
  for (int i = 0; i < rejects; ++i) store.AddEntry(store.rejectList, Address(i));
  for (int i = 0; i < rejects / 10; ++i) store.AddEntry(store.rejectList, "*@spam" + std::to_string(i) + ".example");
  for (int i = 0; i < rejects / 100; ++i)
    store.AddEntry(store.rejectList, "~user" + std::to_string(i) + "@spam" + std::to_string(i) + ".example");
  for (int i = 0; i < 1000; ++i) store.AddEntry(store.friendList, "friend" + std::to_string(i) + "@example.org");
  store.isLoading = false;
}

void BM_LookupSender(benchmark::State& state) {
  ListStore store;
  Fill(store, static_cast<int>(state.range(0)));
  // The lookups cycle through four addresses: a listed one (12345 modulo the list size, e.g.
  // user2345 for 10000), one that is both under the wildcard *@spam7.example and named by the ~
  // entry for user7, one on no list, and a friend.
  const std::string addresses[] = {Address(12345 % state.range(0)), "user7@spam7.example", "nobody@nowhere.example",
                                   "friend5@example.org"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.LookupSender(addresses[i++ % 4]));
}
// Sizes from 1000 to 100000 show whether lookup cost grows with list length.
BENCHMARK(BM_LookupSender)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_AddToReject(benchmark::State& state) {
  ListStore store;
  Fill(store, static_cast<int>(state.range(0)));
  int i = 0;
  // Each iteration adds a new address, so the reject list keeps growing during the run.
  for (auto _ : state) sorvane::filter::AddToReject(store, "new" + std::to_string(i++) + "@fresh.example");
}
BENCHMARK(BM_AddToReject)->Arg(1000)->Arg(100000);

void BM_UrlAndChecksumLookups(benchmark::State& state) {
  ListStore store;
  store.isLoading = true;
  for (int i = 0; i < state.range(0); ++i) {
    sorvane::filter::AddUrl(store, "http://host" + std::to_string(i) + ".example/path/", false);
    // Checksums 1..N are stored; 0 is never added.
    sorvane::filter::AddChecksum(store, i + 1, "a@example.com", "", "");
  }
  store.isLoading = false;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        sorvane::filter::IsListedUrl(store, "http://www.host" + std::to_string(i % 5000) + ".example/path/x.html"));
    // i % 70000 asks for checksums from 0 to 69999: for N = 1000 most are misses, and for 100000
    // most are hits.
    benchmark::DoNotOptimize(sorvane::filter::IsListedChecksum(store, i++ % 70000));
  }
}
BENCHMARK(BM_UrlAndChecksumLookups)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
