// Engine throughput: typical messages (the demo mailbox, headers and up to
// 500 body lines each) classified from parse to verdict, on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/Classifier.h"
#include "support/FetchedMessage.h"

namespace {

std::vector<std::string> DemoMessages() {
  std::vector<std::string> texts;
  for (const auto& file : std::filesystem::directory_iterator(SORVANE_DEMO_DIR)) {
    if (file.path().extension() != ".eml") continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

void BM_ClassifyStep(benchmark::State& state) {
  const std::vector<std::string> texts = DemoMessages();
  const int count = static_cast<int>(state.range(0));
  int64_t classified = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sorvane::model::ListStore store;
    sorvane::filter::Classifier classifier(store, {});
    auto lock = store.Lock();
    std::vector<sorvane::model::MailMessage*> messages;
    for (int i = 0; i < count; ++i) {
      // A line of its own per copy, so bodies and senders do not repeat.
      std::string text = texts[i % texts.size()] + "copy " + std::to_string(i) + "\n";
      messages.push_back(&sorvane::test::AddFetchedMessage(store, "uid" + std::to_string(i), text));
    }
    state.ResumeTiming();
    for (sorvane::model::MailMessage* message : messages)
      while (classifier.ClassifyStep(message, lock) != 0) {
      }
    classified += count;
  }
  state.SetItemsProcessed(classified);
}
BENCHMARK(BM_ClassifyStep)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
