/*
 * Keeps the store's sender lists (reject, friend, white, contact), its list of links and its list
 * of message checksums. Each change that adds or removes a reject, friend or link entry also
 * updates the messages already in the store and signals through the store's status that a list
 * changed. Adding a checksum instead clears the classified flag of the messages that carry it.
 * While the store is loading, entries are only added: no duplicate checks, moves between lists or
 * message updates take place.
 */
#include "filter/Lists.h"

#include <string_view>

#include "common/TextUtil.h"
#include "filter/Classifier.h"
#include "filter/MessageCategory.h"
#include "model/ListDate.h"
#include "parse/UrlNormalizer.h"

namespace sorvane::filter {

using model::ListStore;
using model::MailMessage;

namespace {

// Links of these sites turn up in ordinary mail; they are never listed.
constexpr const char* kIgnoredDomains[] = {
    "microsoft.com", "google.com", "yahoo.com", "msn.com", "apple.com", "adobe.com", "w3.org", "aol.com", "evite.com",
};
// A checksum whose date lies more than this many days before now is not added.
constexpr double kChecksumMemoryDays = 60.0;

void ListChanged(ListStore& store) {
  if (store.status != nullptr) store.status->SetListChanged();
}

bool IsOwnAccount(const ListStore& store, const std::string& address) {
  for (const model::MailAccount& account : store.accounts)
    if (account.address == address) return true;
  return false;
}

// Reads one "D:<days>" field from the front of a URL file line.
bool TakeDate(std::string& text, model::DateTime& date) {
  if (text.size() <= 17 || text.compare(0, 2, "D:") != 0) return false;
  date.days = std::strtod(text.substr(2, 15).c_str(), nullptr);
  date.status = model::DateTime::Status::Valid;
  text = common::Trimmed(std::string_view(text).substr(17));
  return true;
}

std::string UrlHost(const std::string& url) {
  std::string_view rest = url;
  if (rest.substr(0, 7) == "http://") rest.remove_prefix(7);
  return std::string(rest.substr(0, rest.find('/')));
}

bool HasUrlKey(MailMessage& message, const std::string& key) {
  for (const std::string& candidate : NormalisedUrls(message))
    if (candidate == key) return true;
  return false;
}

}  // namespace

// The normalised links are cached in urlKeys and built again only when their count differs from
// the count of the message's links.
const std::vector<std::string>& NormalisedUrls(MailMessage& message) {
  if (message.urlKeys.size() != message.urls.size()) {
    message.urlKeys.clear();
    for (const model::AddressEntry& url : message.urls) message.urlKeys.push_back(parse::NormalizeUrl(url.text));
  }
  return message.urlKeys;
}

// Senders ---------------------------------------------------------------------------

void AddToReject(ListStore& store, const std::string& rawAddress) {
  const std::string address = common::ToLower(rawAddress);
  // Only full addresses are taken: an empty text, one starting with '@' or one without '@' is
  // ignored. The user's own account addresses are never rejected.
  if (address.empty() || address.front() == '@' || address.find('@') == std::string::npos) return;
  if (IsOwnAccount(store, address)) return;
  if (!store.isLoading) {
    if (store.LookupSender(address) == 2) return;
    store.RemoveEntry(store.whiteList, address);
    store.RemoveEntry(store.friendList, address);
    if (model::AddressEntry* exception = store.rejectList.FindExact("~" + address)) store.rejectList.Erase(exception);
  }
  store.AddEntry(store.rejectList, address);
  if (store.isLoading) return;
  // Every message from a matching sender is marked junk as blacklisted, unless it is tagged a
  // friend's or kept.
  for (MailMessage& message : store.messages()) {
    if (message.friendTag || message.keepFlag) continue;
    if (store.MatchEntry(address, message.fromAddress)) MarkJunk(store, message, category::kBlacklisted);
  }
  ListChanged(store);
}

void AddFriend(ListStore& store, const std::string& rawAddress) {
  const std::string address = common::ToLower(rawAddress);
  if (!store.isLoading) {
    if (store.LookupSender(address) == 1) return;
    store.RemoveEntry(store.whiteList, address);
    store.RemoveEntry(store.rejectList, address);
    // Along with the white and reject entries, a "~" exception for the address in the friend list
    // is dropped.
    store.RemoveEntry(store.friendList, "~" + address);
  }
  store.AddEntry(store.friendList, address);
  if (store.isLoading) return;
  for (MailMessage& message : store.messages()) {
    if (!store.MatchEntry(address, message.fromAddress)) continue;
    message.category = category::kFriend;
    message.friendTag = 1;
    // A friend's message leaves the junk bin, and its delete tag is cleared only when it was junk.
    if (message.junkTag || message.junkBin) {
      message.junkTag = 0;
      message.junkBin = 0;
      message.deleteTag = 0;
    }
    store.UpdateStatus(message);
  }
  ListChanged(store);
}

void RemoveFriend(ListStore& store, const std::string& rawAddress) {
  const std::string address = common::ToLower(rawAddress);
  store.RemoveEntry(store.friendList, address);
  for (MailMessage& message : store.messages()) {
    if (!store.MatchEntry(address, message.fromAddress)) continue;
    message.friendTag = 0;
    message.category.clear();
    store.UpdateStatus(message);
  }
  ListChanged(store);
}

void RemoveReject(ListStore& store, const std::string& rawAddress) {
  const std::string address = common::ToLower(rawAddress);
  store.RemoveEntry(store.rejectList, address);
  for (MailMessage& message : store.messages()) {
    if (!(message.junkTag || message.junkBin) || !store.MatchEntry(address, message.fromAddress)) continue;
    message.category.clear();
    message.junkTag = 0;
    message.junkBin = 0;
    message.deleteTag = 0;
    store.UpdateStatus(message);
  }
  ListChanged(store);
}

std::string DomainPattern(const std::string& address) {
  const size_t at = address.find('@');
  return at == std::string::npos ? address : "*" + address.substr(at);
}

void AddWhite(ListStore& store, const std::string& address) { store.AddEntry(store.whiteList, address); }
void RemoveWhite(ListStore& store, const std::string& address) { store.RemoveEntry(store.whiteList, address); }
void AddContact(ListStore& store, const std::string& address) { store.AddEntry(store.contactList, address); }
void RemoveContact(ListStore& store, const std::string& address) { store.RemoveEntry(store.contactList, address); }

// Links ----------------------------------------------------------------------------------

void AddUrl(ListStore& store, const std::string& text, bool checkDuplicate) {
  std::string rest = common::Trimmed(text);
  model::DateTime added;
  model::DateTime last;
  // The last-seen date is read only after an added date. Either one that is missing becomes now.
  if (TakeDate(rest, added)) TakeDate(rest, last);
  const std::string url = parse::NormalizeUrl(rest);
  if (url.empty() || url == "http:/" || url == "http://" || url == "http:///") return;
  // A link is skipped when any of the ignored domains appears anywhere in it.
  for (const char* domain : kIgnoredDomains)
    if (url.find(domain) != std::string::npos) return;
  // IsListedUrl counts a hit on an entry it finds, so a duplicate check also raises that entry's
  // count and last-seen date.
  if (checkDuplicate && IsListedUrl(store, url)) return;

  model::AddressEntry entry;
  entry.text = url;
  entry.name = UrlHost(url);
  const model::DateTime now = store.now();
  entry.added = added.IsNull() ? now : added;
  entry.last = last.IsNull() ? now : last;
  store.urlList.PushFront(std::move(entry));
  if (store.isLoading) return;

  for (MailMessage& message : store.messages()) {
    // Only messages already classified are marked junk by the new link, and only if they are not a
    // friend's, not kept and not junk already.
    if (!message.classified || message.friendTag || message.keepFlag || message.junkTag) continue;
    if (HasUrlKey(message, url)) MarkJunk(store, message, category::kUrl);
  }
  ListChanged(store);
}

bool IsListedUrl(ListStore& store, const std::string& url) {
  const std::string key = parse::NormalizeUrl(url);
  if (key == "http://") return false;
  model::AddressEntry* entry = store.urlList.FindExact(key);
  if (entry == nullptr) return false;
  ++entry->count;
  entry->last = store.now();
  return true;
}

void RemoveUrl(ListStore& store, const std::string& url) {
  const std::string key = parse::NormalizeUrl(url);
  if (store.urlList.FindExact(key) == nullptr) return;
  while (model::AddressEntry* entry = store.urlList.FindExact(key)) store.urlList.Erase(entry);
  for (MailMessage& message : store.messages()) {
    // Junk messages carrying the link lose their junk and delete tags and their classification, so
    // they are judged again. Their checksum is also taken out of the checksum list.
    if (!message.classified || !message.junkTag || !HasUrlKey(message, key)) continue;
    message.junkTag = 0;
    message.junkBin = 0;
    message.deleteTag = 0;
    message.classified = 0;
    message.category.clear();
    RemoveChecksum(store, message.checksum);
  }
  ListChanged(store);
}

// Checksums ---------------------------------------------------------------------------------

void AddChecksum(ListStore& store, int32_t checksum, const std::string& from, const std::string& subject,
                 const std::string& dateText) {
  const model::DateTime now = store.now();
  model::DateTime date = now;
  // A date that is absent or cannot be parsed counts as now.
  if (!dateText.empty()) {
    date = model::ParseShortDate(dateText);
    if (date.status != model::DateTime::Status::Valid) date = now;
  }
  if (date.days < now.days - kChecksumMemoryDays) return;
  // Checksums 0 and -1 are never stored.
  if (checksum == 0 || checksum == -1) return;
  // A duplicate is checked for only outside loading, so a loaded list keeps all of its rows.
  if (!store.isLoading && store.checksumList.Find(checksum) != nullptr) return;
  std::string sender = common::Trimmed(from);
  // The sender kept is the first word of the trimmed From text.
  sender = sender.substr(0, sender.find(' '));
  store.checksumList.PushFront({checksum, sender, subject, date});
  if (store.isLoading) return;
  // Messages carrying the new checksum are marked unclassified, so they are judged again.
  for (MailMessage* message : store.MessagesWithChecksum(checksum)) message->classified = 0;
}

model::ChecksumEntry* IsListedChecksum(ListStore& store, int32_t checksum) {
  // Checksums 0 and -1 are never listed, so they are not looked up. A found entry's last-seen date
  // is set to now.
  if (checksum == 0 || checksum == -1) return nullptr;
  model::ChecksumEntry* entry = store.checksumList.Find(checksum);
  if (entry != nullptr) entry->last = store.now();
  return entry;
}

void RemoveChecksum(ListStore& store, int32_t checksum) {
  if (checksum == 0 || checksum == -1) return;
  if (store.checksumList.EraseFirst(checksum)) return;
  for (MailMessage& message : store.messages())
    if (message.classified && message.checksum == checksum) message.classified = 0;
}

}  // namespace sorvane::filter
