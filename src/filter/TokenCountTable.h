#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/LearnedScore.h"

namespace sorvane::filter {

// The learned counts of every token, looked up for each token of each
// message judged. One flat array probed in place (open addressing, linear
// probing): a lookup reads one or two neighbouring slots instead of chasing
// a node per token, and loading or dropping tens of thousands of counts
// allocates and frees one block instead of a node each.
//
// A token without counts is not held, so zero counts mean "absent" and an
// empty slot needs no mark of its own.
class TokenCountTable {
 public:
  // The counts of a token; zero counts when it has none.
  TokenCount Find(uint64_t token) const;
  // Sets a token's counts; zero counts remove it.
  void Set(uint64_t token, TokenCount count);
  void Clear();
  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t token = 0;
    TokenCount count;
    bool used() const { return count != TokenCount{}; }
  };

  size_t Home(uint64_t token) const;
  // The slot holding `token`, or the empty slot where it would go.
  size_t Probe(uint64_t token) const;
  void Remove(size_t slot);
  void Grow();

  std::vector<Slot> slots_;  // none, or a power of two of them
  int shift_ = 64;           // 64 - log2(slots)
  size_t size_ = 0;
};

}  // namespace sorvane::filter
