/*
 * Keeps the dictionaries and their word automata in two parallel vectors whose indexes match, and
 * AddFront and Clear always change both together. ScoreText walks the active dictionaries front to
 * back and asks ScoreDictionary about each. ScoreDictionary runs that index's automaton once over
 * the text and adds up the weights of the found words in list order. SetActive and Deactivate only
 * flip the active flag and leave the words and automata as they are.
 */
#include "filter/DictionarySet.h"

#include <cstdint>

namespace sorvane::filter {

void DictionarySet::AddFront(model::Dictionary dictionary) {
  std::vector<std::string> words;
  words.reserve(dictionary.words.size());
  for (const model::DictWord& word : dictionary.words) words.push_back(word.word);
  // Both vectors take the new element at index 0, so automata_[i] stays the automaton of
  // dictionaries_[i]; it is built from copies of the words in list order.
  automata_.insert(automata_.begin(), std::make_unique<WordAutomaton>(words));
  dictionaries_.insert(dictionaries_.begin(), std::move(dictionary));
}

void DictionarySet::Clear() {
  dictionaries_.clear();
  automata_.clear();
}

void DictionarySet::SetActive(size_t index, bool active) {
  if (index < dictionaries_.size()) dictionaries_[index].active = active ? 1 : 0;
}

int DictionarySet::Deactivate(const std::string& name) {
  int count = 0;
  for (model::Dictionary& dictionary : dictionaries_) {
    if (dictionary.name != name) continue;
    dictionary.active = 0;
    ++count;
  }
  return count;
}

std::optional<std::string> DictionarySet::ScoreText(std::string_view upperText) {
  for (size_t index = 0; index < dictionaries_.size(); ++index) {
    if (!dictionaries_[index].active) continue;
    // The first active dictionary in set order to reach 100 decides the result, and later
    // dictionaries are not scored.
    if (std::optional<std::string> word = ScoreDictionary(index, upperText)) return word;
  }
  return std::nullopt;
}

std::optional<std::string> DictionarySet::ScoreDictionary(size_t index, std::string_view upperText) const {
  if (index >= dictionaries_.size()) return std::nullopt;
  const std::vector<model::DictWord>& words = dictionaries_[index].words;
  std::vector<uint8_t> found;
  // The loop below reads one flag per word, by the word's index in the list the automaton was
  // built from.
  automata_[index]->FindAll(upperText, found);
  // Weights are 32-bit; their sum is not.
  int64_t score = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!found[i]) continue;
    score += words[i].weight;
    // Example: found words weighing 40, 30 and 50 give 40, 70, then 120, so the third word is
    // returned.
    if (score >= 100) return words[i].word;
  }
  return std::nullopt;
}

void ClearDictionaries(DictionarySet& set) { set.Clear(); }

}  // namespace sorvane::filter
