#include "filter/WordAutomaton.h"

#include <deque>

namespace sorvane::filter {

WordAutomaton::WordAutomaton(const std::vector<std::string>& words) : wordCount_(words.size()) {
  // Byte classes: one per byte value that occurs in some word.
  int32_t classes = 1;
  for (const std::string& word : words) {
    for (unsigned char byte : word) {
      if (classOf_[byte] == 0) classOf_[byte] = static_cast<uint8_t>(classes++);
    }
  }
  classes_ = classes;

  // The trie; -1 marks a missing edge until the links are resolved.
  next_.assign(static_cast<size_t>(classes_), -1);
  ending_.emplace_back();
  for (size_t index = 0; index < words.size(); ++index) {
    if (words[index].empty()) continue;
    int32_t state = 0;
    for (unsigned char byte : words[index]) {
      int32_t& edge = next_[static_cast<size_t>(state) * classes_ + classOf_[byte]];
      if (edge < 0) {
        edge = static_cast<int32_t>(ending_.size());
        ending_.emplace_back();
        next_.resize(next_.size() + static_cast<size_t>(classes_), -1);
      }
      state = next_[static_cast<size_t>(state) * classes_ + classOf_[byte]];
    }
    ending_[state].push_back(static_cast<int32_t>(index));
  }

  // Breadth first: each state's failure state is resolved before its
  // children, so a missing edge borrows the failure state's edge.
  const size_t states = ending_.size();
  std::vector<int32_t> failure(states, 0);
  outputLink_.assign(states, -1);
  std::deque<int32_t> queue;
  for (int32_t c = 0; c < classes_; ++c) {
    int32_t& edge = next_[c];
    if (edge < 0) {
      edge = 0;
    } else {
      queue.push_back(edge);
    }
  }
  while (!queue.empty()) {
    int32_t state = queue.front();
    queue.pop_front();
    int32_t fail = failure[state];
    outputLink_[state] = ending_[fail].empty() ? outputLink_[fail] : fail;
    for (int32_t c = 0; c < classes_; ++c) {
      int32_t& edge = next_[static_cast<size_t>(state) * classes_ + c];
      int32_t borrowed = next_[static_cast<size_t>(fail) * classes_ + c];
      if (edge < 0) {
        edge = borrowed;
      } else {
        failure[edge] = borrowed;
        queue.push_back(edge);
      }
    }
  }
  reports_.assign(states, 0);
  for (size_t state = 0; state < states; ++state) {
    reports_[state] = !ending_[state].empty() || outputLink_[state] >= 0;
    if (!ending_[state].empty()) ++reportingStates_;
  }
}

void WordAutomaton::FindAll(std::string_view text, std::vector<uint8_t>& found) const {
  found.assign(wordCount_, 0);
  if (reportingStates_ == 0) return;
  // A state whose words were marked once needs no second visit; neither do
  // the states on its output chain, which were marked with it.
  std::vector<uint8_t> marked(reports_.size(), 0);
  size_t unmarked = reportingStates_;
  int32_t state = 0;
  for (unsigned char byte : text) {
    state = Next(state, byte);
    if (!reports_[state]) continue;
    for (int32_t s = ending_[state].empty() ? outputLink_[state] : state; s >= 0 && !marked[s]; s = outputLink_[s]) {
      marked[s] = 1;
      for (int32_t word : ending_[s]) found[word] = 1;
      if (--unmarked == 0) return;
    }
  }
}

}  // namespace sorvane::filter
