#include "store/MessageCountdown.h"

#include "common/TextUtil.h"
#include "store/MessageBoxView.h"

namespace sorvane::store {

bool MessageCountdown::Tick(const std::string& latestText) {
  if (timeout_ <= 0) return false;
  if (++ticks_ >= timeout_) return true;
  if (!latestText.empty() && latestText != text_) {
    text_ = latestText;
    ticks_ = 0;
  }
  return false;
}

std::string MessageCountdown::Label() const {
  return common::Format("Message will go away in %d seconds", SecondsLeft());
}

BoxOutcome EndByButton(int mode, int button, bool doNotShowChecked) {
  BoxOutcome outcome;
  outcome.doNotShowAgain = doNotShowChecked;
  const int buttons = ButtonsOf(mode);
  if (buttons != kTypeYesNo && buttons != kTypeYesNoCancel) {
    outcome.result = kAnswerOk;
  } else {
    outcome.result = button == 1 ? kAnswerYes : button == 2 ? kAnswerNo : kAnswerCancel;
  }
  return outcome;
}

BoxOutcome EndByCancel() { return {kAnswerCancel, std::nullopt}; }

}  // namespace sorvane::store
