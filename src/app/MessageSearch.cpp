/*
 * Searches the store's records for a text, and steps to the record after a given one. Both pass
 * over records that are withdrawn, have no uid or carry the provisional uid. FindInMessages
 * collects keys under one lock, then takes the lock again for each key and looks its record up
 * anew. A record destroyed between the two passes is therefore skipped rather than read.
 */
#include "app/MessageSearch.h"

#include <vector>

#include "common/TextUtil.h"
#include "parse/MessageRenderer.h"

namespace sorvane::app {
namespace {

constexpr const char* kProvisionalUid = "!-!";

bool Listed(const model::MailMessage& m) { return !m.withdrawn && !m.uid.empty() && m.uid != kProvisionalUid; }

bool Holds(const std::string& field, const std::string& upperText) {
  return common::ToUpper(field).find(upperText) != std::string::npos;
}

}  // namespace

std::optional<MessageKey> RecordAfter(model::ListStore& store, const MessageKey& key) {
  auto lock = store.Lock();
  bool passed = false;
  for (const model::MailMessage& m : store.messages()) {
    if (passed && Listed(m)) return KeyOf(m);
    // `passed` is set only after the test, so the record matching `key` is never returned itself,
    // even when listed.
    if (HasKey(m, key)) passed = true;
  }
  return std::nullopt;
}

std::optional<SearchHit> FindInMessages(model::ListStore& store, const std::string& text,
                                        const std::optional<MessageKey>& from,
                                        const std::function<bool(const MessageKey&)>& shown) {
  const std::string upper = common::ToUpper(text);
  if (upper.empty()) return std::nullopt;
  std::vector<MessageKey> keys;
  {
    auto lock = store.Lock();
    bool started = !from.has_value();
    for (const model::MailMessage& m : store.messages()) {
      // Unlike RecordAfter, the start record is included when listed. A `from` that no record
      // matches leaves `keys` empty, so the search finds nothing.
      if (!started && HasKey(m, *from)) started = true;
      if (started && Listed(m)) keys.push_back(KeyOf(m));
    }
  }
  for (const MessageKey& key : keys) {
    if (shown && !shown(key)) continue;
    auto lock = store.Lock();
    const model::MailMessage* m = FindRecord(store, key);
    if (m == nullptr || !m->hasHeaders) continue;
    if (Holds(m->subject, upper) || Holds(m->subjectDisplay, upper) || Holds(m->fromName, upper) ||
        Holds(m->fromNameDisplay, upper) || Holds(m->fromAddress, upper))
      return SearchHit{key, -1};
    const size_t position = common::ToUpper(parse::RenderMessageText(*m)).find(upper);
    if (position != std::string::npos) return SearchHit{key, static_cast<long>(position)};
  }
  return std::nullopt;
}

}  // namespace sorvane::app
