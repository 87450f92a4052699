/*
 * Keeps the message chain, the address lists and the status list, with side indexes that each
 * change keeps in step. byUid_ finds records by uid in the order they were appended. byChecksum_
 * and checksumFiled_ find records by the checksum they were filed under. A new record takes its
 * flags from the status list and writes them back; destroying a record drops its status, uid and
 * checksum entries. LookupSender and MatchEntry decide senders across the white, friend and reject
 * lists, with "~address" entries as exceptions to wildcards.
 */
#include "model/ListStore.h"

#include <algorithm>

#include "common/TextUtil.h"
#include "model/ListDate.h"
#include "model/StatusFlags.h"

namespace sorvane::model {

// Status dates come from the now member, which starts as the local clock.
ListStore::ListStore() : now(NowLocal) {}

// Message chain ---------------------------------------------------------------

template <typename Wanted>
MailMessage* ListStore::FirstWithUid(const std::string& uid, Wanted wanted) {
  // Among live records with this uid that pass wanted, the one appended earliest wins, whatever
  // order the multimap yields.
  const Indexed* first = nullptr;
  auto [begin, end] = byUid_.equal_range(uid);
  for (auto it = begin; it != end; ++it) {
    const Indexed& entry = it->second;
    if (entry.message->withdrawn || !wanted(*entry.message)) continue;
    if (first == nullptr || entry.order < first->order) first = &entry;
  }
  return first == nullptr ? nullptr : first->message;
}

ListStore::UidIndex::iterator ListStore::IndexEntry(const MailMessage& message) {
  auto [begin, end] = byUid_.equal_range(message.uid);
  for (auto it = begin; it != end; ++it)
    if (it->second.message == &message) return it;
  return byUid_.end();
}

MailMessage* ListStore::FindMessage(const std::string& uid, const std::string& messageId) {
  // An empty messageId matches any record with the uid.
  return FirstWithUid(uid, [&](const MailMessage& m) { return messageId.empty() || m.messageId == messageId; });
}

MailMessage* ListStore::FindAccountMessage(const std::string& uid, const std::string& account) {
  return FirstWithUid(uid, [&](const MailMessage& m) { return m.account == account; });
}

MailMessage* ListStore::FindOrAddMessage(const std::string& uid, const std::string& account) {
  if (MailMessage* found = FindAccountMessage(uid, account)) return found;
  MailMessage& message = messages_.emplace_back();
  message.uid = uid;
  message.account = account;
  message.number = recordCounter++;
  byUid_.emplace(uid, Indexed{appended_++, &message});
  // Flags stored for the uid before the record existed are applied first. UpdateStatus then writes
  // the record's flags back and stamps today's date.
  ApplyStatusFlags(message, FindStatus(uid));
  UpdateStatus(message);
  return &message;
}

void ListStore::RenameMessage(MailMessage& message, const std::string& uid) {
  // An indexed record keeps its append order, so renaming does not move it among records of the
  // new uid. A record not yet indexed gets a fresh order.
  uint64_t order = appended_++;
  if (auto entry = IndexEntry(message); entry != byUid_.end()) {
    order = entry->second.order;
    byUid_.erase(entry);
  }
  message.uid = uid;
  byUid_.emplace(uid, Indexed{order, &message});
}

void ListStore::ClearMessages() {
  messages_.clear();
  byUid_.clear();
  byChecksum_.clear();
  checksumFiled_.clear();
  recordCounter = 0;
  // Bumps the generation and removal counters along with emptying every container.
  ++chainGeneration_;
  ++removals_;
}

int ListStore::DestroyWithdrawn() {
  int destroyed = 0;
  for (auto it = messages_.begin(); it != messages_.end();) {
    // Busy records stay in the chain, still withdrawn, until a later call finds them free.
    if (it->withdrawn && !it->busy) {
      RemoveStatus(*it);
      if (auto entry = IndexEntry(*it); entry != byUid_.end()) byUid_.erase(entry);
      ForgetChecksum(*it);
      it = messages_.erase(it);
      ++destroyed;
    } else {
      ++it;
    }
  }
  if (destroyed > 0) ++removals_;
  return destroyed;
}

void ListStore::ForgetChecksum(const MailMessage& message) {
  // The record's current checksum may differ from the one it was filed under, so checksumFiled_
  // supplies the key to erase.
  auto filed = checksumFiled_.find(&message);
  if (filed == checksumFiled_.end()) return;
  auto [begin, end] = byChecksum_.equal_range(filed->second);
  for (auto it = begin; it != end; ++it) {
    if (it->second == &message) {
      byChecksum_.erase(it);
      break;
    }
  }
  checksumFiled_.erase(filed);
}

void ListStore::NoteChecksum(MailMessage& message) {
  // Only the chain's own records: a copy of one is no business of the index.
  if (IndexEntry(message) == byUid_.end()) return;
  auto filed = checksumFiled_.find(&message);
  // A record already filed under its current checksum is left alone. Otherwise its old filing is
  // dropped and it is filed anew.
  if (filed != checksumFiled_.end() && filed->second == message.checksum) return;
  ForgetChecksum(message);
  byChecksum_.emplace(message.checksum, &message);
  checksumFiled_.emplace(&message, message.checksum);
}

std::vector<MailMessage*> ListStore::MessagesWithChecksum(int32_t checksum) {
  std::vector<MailMessage*> found;
  auto [begin, end] = byChecksum_.equal_range(checksum);
  for (auto it = begin; it != end; ++it)
    if (it->second->checksum == checksum) found.push_back(it->second);
  return found;
}

// Address lists -----------------------------------------------------------------

int ListStore::LookupSender(const std::string& rawAddress) {
  const std::string address = common::ToLower(rawAddress);
  if (address.empty()) return 0;
  struct Searched {
    AddressList& list;
    int result;
  };
  // The lists are searched white, friend, reject. The first list with a deciding entry returns its
  // result (3, 1 or 2), and 0 means no list decided.
  const Searched order[] = {{whiteList, 3}, {friendList, 1}, {rejectList, 2}};
  // An exception text "~..." is matched only exactly; wildcards never decide it.
  const bool isException = address.front() == '~';
  for (const Searched& searched : order) {
    AddressList::Candidates candidates = searched.list.Find(address);
    AddressEntry* decided = candidates.exact;
    if (!isException && !candidates.wildcards.empty()) {
      // Every wildcard that covers the address is confirmed only when no list
      // holds the exception; each one looked at before the deciding entry
      // asks for the exception again, and that counts as its match.
      AddressEntry* exception = nullptr;
      for (AddressList* list : {&whiteList, &friendList, &rejectList})
        if ((exception = list->FindExact("~" + address)) != nullptr) break;
      for (AddressEntry* wildcard : candidates.wildcards) {
        if (decided != nullptr && !AddressList::Before(*wildcard, *decided)) continue;
        if (exception != nullptr) {
          ++exception->count;
        } else if (decided == nullptr || AddressList::Before(*wildcard, *decided)) {
          decided = wildcard;
        }
      }
    }
    if (decided != nullptr) {
      // The deciding entry's count records the match.
      ++decided->count;
      return searched.result;
    }
  }
  return 0;
}

bool ListStore::MatchEntry(const std::string& entryText, const std::string& address) {
  if (entryText.empty() || address.empty()) return false;
  if (entryText == address) return true;
  // Wildcards cover only by the suffix after "*", and never cover an exception address.
  if (address.front() == '~' || entryText.front() != '*') return false;
  const size_t suffix = entryText.size() - 1;
  if (address.size() < suffix || address.compare(address.size() - suffix, suffix, entryText, 1) != 0) return false;
  // The wildcard holds only when no list decides the exception "~address". That look-up also bumps
  // the count of any entry it finds.
  return LookupSender("~" + address) == 0;
}

void ListStore::AddEntry(AddressList& list, const std::string& text) {
  if (text.empty()) return;
  // While loading, duplicates are kept as they appear in the file.
  if (!isLoading && list.FindExact(text) != nullptr) return;
  AddressEntry entry;
  // The display name is the part before "@", or the domain for "*@domain", so "*@x.com" is named
  // "x.com". Text without "@" is its own name.
  size_t at = text.find('@');
  if (at == std::string::npos) {
    entry.name = text;
  } else {
    entry.name = text.substr(0, at);
    if (entry.name == "*") entry.name = text.substr(at + 1);
  }
  entry.text = common::ToLower(text);
  list.PushFront(std::move(entry));
}

void ListStore::RemoveEntry(AddressList& list, const std::string& rawText) {
  const std::string text = common::ToLower(rawText);
  if (text.empty()) return;
  const size_t at = text.find('@');
  // A plain address is also covered by its domain pattern "*@domain". Exceptions and texts without
  // "@" get "-" as the pattern key.
  const std::string domainPattern = (at != std::string::npos && text.front() != '~') ? "*" + text.substr(at) : "-";
  const bool wildcard = text.front() == '*';
  while (true) {
    // The first entry in list order that the text covers or that is the
    // domain pattern decides.
    AddressEntry* decided = list.FindExact(text);
    AddressEntry* pattern = list.FindExact(domainPattern);
    if (pattern != nullptr && (decided == nullptr || AddressList::Before(*pattern, *decided))) decided = pattern;
    if (wildcard) {
      // For a wildcard text, an entry it covers that stands ahead of the deciding one is taken
      // instead, one per pass.
      for (AddressEntry& entry : list) {
        if (decided != nullptr && !AddressList::Before(entry, *decided)) break;
        if (entry.text != text && MatchEntry(text, entry.text)) {
          decided = &entry;
          break;
        }
      }
    }
    if (decided == nullptr) return;
    if (decided == pattern && decided->text != text) {
      AddEntry(list, "~" + text);
      return;
    }
    // Each pass removes one entry and looks again, until nothing covers the text.
    list.Erase(decided);
  }
}

AddressEntry* ListStore::FindAddress(AddressList& list, const std::string& address) {
  return list.FindExact(common::ToLower(address));
}

void ListStore::ClearAddressLists() {
  urlList.Clear();
  rejectList.Clear();
  friendList.Clear();
  contactList.Clear();
  whiteList.Clear();
}

// Status list ---------------------------------------------------------------------

std::string ListStore::FindStatus(const std::string& key) {
  const StatusEntry* entry = statusList.Find(key);
  return entry == nullptr ? std::string() : entry->flags;
}

void ListStore::UpdateStatus(const MailMessage& message) {
  std::string today = FormatShortDate(now());
  // The first entry for the uid is updated in place with fresh flags and today's date; otherwise a
  // new entry goes to the front.
  if (StatusEntry* entry = statusList.Find(message.uid)) {
    entry->flags = StatusFlags(message);
    entry->date = today;
    return;
  }
  statusList.PushFront({StatusFlags(message), message.uid, today});
}

void ListStore::RemoveStatus(const MailMessage& message) { statusList.EraseFirst(message.uid); }

void ListStore::AddStatusLine(const std::string& rawLine) {
  // "date flags uid": the uid is the rest of the line and may hold blanks.
  const std::string line = common::Trimmed(rawLine);
  // Example: "05/03/04 X a b" gives date "05/03/04", flags "X" and key "a b". A line holding only
  // a date gives empty flags and an empty key.
  size_t dateEnd = std::min(line.find(' '), line.size());
  std::string rest = common::Trimmed(std::string_view(line).substr(dateEnd));
  size_t flagsEnd = std::min(rest.find(' '), rest.size());
  StatusEntry entry;
  entry.date = line.substr(0, dateEnd);
  entry.flags = rest.substr(0, flagsEnd);
  entry.key = flagsEnd < rest.size() ? rest.substr(flagsEnd + 1) : std::string();
  statusList.PushFront(std::move(entry));
}

void ListStore::ClearStatus() { statusList.Clear(); }
void ListStore::ClearChecksums() { checksumList.Clear(); }
void ListStore::ClearAccounts() { accounts.clear(); }

}  // namespace sorvane::model
