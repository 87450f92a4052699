#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "model/MailAccount.h"

namespace sorvane::mail {

// The fields of an account worker that its POP3 session reads and writes.
// The counters are atomics: the window's thread reads them while the
// worker's thread runs the session.
struct WorkerState {
  std::atomic<int> serverCount{0};   // messages on the server at the last STAT
  std::atomic<int> currentIndex{0};  // message index of the running scan; > 0 while scanning
  std::atomic<int> idle{0};          // 1 when no session runs
  std::optional<model::MailAccount> account;
  std::string userName;
};

}  // namespace sorvane::mail
