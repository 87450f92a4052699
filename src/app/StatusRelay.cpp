/*
 * Each sink call first records what the engine reads back, then forwards the visible part to the
 * interface; DeletingMessage shows progress only after a deletion run was started.
 */
#include "app/StatusRelay.h"

namespace sorvane::app {

void StatusRelay::ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) {
  results.Record(account, text, state);
  ui_.ShowAccountStatus(account, text, state);
}

void StatusRelay::SetListChanged() {
  changed = true;
  ui_.SetListChanged();
}

void StatusRelay::DeletingMessage() {
  const int percent = totals.Deleting();
  if (percent >= 0) ui_.SetProgress(percent);
}

void StatusRelay::MessageDeleted() {
  totals.Deleted();
  ++deletions;
}

}  // namespace sorvane::app
