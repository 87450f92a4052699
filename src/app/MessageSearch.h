#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/TagCommands.h"
#include "model/ListStore.h"

namespace sorvane::app {

// Where "Find Message" found its text.
struct SearchHit {
  MessageKey key;
  // The position in the message's plain text; -1 when a header field held it.
  long position = -1;
};

// Looks for `text` (compared without regard to ASCII case) in the records of
// the list, starting with `from` (the first record when none): in the
// subject, the sender's name and address, then the plain text. Records that
// `shown` rejects (the bin hides them) are passed over. Takes the store lock
// for one record at a time. None when no record after the start holds it.
std::optional<SearchHit> FindInMessages(model::ListStore& store, const std::string& text,
                                        const std::optional<MessageKey>& from,
                                        const std::function<bool(const MessageKey&)>& shown);

// The record after `key` in the list; none at the end.
std::optional<MessageKey> RecordAfter(model::ListStore& store, const MessageKey& key);

}  // namespace sorvane::app
