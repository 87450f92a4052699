// Dictionary scoring: 6 dictionaries of 500 words over an 80 KB body, with
// the automata against one plain substring search per word.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "filter/DictionarySet.h"

namespace {

using sorvane::model::Dictionary;
using sorvane::model::DictWord;

// Six dictionaries of 500 words each give 3000 words, scored over an 80 KB body.
constexpr int kDictionaries = 6;
constexpr int kWords = 500;
constexpr size_t kBodyBytes = 80 * 1024;

// Each word is 2 to 4 syllables drawn from the 30 below; for example, "PRE" then "STA" gives
// "PRESTA".
std::string MadeUpWord(std::mt19937& random) {
  static const char* const kSyllables[] = {"AN", "BER", "CO",  "DI", "EX", "FOR",  "GRA", "HOL", "IN",  "JU",
                                           "KA", "LO",  "MEN", "NO", "OR", "PRE",  "QUA", "RI",  "STA", "TE",
                                           "UN", "VO",  "WIL", "YA", "ZE", "TION", "ING", "ED",  "ER",  "LY"};
  std::string word;
  for (int i = std::uniform_int_distribution<int>(2, 4)(random); i > 0; --i)
    word += kSyllables[std::uniform_int_distribution<int>(0, 29)(random)];
  return word;
}

struct Fixture {
  std::vector<Dictionary> dictionaries;
  std::string body;

  Fixture() {
    // The fixed seed makes every run build the same dictionaries and body, so timings can be
    // compared.
    std::mt19937 random(80 * 1024);
    for (int d = 0; d < kDictionaries; ++d) {
      Dictionary dictionary;
      dictionary.name = "D" + std::to_string(d);
      for (int w = 0; w < kWords; ++w) {
        // Single words and two-word phrases, low weights: ordinary mail
        // touches a few and stays below 100.
        std::string word = MadeUpWord(random);
        // Indices 0, 3, 6 and so on become two-word phrases, which is 167 of the 500.
        if (w % 3 == 0) word += " " + MadeUpWord(random);
        dictionary.words.push_back({std::uniform_int_distribution<int>(5, 30)(random), word});
      }
      dictionaries.push_back(std::move(dictionary));
    }
    // Running text of made-up words, lines of about 70 characters, with a
    // dictionary word now and then.
    size_t lineLength = 0;
    while (body.size() < kBodyBytes) {
      std::string word = MadeUpWord(random);
      // About one word in 401 is swapped for a real dictionary entry, so matches are rare but
      // present.
      if (std::uniform_int_distribution<int>(0, 400)(random) == 0) {
        const Dictionary& d = dictionaries[std::uniform_int_distribution<int>(0, kDictionaries - 1)(random)];
        word = d.words[std::uniform_int_distribution<int>(0, kWords - 1)(random)].word;
      }
      body += word;
      lineLength += word.size() + 1;
      // A line breaks once its running length passes 70, and the count then starts again.
      body += lineLength > 70 ? '\n' : ' ';
      if (lineLength > 70) lineLength = 0;
    }
  }
};

const Fixture& Data() {
  // The fixture is built once on first use, so its cost stays out of the timed loops.
  static const Fixture fixture;
  return fixture;
}

void BM_ScoreWithAutomata(benchmark::State& state) {
  sorvane::filter::DictionarySet set;
  for (const Dictionary& dictionary : Data().dictionaries) set.AddFront(dictionary);
  // DoNotOptimize keeps the result alive so the scoring call is not dropped.
  for (auto _ : state) benchmark::DoNotOptimize(set.ScoreText(Data().body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().body.size()));
}
BENCHMARK(BM_ScoreWithAutomata)->Unit(benchmark::kMicrosecond);

// The plain reading of the scoring, for comparison.
void BM_ScoreWithPlainSearch(benchmark::State& state) {
  for (auto _ : state) {
    for (const Dictionary& dictionary : Data().dictionaries) {
      long score = 0;
      for (const DictWord& word : dictionary.words) {
        if (Data().body.find(word.word) == std::string::npos) continue;
        score += word.weight;
        // Each dictionary stops at 100, the same threshold at which ScoreText returns a word.
        if (score >= 100) break;
      }
      benchmark::DoNotOptimize(score);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().body.size()));
}
BENCHMARK(BM_ScoreWithPlainSearch)->Unit(benchmark::kMicrosecond);

// Building the six automata, as loading the dictionaries does.
void BM_BuildAutomata(benchmark::State& state) {
  for (auto _ : state) {
    sorvane::filter::DictionarySet set;
    // Each AddFront builds that dictionary's automaton, so this loop measures building all six.
    for (const Dictionary& dictionary : Data().dictionaries) set.AddFront(dictionary);
    benchmark::DoNotOptimize(set.size());
  }
}
BENCHMARK(BM_BuildAutomata)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
