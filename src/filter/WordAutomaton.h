#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::filter {

// Finds which of a fixed set of byte strings occur in a text, in one pass
// over the text whatever the number of words (an Aho-Corasick automaton with
// every transition resolved in advance). Bytes compare exactly.
class WordAutomaton {
 public:
  WordAutomaton() = default;
  explicit WordAutomaton(const std::vector<std::string>& words);

  // Sets found[i] to 1 for every word i that occurs in `text` at least once
  // and to 0 for the others; `found` is resized to the number of words. An
  // empty word never occurs.
  void FindAll(std::string_view text, std::vector<uint8_t>& found) const;

  size_t wordCount() const { return wordCount_; }
  size_t stateCount() const { return reports_.size(); }

 private:
  int32_t Next(int32_t state, unsigned char byte) const { return next_[state * classes_ + classOf_[byte]]; }

  size_t wordCount_ = 0;
  // Bytes that occur in no word share class 0.
  std::array<uint8_t, 256> classOf_{};
  int32_t classes_ = 1;
  std::vector<int32_t> next_;  // state * classes_ + class -> state
  // Per state: the words that end exactly there, and the nearest proper
  // suffix state where words end (-1 none).
  std::vector<std::vector<int32_t>> ending_;
  std::vector<int32_t> outputLink_;
  // Per state: 1 when some word ends there or at a suffix of it.
  std::vector<uint8_t> reports_;
  size_t reportingStates_ = 0;
};

}  // namespace sorvane::filter
