/*
 * Queues errors and boxes under a mutex and replays them later through the showing reporter. The
 * queue is swapped out under the lock and shown after the lock is released, so a box waiting for
 * the user never blocks threads that are recording.
 */
#include "app/DeferredReporter.h"

#include "common/TextUtil.h"

namespace sorvane::app {

std::string DeferredReporter::ReportError(const std::string& message, int code, const std::string& detail) {
  Hold({true, message, code, detail, {}});
  return common::FormatErrorText(message, code, detail);
}

common::BoxAnswer DeferredReporter::ShowAppMessage(const std::string& text, const std::string& caption,
                                                   common::BoxKind kind) {
  Hold({false, text, 0, caption, kind});
  return common::UnansweredAnswer(kind);
}

void DeferredReporter::Hold(Held held) {
  std::lock_guard lock(mutex_);
  if (held_.size() >= kMaxHeld) {
    ++dropped_;
    return;
  }
  held_.push_back(std::move(held));
}

void DeferredReporter::ShowPending() {
  std::vector<Held> held;
  size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_);
    std::swap(dropped, dropped_);
  }
  for (const Held& one : held) {
    if (one.isError)
      shownBy_.ReportError(one.text, one.code, one.detail);
    else
      shownBy_.ShowAppMessage(one.text, one.detail, one.kind);
  }
  // Reported after the held records, so the count follows the messages it stands for; for example,
  // 1005 records give 1000 shown plus this line counting 5.
  if (dropped > 0) shownBy_.ReportError(common::Format("%zu more messages were not shown", dropped), 0);
}

}  // namespace sorvane::app
