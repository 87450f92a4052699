#include "filter/TokenCountTable.h"

#include <bit>
#include <random>

namespace sorvane::filter {

namespace {

// A table's first slots. It doubles before more than half of them would be
// used, so that probe runs stay short and an empty slot always ends one.
constexpr size_t kFirstSlots = 16;

uint64_t RandomMultiplier() {
  std::random_device random;
  return (static_cast<uint64_t>(random()) << 32) ^ random();
}

}  // namespace

TokenCountTable::TokenCountTable() : TokenCountTable(RandomMultiplier()) {}

// The high bits of the product pick the slot.
size_t TokenCountTable::Home(uint64_t token) const { return static_cast<size_t>((token * multiplier_) >> shift_); }

size_t TokenCountTable::Probe(uint64_t token) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = Home(token);
  while (slots_[slot].used() && slots_[slot].token != token) slot = (slot + 1) & mask;
  return slot;
}

void TokenCountTable::Prefetch(uint64_t token) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[Home(token)]);
}

TokenCount TokenCountTable::Find(uint64_t token) const {
  if (slots_.empty()) return {};
  return slots_[Probe(token)].count;
}

void TokenCountTable::Set(uint64_t token, TokenCount count) {
  if (count == TokenCount{}) {
    if (slots_.empty()) return;
    const size_t slot = Probe(token);
    if (slots_[slot].used()) Remove(slot);
    return;
  }
  // Room for one more token first, as if it were new: an empty table gets
  // its first slots here.
  if (2 * (size_ + 1) > slots_.size()) Grow();
  const size_t slot = Probe(token);
  if (!slots_[slot].used()) ++size_;
  slots_[slot] = {token, count};
}

// Backward-shift deletion: the slots after the hole that would be found
// through it move up, so that no probe run is broken by the hole.
void TokenCountTable::Remove(size_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t next = (hole + 1) & mask; slots_[next].used(); next = (next + 1) & mask) {
    const size_t home = Home(slots_[next].token);
    // It moves into the hole unless its home lies between the hole and it.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --size_;
}

void TokenCountTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot{});
  shift_ = 64 - std::countr_zero(slots_.size());
  for (const Slot& moved : old)
    if (moved.used()) slots_[Probe(moved.token)] = moved;
}

void TokenCountTable::Clear() {
  slots_ = {};
  shift_ = 64;
  size_ = 0;
}

}  // namespace sorvane::filter
