#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "store/MessageBoxView.h"

namespace sorvane::ui {

// The error reporter's boxes in the desktop program: each one a
// TimedMessageBox over the main window. Give it the reporter's
// PendingErrors() through FollowLatestText, so an open error box takes over
// the errors reported while it counts down. Show() runs on the window's
// thread.
class TimedBoxView : public store::MessageBoxView {
 public:
  explicit TimedBoxView(QWidget* window = nullptr) : window_(window) {}

  void SetWindow(QWidget* window) { window_ = window; }
  void FollowLatestText(std::function<std::string()> latestText) { latestText_ = std::move(latestText); }

  common::BoxAnswer Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                         int timeoutTicks) override;

 private:
  QPointer<QWidget> window_;
  std::function<std::string()> latestText_;
};

}  // namespace sorvane::ui
