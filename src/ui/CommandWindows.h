#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "mail/CommandWindow.h"

namespace sorvane::ui {

// The window services of the restore, forward and attachment commands, over
// the window `parent` (which may go first).
class WidgetCommandWindow : public mail::CommandWindow {
 public:
  explicit WidgetCommandWindow(QWidget* parent, std::function<void()> reloadQuarantine = {},
                               std::function<void()> redrawList = {})
      : parent_(parent), reloadQuarantine_(std::move(reloadQuarantine)), redrawList_(std::move(redrawList)) {}
  ~WidgetCommandWindow() override;
  void ShowWaitCursor(bool shown) override;
  void ReloadQuarantineList() override;
  void RedrawMessageList() override;
  // The desktop's default action for the saved file (the attachment command
  // has refused to open anything that could run).
  void OpenFile(const std::string& path) override;

 private:
  QPointer<QWidget> parent_;
  std::function<void()> reloadQuarantine_;
  std::function<void()> redrawList_;
  int waitCursors_ = 0;
};

// The save-file dialog: asks before overwriting, starts in the given folder
// (created when missing) with the proposed name.
class WidgetSaveFileDialog : public mail::SaveFileDialog {
 public:
  explicit WidgetSaveFileDialog(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> AskSavePath(const std::string& folder, const std::string& proposedName) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace sorvane::ui
