/*
 * Keeps each account's latest status under one mutex. A Failed report raises the error count only
 * when the text or state changed, so repeats count once. Of returns a copy, or a default result.
 */
#include "app/AccountResults.h"

namespace sorvane::app {

void AccountResults::Record(const std::string& account, const std::string& text, model::AccountState state) {
  std::lock_guard lock(mutex_);
  AccountResult& result = results_[account];
  const bool changed = result.status != text || result.state != state;
  if (state == model::AccountState::Failed) {
    if (changed) ++result.errors;
    result.error = text;
  }
  result.state = state;
  result.status = text;
}

AccountResult AccountResults::Of(const std::string& account) const {
  std::lock_guard lock(mutex_);
  const auto found = results_.find(account);
  return found == results_.end() ? AccountResult{} : found->second;
}

}  // namespace sorvane::app
