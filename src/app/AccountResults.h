#pragma once

#include <map>
#include <mutex>
#include <string>

#include "model/StatusSink.h"

namespace sorvane::app {

// How an account's check stands, or how it ended once its worker is idle.
struct AccountResult {
  model::AccountState state = model::AccountState::Working;
  std::string status;  // the last status text; empty when none came
  std::string error;   // the status text of the last error; empty when none came
  int errors = 0;      // times the status turned to an error
};

// The accounts' results as their sessions report them. Callable from any
// thread; never takes the store lock.
class AccountResults {
 public:
  void Record(const std::string& account, const std::string& text, model::AccountState state);
  // The account's result; one without a status when none came.
  AccountResult Of(const std::string& account) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AccountResult> results_;
};

}  // namespace sorvane::app
