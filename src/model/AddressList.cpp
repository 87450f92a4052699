/*
 * Keeps an ordered list of address entries with hash indexes that must stay in step with it.
 * PushFront files each entry under its exact text and, for "*suffix" texts, under the suffix, and
 * counts how many wildcards use each suffix length. Unindex takes those filings out before any
 * erase. Ranks grow with every push, so Before gives list order without walking the list.
 */
#include "model/AddressList.h"

#include <algorithm>

namespace sorvane::model {

AddressEntry& AddressList::PushFront(AddressEntry entry) {
  // The rank only grows, so an entry pushed later always sorts before earlier ones in Before.
  entry.rank = nextRank_++;
  entries_.push_front(std::move(entry));
  iterator position = entries_.begin();
  const std::string& text = position->text;
  exact_[text].push_back(position);
  if (!text.empty() && text.front() == '*') {
    wildcards_[text.substr(1)].push_back(position);
    ++suffixLengths_[text.size() - 1];
  }
  return *position;
}

void AddressList::Unindex(iterator position) {
  auto drop = [&](Index& index, const std::string& key) {
    auto found = index.find(key);
    if (found == index.end()) return;
    auto& list = found->second;
    list.erase(std::find(list.begin(), list.end(), position));
    if (list.empty()) index.erase(found);
  };
  const std::string& text = position->text;
  drop(exact_, text);
  if (!text.empty() && text.front() == '*') {
    drop(wildcards_, text.substr(1));
    auto length = suffixLengths_.find(text.size() - 1);
    if (--length->second == 0) suffixLengths_.erase(length);
  }
}

AddressList::iterator AddressList::Erase(const_iterator position) {
  // An empty-range erase removes nothing and returns the same position as a mutable iterator.
  iterator mutablePosition = entries_.erase(position, position);  // const_iterator -> iterator
  Unindex(mutablePosition);
  return entries_.erase(mutablePosition);
}

void AddressList::Erase(const AddressEntry* entry) {
  auto found = exact_.find(entry->text);
  if (found == exact_.end()) return;
  // Several entries can share one text, so the one to drop is matched by its address.
  for (iterator position : found->second) {
    if (&*position == entry) {
      Erase(position);
      return;
    }
  }
}

void AddressList::Clear() {
  entries_.clear();
  exact_.clear();
  wildcards_.clear();
  suffixLengths_.clear();
}

AddressEntry* AddressList::Newest(const std::vector<iterator>& entries) {
  return entries.empty() ? nullptr : &*entries.back();
}

AddressEntry* AddressList::FindExact(std::string_view text) {
  auto found = exact_.find(text);
  return found == exact_.end() ? nullptr : Newest(found->second);
}

AddressList::Candidates AddressList::Find(std::string_view address) {
  Candidates candidates;
  if (address.empty()) return candidates;
  candidates.exact = FindExact(address);
  for (const auto& [length, count] : suffixLengths_) {
    if (length > address.size()) break;
    auto found = wildcards_.find(address.substr(address.size() - length));
    if (found == wildcards_.end()) continue;
    for (iterator entry : found->second) candidates.wildcards.push_back(&*entry);
  }
  return candidates;
}

}  // namespace sorvane::model
