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
//
// A token's slot comes from multiply-shift hashing with an odd multiplier
// drawn at random for each table: the token hashes of a message are the
// sender's to choose, and with a known multiplier they could be chosen to
// fall into one run of slots and make every lookup long.
class TokenCountTable {
 public:
  TokenCountTable();
  // With a given multiplier (made odd), for tests that need to know where
  // tokens fall.
  explicit TokenCountTable(uint64_t multiplier) : multiplier_(multiplier | 1) {}

  // The counts of a token; zero counts when it has none.
  TokenCount Find(uint64_t token) const;
  // Starts reading a token's slot into the cache. Asked for a few tokens
  // ahead, the lookups of a message's tokens wait for memory side by side
  // instead of one after another.
  void Prefetch(uint64_t token) const;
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

  uint64_t multiplier_;
  std::vector<Slot> slots_;  // none, or a power of two of them
  int shift_ = 64;           // 64 - log2(slots)
  size_t size_ = 0;
};

}  // namespace sorvane::filter
