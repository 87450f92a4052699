#pragma once

#include <functional>
#include <string>

#include "store/MessageBoxView.h"

class QWidget;

namespace sorvane::ui {

// The program's message boxes, kept in this one place so that the program's
// own timed message box can take the place of the plain ones.

// A modal box of the given kind; returns the button that answered it. Its
// text is shown as plain text. With
// `timeoutTicks` > 0 it closes itself as Cancel after that many 100 ms ticks,
// and takes over `latestText()` whenever that is not empty and differs (the
// countdown then starts again).
common::BoxAnswer ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                 common::BoxKind kind, int timeoutTicks = 0,
                                 const std::function<std::string()>& latestText = {});

// "Exit Sorvane?" (title "Exit?", Yes and No, "Do not show this message
// again" offered). True for Yes. When a button ended the box,
// `doNotShowAgain` takes the check box's state.
bool AskToExit(QWidget* parent, bool& doNotShowAgain);

struct LinkQuestion;
// Asks a LinkQuestion (Yes and No, No the default). True for Yes.
bool AskToOpenLink(QWidget* parent, const LinkQuestion& question);

// The error reporter's view: its boxes open over the window `parent()` names
// (none while it names none). Used on the window's thread.
class WindowBoxView : public store::MessageBoxView {
 public:
  explicit WindowBoxView(std::function<QWidget*()> parent, std::function<std::string()> latestText)
      : parent_(std::move(parent)), latestText_(std::move(latestText)) {}
  common::BoxAnswer Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                         int timeoutTicks) override;

 private:
  std::function<QWidget*()> parent_;
  std::function<std::string()> latestText_;
};

}  // namespace sorvane::ui
