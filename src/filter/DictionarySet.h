#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorReporter.h"
#include "filter/FilterServices.h"
#include "filter/WordAutomaton.h"
#include "model/Dictionary.h"

namespace sorvane::filter {

// The application's word dictionaries, in set order (the newest first, so
// the reverse of "dictionary.dat"), each with an automaton over its words.
// Like the lists, the set is guarded by the store lock: the engine scores
// under it, the loader and the options dialog change the set under it.
class DictionarySet : public WordDictionaries {
 public:
  // Puts a dictionary at the front of the set. Its words are fixed from now
  // on (the automaton is built over them here).
  void AddFront(model::Dictionary dictionary);
  // Removes every dictionary.
  void Clear();

  const std::vector<model::Dictionary>& dictionaries() const { return dictionaries_; }
  size_t size() const { return dictionaries_.size(); }
  // The options dialog's "Disable" and its undoing.
  void SetActive(size_t index, bool active);
  // Marks every dictionary with exactly this name inactive (an entry of
  // "Inactive Dictionaries:"); returns how many there were.
  int Deactivate(const std::string& name);

  // The word with which the first active dictionary, in set order, reaches
  // a score of 100 over `upperText`; none when no dictionary does.
  std::optional<std::string> ScoreText(std::string_view upperText) override;
  // The same for one dictionary, active or not: each word that occurs adds
  // its weight once, the words taken in list order; the word that brings the
  // score to 100 or more is the result.
  std::optional<std::string> ScoreDictionary(size_t index, std::string_view upperText) const;

 private:
  std::vector<model::Dictionary> dictionaries_;
  std::vector<std::unique_ptr<WordAutomaton>> automata_;  // one per dictionary, same order
};

// Frees every dictionary and its words.
void ClearDictionaries(DictionarySet& set);

// Loads the set afresh from "dictionary.dat" and the word files it names, in
// `folder` (the current folder when empty; a word file given with an
// absolute path is opened as it is). A file that cannot be opened is shown in
// a message box titled "Error" and passed over. Returns 1 when
// "dictionary.dat" was read, 0 when it could not be opened (the set is then
// empty). Every dictionary starts active.
int LoadDictionaries(DictionarySet& set, common::ErrorReporter& errors, const std::string& folder = "");

// One line of a word file (its line end removed) as a word: "50 free money"
// is 'FREE MONEY' of weight 50, a line without a positive number in front is
// a word of weight 100; quotes keep blanks at a word's ends. None for a line
// that holds no word.
std::optional<model::DictWord> ParseWordLine(const std::string& line);

}  // namespace sorvane::filter
