// Reading "dictionary.dat" and the word files it names.
#include <climits>
#include <cstdint>

#include "common/TextUtil.h"
#include "filter/DictionarySet.h"
#include "filter/TextFile.h"

namespace sorvane::filter {

namespace {

// Joins with exactly one slash, so folder "dict" or "dict/" with "spam.txt" both give
// "dict/spam.txt". An empty folder or a name starting with "/" returns the name unchanged.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::optional<model::DictWord> ParseWordLine(const std::string& line) {
  if (line.empty()) return std::nullopt;
  model::DictWord entry;
  // Only a positive leading number counts as a weight, so "0 word" or "-5 word" keep the whole
  // line, digits included, as the word with the default weight.
  const long weight = common::ParseLong(line);
  std::string word = line;
  if (weight > 0) {
    // Saturates rather than wraps, so a weight like 99999999999 becomes INT32_MAX.
    entry.weight = weight > INT32_MAX ? INT32_MAX : static_cast<int32_t>(weight);
    const size_t blank = line.find(' ');
    // A line of just "50" has no blank, so "50" itself stays the word, with weight 50.
    if (blank != std::string::npos) word = line.substr(blank + 1);
  }
  // Trimming happens before the quotes are erased, so "\" FREE \"" keeps its inner blanks and
  // becomes " FREE ".
  word = common::Trimmed(common::ToUpper(word));
  std::erase(word, '"');
  // A line of blanks or quotes alone: an empty word would be found in every
  // text and junk every message.
  if (word.empty()) return std::nullopt;
  entry.word = std::move(word);
  return entry;
}

int LoadDictionaries(DictionarySet& set, common::ErrorReporter& errors, const std::string& folder) {
  ClearDictionaries(set);
  const std::optional<std::vector<std::string>> listing = ReadTextLines(InFolder(folder, "dictionary.dat"));
  if (!listing) {
    errors.ShowAppMessage("Unable to open Dictionary.dat file.", "Error", common::BoxButtons::Ok);
    return 0;
  }
  // Set order is the reverse of the listing; the word files are read in set
  // order.
  std::vector<model::Dictionary> dictionaries;
  for (const std::string& raw : *listing) {
    const std::string line = common::Trimmed(raw);
    if (line.empty()) continue;
    model::Dictionary dictionary;
    const size_t blank = line.find(' ');
    dictionary.name = line.substr(0, blank);
    if (blank != std::string::npos) dictionary.file = common::Trimmed(line.substr(blank + 1));
    // Inserting at the front reverses the listing: lines A, B, C give [C, B, A]. A line with no
    // blank gets an empty file name.
    dictionaries.insert(dictionaries.begin(), std::move(dictionary));
  }
  for (model::Dictionary& dictionary : dictionaries) {
    const std::optional<std::vector<std::string>> lines = ReadTextLines(InFolder(folder, dictionary.file));
    if (!lines) {
      errors.ShowAppMessage("Unable to open Dictionary file \"" + dictionary.file + "\"", "Error",
                            common::BoxButtons::Ok);
      // The dictionary stays in the set with no words, so it can never reach a score.
      continue;
    }
    // Lines are read bottom up, so a dictionary's word list is its file reversed, and
    // ScoreDictionary sums in that order.
    for (auto line = lines->rbegin(); line != lines->rend(); ++line) {
      if (std::optional<model::DictWord> word = ParseWordLine(*line)) dictionary.words.push_back(std::move(*word));
    }
  }
  // Adding from the back with AddFront rebuilds the vector's own order in the emptied set: [C, B,
  // A] stays [C, B, A].
  for (auto dictionary = dictionaries.rbegin(); dictionary != dictionaries.rend(); ++dictionary)
    set.AddFront(std::move(*dictionary));
  return 1;
}

}  // namespace sorvane::filter
