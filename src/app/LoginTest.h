#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "model/MailAccount.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

struct LoginTestResult {
  bool ok = false;
  // What the server or the connection said: its own error text on failure.
  std::string text;
};

// Logs into the account's server for real and leaves again, keeping nothing:
// the session works on a store of its own. `progress` hears each step
// ("Connecting", "Authenticating", ...) as the session shows it. Spins the
// calling thread's event loop (which must exist) until the session ends or
// `deadline` passes.
LoginTestResult TestLogin(const model::MailAccount& account, const platform::TransportOptions& options,
                          std::chrono::milliseconds deadline,
                          const std::function<void(const std::string&)>& progress = {});

}  // namespace sorvane::app
