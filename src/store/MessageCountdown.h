#pragma once

#include <optional>
#include <string>

#include "common/BoxKind.h"

namespace sorvane::store {

// The logic of the timed message box without its window: the countdown of
// 100 ms ticks, taking over a newer message text, and the results.
class MessageCountdown {
 public:
  // `timeoutTicks` 0: no countdown (the box waits for a button).
  MessageCountdown(std::string text, int timeoutTicks) : text_(std::move(text)), timeout_(timeoutTicks) {}

  // One 100 ms tick. `latestText` is the application's latest message text
  // (the reporter's PendingErrors()): when it is not empty and differs from
  // the box's text, the box takes it and the countdown starts again.
  // Returns true when the countdown has run out (the box closes as Cancel).
  bool Tick(const std::string& latestText);

  bool counting() const { return timeout_ > 0; }
  const std::string& text() const { return text_; }
  int ticks() const { return ticks_; }
  // Whole seconds left: (timeout - ticks) / 10, truncated.
  int SecondsLeft() const { return (timeout_ - ticks_) / 10; }
  // "Message will go away in %d seconds".
  std::string Label() const;

 private:
  std::string text_;
  int timeout_;
  int ticks_ = 0;
};

// How a box ended: its result and, when a button ended it, the state of
// "Do not show this message again".
struct BoxOutcome {
  common::BoxAnswer result = common::BoxAnswer::Cancel;
  std::optional<bool> doNotShowAgain;
};

// A button ended the box: an OK box gives OK whatever the button; the others
// give Yes, No, Cancel for the first, second and third button.
BoxOutcome EndByButton(common::BoxButtons buttons, int button, bool doNotShowChecked);
// The countdown, Escape or the close box ended it: Cancel, the check box
// state not taken.
BoxOutcome EndByCancel();

}  // namespace sorvane::store
