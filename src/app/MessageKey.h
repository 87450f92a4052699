#pragma once

#include <string>

namespace sorvane::app {

// A row of the message list: the record's account, sequence number and uid
// (two accounts' servers may give the same uid).
struct MessageKey {
  std::string account;
  int number = 0;
  std::string uid;
  bool operator==(const MessageKey&) const = default;
};

}  // namespace sorvane::app
