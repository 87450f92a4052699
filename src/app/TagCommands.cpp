/*
 * Applies the list's message commands to one record, which is found by key under the store lock.
 * OnRecord takes the lock, skips withdrawn records, and hands both the record and the lock to the
 * command. The filtering toggles pass that lock on to the classifier. Most commands return whether
 * a live record was found.
 */
#include "app/TagCommands.h"

#include "filter/Lists.h"
#include "filter/MessageCategory.h"
#include "parse/MessageRenderer.h"

namespace sorvane::app {

// Returns the first record that matches the key and is not withdrawn; the caller must hold the
// store lock.
model::MailMessage* FindRecord(model::ListStore& store, const MessageKey& key) {
  for (model::MailMessage& message : store.messages())
    if (HasKey(message, key) && !message.withdrawn)
      return &message;
  return nullptr;
}

template <typename Command>
bool TagCommands::OnRecord(const MessageKey& key, Command command) {
  auto lock = store_.Lock();
  model::MailMessage* message = FindRecord(store_, key);
  if (message == nullptr) return false;
  // The lock stays held until the command returns, so every change to the record is made under it.
  command(*message, lock);
  return true;
}

std::optional<RecordState> TagCommands::State(const MessageKey& key) {
  std::optional<RecordState> state;
  // The fields are copied out while the lock is held, so the result stays usable after it is
  // released.
  OnRecord(key, [&](model::MailMessage& m, auto&) {
    state = RecordState{m.hasHeaders != 0, m.junkTag != 0, m.friendTag != 0, m.deleteTag != 0,
                        m.category,        m.mark,         m.fromAddress,    m.subject};
  });
  return state;
}

std::optional<RenderedMessage> TagCommands::Render(const MessageKey& key) {
  std::optional<RenderedMessage> rendered;
  OnRecord(key, [&](model::MailMessage& m, auto&) {
    rendered = RenderedMessage{parse::RenderMessageHtml(m), parse::RenderMessageText(m)};
  });
  return rendered;
}

bool TagCommands::ToggleJunk(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto& lock) { classifier_.ToggleJunk(&m, lock); });
}

bool TagCommands::ToggleDelete(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto&) {
    m.deleteTag = m.deleteTag ? 0 : 1;
    if (m.deleteTag) {
      // Tagging for deletion marks the record as classified, while untagging sets its restored
      // flag instead.
      m.classified = 1;
    } else {
      m.restoredFlag = 1;
    }
  });
}

bool TagCommands::ToggleAccept(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto& lock) { classifier_.ToggleAccept(&m, lock); });
}

bool TagCommands::ToggleFriend(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto& lock) {
    classifier_.ToggleFriend(&m, lock);
    // After the friend toggle, a record left in the restored category loses that category.
    if (m.category == filter::category::kRestored) m.category.clear();
  });
}

bool TagCommands::Blacklist(const MessageKey& key, bool wholeDomain, std::string* pattern) {
  return OnRecord(key, [&](model::MailMessage& m, auto&) {
    // The pattern is taken before blacklisting, from either the sender address or its domain
    // pattern.
    if (pattern != nullptr) *pattern = wholeDomain ? filter::DomainPattern(m.fromAddress) : m.fromAddress;
    classifier_.BlacklistSender(&m, wholeDomain);
  });
}

bool TagCommands::AddToFriends(const MessageKey& key, bool wholeDomain, std::string* pattern) {
  return OnRecord(key, [&](model::MailMessage& m, auto&) {
    const std::string entry = wholeDomain ? filter::DomainPattern(m.fromAddress) : m.fromAddress;
    if (pattern != nullptr) *pattern = entry;
    filter::AddFriend(store_, entry);
  });
}

bool TagCommands::ToggleRead(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto&) { m.mark = m.mark == "Y" ? "" : "Y"; });
}

bool TagCommands::MarkOpened(const MessageKey& key) {
  bool changed = false;
  OnRecord(key, [&](model::MailMessage& m, auto&) {
    // A record already marked "Y", "F" or "R" keeps its mark; any other becomes "Y", and the
    // result says whether the mark changed, not whether the record was found.
    if (m.mark == "Y" || m.mark == "F" || m.mark == "R") return;
    m.mark = "Y";
    changed = true;
  });
  return changed;
}

bool TagCommands::MarkReplied(const MessageKey& key) {
  return OnRecord(key, [&](model::MailMessage& m, auto&) { m.mark = "R"; });
}

}  // namespace sorvane::app
