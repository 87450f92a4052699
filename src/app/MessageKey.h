#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::app {

// A row of the message list: the record's account, sequence number and uid
// (two accounts' servers may give the same uid).
struct MessageKey {
  std::string account;
  int number = 0;
  std::string uid;
  bool operator==(const MessageKey&) const = default;
};

inline MessageKey KeyOf(const model::MailMessage& message) {
  return MessageKey{message.account, message.number, message.uid};
}

inline bool HasKey(const model::MailMessage& message, const MessageKey& key) {
  return message.number == key.number && message.uid == key.uid && message.account == key.account;
}

}  // namespace sorvane::app
