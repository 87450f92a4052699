#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/AddressEntry.h"

namespace sorvane::model {

// One list of AddressEntry in list order, newest first, indexed so that a
// look-up never walks it: exact texts by hash, wildcards ("*suffix") by their
// suffix and the set of suffix lengths in use.
class AddressList {
 public:
  using Entries = std::list<AddressEntry>;
  using iterator = Entries::iterator;
  using const_iterator = Entries::const_iterator;

  // What a look-up found for one address in this list.
  struct Candidates {
    AddressEntry* exact = nullptr;               // the first (newest) entry equal to the address
    std::vector<AddressEntry*> wildcards;        // every wildcard that covers it, any order
  };

  AddressList() = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  // Puts an entry at the front (text as given; the caller lower-cases).
  AddressEntry& PushFront(AddressEntry entry);
  // Unlinks one entry; returns the entry after it.
  iterator Erase(const_iterator position);
  // Unlinks a listed entry found by a look-up.
  void Erase(const AddressEntry* entry);
  void Clear();

  // The first entry (list order) whose text equals `text`.
  AddressEntry* FindExact(std::string_view text);
  // The first entry of the list that MatchEntry would pick for a plain
  // address, ignoring exceptions: exact entries and covering wildcards.
  Candidates Find(std::string_view address);
  // Whether `a` comes before `b` in list order.
  static bool Before(const AddressEntry& a, const AddressEntry& b) { return a.rank > b.rank; }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  AddressEntry& front() { return entries_.front(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Entries with one text, oldest first (so back() is the first in list order).
  using Index = std::unordered_map<std::string, std::vector<iterator>, Hash, std::equal_to<>>;

  void Unindex(iterator position);
  static AddressEntry* Newest(const std::vector<iterator>& entries);

  Entries entries_;
  Index exact_;
  Index wildcards_;                     // keyed by the text after the "*"
  std::map<size_t, int> suffixLengths_;  // wildcard suffix length -> entries with it
  uint64_t nextRank_ = 1;
};

}  // namespace sorvane::model
