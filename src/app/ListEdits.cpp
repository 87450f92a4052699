/*
 * Edits the store's address lists for the list editors. Entered text is normalised first: links
 * are only trimmed, while addresses are trimmed and lower-cased. The filter's list operations then
 * make each change.
 */
#include "app/ListEdits.h"

#include "common/TextUtil.h"
#include "filter/Lists.h"

namespace sorvane::app {

// Contacts, and any value outside the enumeration, fall through to contactList.
model::AddressList& ListOf(model::ListStore& store, EditedList list) {
  switch (list) {
    case EditedList::Friends:
      return store.friendList;
    case EditedList::Blacklist:
      return store.rejectList;
    case EditedList::Whitelist:
      return store.whiteList;
    case EditedList::Urls:
      return store.urlList;
    case EditedList::Contacts:
      break;
  }
  return store.contactList;
}

void AddToList(model::ListStore& store, EditedList list, const std::string& text) {
  const std::string entry = HoldsUrls(list) ? common::Trimmed(text) : common::ToLower(common::Trimmed(text));
  // Text that is empty after trimming adds nothing.
  if (entry.empty()) return;
  switch (list) {
    case EditedList::Friends:
      filter::AddFriend(store, entry);
      break;
    case EditedList::Blacklist:
      filter::AddToReject(store, entry);
      break;
    case EditedList::Whitelist:
      filter::AddWhite(store, entry);
      break;
    case EditedList::Urls:
      filter::AddUrl(store, entry, true);
      break;
    case EditedList::Contacts:
      filter::AddContact(store, entry);
      break;
  }
}

// The text is handed on unnormalised, so it must match the stored entry.
void RemoveFromList(model::ListStore& store, EditedList list, const std::string& text) {
  switch (list) {
    case EditedList::Friends:
      filter::RemoveFriend(store, text);
      break;
    case EditedList::Blacklist:
      filter::RemoveReject(store, text);
      break;
    case EditedList::Whitelist:
      filter::RemoveWhite(store, text);
      break;
    case EditedList::Urls:
      filter::RemoveUrl(store, text);
      break;
    case EditedList::Contacts:
      filter::RemoveContact(store, text);
      break;
  }
}

bool EditListEntry(model::ListStore& store, EditedList list, const std::string& oldText, const std::string& name,
                   const std::string& text) {
  model::AddressList& entries = ListOf(store, list);
  model::AddressEntry* entry = entries.FindExact(oldText);
  if (entry == nullptr) return false;
  const std::string newText = HoldsUrls(list) ? common::Trimmed(text) : common::ToLower(common::Trimmed(text));
  if (!newText.empty() && newText != oldText) {
    RemoveFromList(store, list, oldText);
    // The size before adding tells whether AddToList made a new entry or the text was already
    // listed.
    const size_t before = entries.size();
    AddToList(store, list, newText);
    // A new entry goes to the front (a link in its normalised form, which
    // may differ from what was typed); a text listed already is found.
    entry = entries.size() > before ? &entries.front() : entries.FindExact(newText);
  }
  // When the replacement cannot be found, the name is not set, but the result is still true
  // because oldText existed.
  if (entry != nullptr) entry->name = name;
  return true;
}

}  // namespace sorvane::app
