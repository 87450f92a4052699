#include "model/ListStore.h"

namespace sorvane::model {

MailMessage* ListStore::FindMessage(const std::string& uid, const std::string& messageId) {
  for (MailMessage& message : messages_) {
    if (message.withdrawn || message.uid != uid) continue;
    if (!messageId.empty() && message.messageId != messageId) continue;
    return &message;
  }
  return nullptr;
}

MailMessage* ListStore::FindOrAddMessage(const std::string& uid, const std::string& account) {
  if (MailMessage* found = FindMessage(uid, "")) return found;
  MailMessage& message = messages_.emplace_back();
  message.uid = uid;
  message.account = account;
  message.number = recordCounter++;
  message.owner = this;
  ApplySavedStatus(message);
  return &message;
}

void ListStore::ClearMessages() {
  messages_.clear();
  serversTotal = 0;
  recordCounter = 0;
  ++chainGeneration_;
}

int ListStore::DestroyWithdrawn() {
  int destroyed = 0;
  for (auto it = messages_.begin(); it != messages_.end();) {
    if (it->withdrawn && !it->busy) {
      ForgetSavedStatus(*it);
      it = messages_.erase(it);
      ++destroyed;
    } else {
      ++it;
    }
  }
  return destroyed;
}

// The status list arrives with the filter's lists; until then a record starts
// with no saved tags and nothing is remembered.
void ListStore::ApplySavedStatus(MailMessage&) {}
void ListStore::ForgetSavedStatus(const MailMessage&) {}

}  // namespace sorvane::model
