// libFuzzer target: word file lines and scoring. The input's lines up to the
// first empty one are a word file; the rest is the text. The automaton must
// name the same word as one plain search per word in list order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextUtil.h"
#include "filter/DictionarySet.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n\n");
  const std::string_view wordFile = input.substr(0, split);
  const std::string text = common::ToUpper(split == std::string_view::npos ? "" : input.substr(split + 2));

  model::Dictionary dictionary;
  size_t start = 0;
  while (start <= wordFile.size()) {
    size_t end = wordFile.find('\n', start);
    if (end == std::string_view::npos) end = wordFile.size();
    std::string line(wordFile.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::optional<model::DictWord> word = filter::ParseWordLine(line)) {
      if (word->word.empty() || word->weight <= 0) std::abort();
      dictionary.words.insert(dictionary.words.begin(), *word);
    }
    start = end + 1;
  }
  std::optional<std::string> plain;
  long long score = 0;
  for (const model::DictWord& word : dictionary.words) {
    if (text.find(word.word) == std::string::npos) continue;
    score += word.weight;
    if (score >= 100) {
      plain = word.word;
      break;
    }
  }
  filter::DictionarySet set;
  set.AddFront(dictionary);
  if (set.ScoreText(text) != plain) std::abort();
  return 0;
}
