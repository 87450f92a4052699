#include "ui/TimedBoxView.h"

#include "ui/TimedMessageBox.h"

namespace sorvane::ui {

common::BoxAnswer TimedBoxView::Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                                     int timeoutTicks) {
  TimedMessageBox box(text, caption, kind, timeoutTicks, false, window_);
  // Only a counting box follows the reporter: it is the error box.
  if (timeoutTicks > 0) box.FollowLatestText(latestText_);
  return box.Ask().result;
}

}  // namespace sorvane::ui
