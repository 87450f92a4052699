/*
 * Runs the timed box's countdown one tick at a time and turns the way a box ended into a
 * BoxOutcome, which holds the answer and, only for a button, the check box state.
 */
#include "store/MessageCountdown.h"

#include "common/TextUtil.h"

namespace sorvane::store {

bool MessageCountdown::Tick(const std::string& latestText) {
  if (timeout_ <= 0) return false;
  // The run-out check comes before a new text is taken, so the tick that reaches the timeout
  // closes the box even when a newer text arrives with it.
  if (++ticks_ >= timeout_) return true;
  if (!latestText.empty() && latestText != text_) {
    text_ = latestText;
    ticks_ = 0;
  }
  return false;
}

std::string MessageCountdown::Label() const {
  // SecondsLeft truncates: with a timeout of 300 ticks and 295 gone the label reads 0 seconds.
  return common::Format("Message will go away in %d seconds", SecondsLeft());
}

BoxOutcome EndByButton(common::BoxButtons buttons, int button, bool doNotShowChecked) {
  using common::BoxAnswer;
  BoxOutcome outcome;
  outcome.doNotShowAgain = doNotShowChecked;
  if (buttons == common::BoxButtons::Ok) {
    outcome.result = BoxAnswer::Ok;
  } else {
    outcome.result = button == 1 ? BoxAnswer::Yes : button == 2 ? BoxAnswer::No : BoxAnswer::Cancel;
  }
  return outcome;
}

BoxOutcome EndByCancel() { return {common::BoxAnswer::Cancel, std::nullopt}; }

}  // namespace sorvane::store
