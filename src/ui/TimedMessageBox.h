#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "common/BoxKind.h"
#include "store/MessageCountdown.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sorvane::ui {

// The program's own message box. Modal and on top of other windows; it can
// close itself after a countdown, take over the application's newer message
// text while it counts, and offer "Do not show this message again".
//
// `kind` gives the buttons (Ok: "OK"; YesNo: "Yes", "No"; YesNoCancel:
// "Yes", "No", "Cancel") and the icon. `timeoutTicks` > 0 closes the box as
// Cancel after that many 100 ms ticks. Run it on the window's thread.
class TimedMessageBox : public QDialog {
  Q_OBJECT

 public:
  TimedMessageBox(const std::string& text, const std::string& caption, common::BoxKind kind, int timeoutTicks = 0,
                  bool offerDoNotShowAgain = false, QWidget* parent = nullptr);

  // Where each tick reads the application's latest message text (the error
  // reporter's PendingErrors()); a text that differs from the box's replaces
  // it and the countdown starts again. Without one the text stays.
  void FollowLatestText(std::function<std::string()> latestText);

  // Shows the box modally and returns how it ended: with a button, the
  // result for that button (Ok in an OK box; Yes, No, Cancel for the first,
  // second, third button otherwise) and the state of "Do not show this
  // message again"; by its countdown, Escape or the close box, Cancel and no
  // check box state.
  store::BoxOutcome Ask();
  // How the box ended (Cancel while it is open).
  const store::BoxOutcome& outcome() const { return outcome_; }

  // One 100 ms tick of the countdown; the box's own timer calls it.
  void Tick();

  // Moves the box so that its top-left corner lies 150 pixels left of and
  // 30 pixels above the centre of its parent's window, or of the screen
  // when there is none or it is minimised; kept on the screen.
  void Place();

  void reject() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EndByButton(int button);
  void ShowText(const std::string& text);

  store::MessageCountdown countdown_;
  common::BoxKind kind_;
  std::function<std::string()> latestText_;
  store::BoxOutcome outcome_ = store::EndByCancel();
  QTimer timer_;
  QPlainTextEdit* text_ = nullptr;
  QCheckBox* doNotShowAgain_ = nullptr;
  QLabel* countdownLabel_ = nullptr;
  std::array<QPushButton*, 3> buttons_{};
};

}  // namespace sorvane::ui
