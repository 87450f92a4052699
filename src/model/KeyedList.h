#pragma once

#include <algorithm>
#include <list>
#include <unordered_map>
#include <vector>

namespace sorvane::model {

// A list in list order (newest first) with a hash index on one key, so the
// first entry with a key is found without walking the list. Key(entry)
// gives an entry's key.
template <typename Entry, typename KeyType, auto Key>
class KeyedList {
 public:
  using Entries = std::list<Entry>;
  using iterator = typename Entries::iterator;
  using const_iterator = typename Entries::const_iterator;

  Entry& PushFront(Entry entry) {
    entries_.push_front(std::move(entry));
    index_[Key(entries_.front())].push_back(entries_.begin());
    return entries_.front();
  }

  // The first entry in list order with this key, or null.
  Entry* Find(const KeyType& key) {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &*found->second.back();
  }

  // Unlinks the first entry with this key; false when there is none.
  bool EraseFirst(const KeyType& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    entries_.erase(found->second.back());
    found->second.pop_back();
    if (found->second.empty()) index_.erase(found);
    return true;
  }

  void Clear() {
    entries_.clear();
    index_.clear();
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  Entries entries_;
  // Entries with one key, oldest first: back() is the first in list order.
  std::unordered_map<KeyType, std::vector<iterator>> index_;
};

}  // namespace sorvane::model
