#pragma once

#include <string>

#include "model/ListStore.h"

namespace sorvane::app {

// The address lists the list editors open.
enum class EditedList { Friends, Blacklist, Whitelist, Urls, Contacts };

// The store's list behind an editor.
model::AddressList& ListOf(model::ListStore& store, EditedList list);
// Whether the list holds links rather than addresses.
inline bool HoldsUrls(EditedList list) { return list == EditedList::Urls; }

// Adds or removes an entry through the filter's list operations, so that
// the messages held are re-marked; an address is lower-cased as the lists
// keep it. Callers hold the store lock.
void AddToList(model::ListStore& store, EditedList list, const std::string& text);
void RemoveFromList(model::ListStore& store, EditedList list, const std::string& text);
// Changes an entry's name and text ("Edit Address"): a new text replaces
// the old one through the list operations. False when the list no longer
// holds `oldText`. Callers hold the store lock.
bool EditListEntry(model::ListStore& store, EditedList list, const std::string& oldText, const std::string& name,
                   const std::string& text);

}  // namespace sorvane::app
