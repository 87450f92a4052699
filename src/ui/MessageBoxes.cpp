/*
 * Maps the program's box kinds onto QMessageBox and runs the boxes modally. ShowMessageBox can
 * also run a countdown on a 100 ms timer that closes the box and can replace its text, while the
 * exit and link questions are plain Yes/No boxes. A box that times out, or closes without a
 * button, answers Cancel unless it offered only Ok.
 */
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/DisplayText.h"
#include "store/ErrorLog.h"
#include "store/MessageCountdown.h"
#include "ui/LinkQuestion.h"

namespace sorvane::ui {
namespace {

constexpr int kTickMs = 100;

QString Shown(const std::string& text) { return platform::DisplayText(text, ""); }

QMessageBox::Icon IconOf(common::BoxIcon icon, const std::string& caption) {
  // The error caption forces the critical icon, whatever icon the kind asks for.
  if (caption == store::kErrorCaption) return QMessageBox::Critical;
  switch (icon) {
    case common::BoxIcon::Hand:
      return QMessageBox::Critical;
    case common::BoxIcon::Question:
      return QMessageBox::Question;
    case common::BoxIcon::Exclamation:
      return QMessageBox::Warning;
    case common::BoxIcon::Asterisk:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons ButtonsOf(common::BoxButtons buttons) {
  switch (buttons) {
    case common::BoxButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case common::BoxButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

common::BoxAnswer AnswerOf(common::BoxButtons buttons, QAbstractButton* clicked, QMessageBox& box) {
  // A box closed without a button, for example by its title bar, counts as Cancel.
  if (clicked == nullptr) return common::BoxAnswer::Cancel;
  switch (box.standardButton(clicked)) {
    case QMessageBox::Yes:
      return common::BoxAnswer::Yes;
    case QMessageBox::No:
      return common::BoxAnswer::No;
    case QMessageBox::Ok:
      return common::BoxAnswer::Ok;
    default:
      // Any other standard button answers Ok for an Ok-only box and Cancel otherwise.
      return buttons == common::BoxButtons::Ok ? common::BoxAnswer::Ok : common::BoxAnswer::Cancel;
  }
}

}  // namespace

common::BoxAnswer ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                                 common::BoxKind kind, int timeoutTicks,
                                 const std::function<std::string()>& latestText) {
  QMessageBox box(IconOf(kind.icon, caption), Shown(caption), Shown(text), ButtonsOf(kind.buttons), parent);
  box.setTextFormat(Qt::PlainText);
  // On Yes/No boxes Escape answers No.
  if (kind.buttons == common::BoxButtons::YesNo) box.setEscapeButton(QMessageBox::No);
  store::MessageCountdown countdown(text, timeoutTicks);
  bool timedOut = false;
  QTimer timer;
  // Boxes without a running countdown get neither the label nor the timer.
  if (countdown.counting()) {
    box.setInformativeText(QString::fromStdString(countdown.Label()));
    QObject::connect(&timer, &QTimer::timeout, &box, [&] {
      // Each tick passes the latest text, or an empty string when there is no source, to the
      // countdown; true from Tick ends the box as Cancel, otherwise the main text is reset only
      // when the countdown's text changed.
      const std::string before = countdown.text();
      if (countdown.Tick(latestText ? latestText() : std::string())) {
        timedOut = true;
        box.done(QMessageBox::Cancel);
        return;
      }
      if (countdown.text() != before) box.setText(Shown(countdown.text()));
      box.setInformativeText(QString::fromStdString(countdown.Label()));
    });
    timer.start(kTickMs);
  }
  box.exec();
  // A timed-out box answers Cancel whatever clickedButton reports.
  if (timedOut) return common::BoxAnswer::Cancel;
  return AnswerOf(kind.buttons, box.clickedButton(), box);
}

bool AskToExit(QWidget* parent, bool& doNotShowAgain) {
  QMessageBox box(QMessageBox::Question, "Exit?", "Exit Sorvane?", QMessageBox::Yes | QMessageBox::No, parent);
  box.setEscapeButton(QMessageBox::No);
  // The check box is owned by the box and goes with it when the function returns.
  auto* check = new QCheckBox("Do not show this message again", &box);
  box.setCheckBox(check);
  box.exec();
  // Closing without a button returns false and leaves `doNotShowAgain` as it was.
  if (box.clickedButton() == nullptr) return false;
  doNotShowAgain = check->isChecked();
  return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

bool AskToOpenLink(QWidget* parent, const LinkQuestion& question) {
  QMessageBox box(question.hostMismatch ? QMessageBox::Warning : QMessageBox::Question, "Open Link",
                  question.text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName("linkQuestion");
  // The question's text is shown as rich text, unlike ShowMessageBox's plain text; No is the
  // default, so Enter declines.
  box.setTextFormat(Qt::RichText);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  return box.clickedButton() != nullptr && box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

common::BoxAnswer WindowBoxView::Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                                      int timeoutTicks) {
  // Without a parent function the box opens with no parent window.
  return ShowMessageBox(parent_ ? parent_() : nullptr, text, caption, kind, timeoutTicks, latestText_);
}

}  // namespace sorvane::ui
