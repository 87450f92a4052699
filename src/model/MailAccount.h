#pragma once

#include <string>

namespace sorvane::model {

// One POP3 account of the configuration.
struct MailAccount {
  std::string address;  // the account's own e-mail address
  std::string name;     // display name: the key of its status line and of its records
  std::string user;
  std::string server;    // "host", "host:port", "pop3s://host[:port]" or "pop3+starttls://host[:port]"
  std::string password;  // clear text in memory
  bool disabled = false;
};

}  // namespace sorvane::model
