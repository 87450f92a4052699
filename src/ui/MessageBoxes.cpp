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

QMessageBox::Icon IconOf(int type, const std::string& caption) {
  if (caption == store::kErrorCaption) return QMessageBox::Critical;
  switch (store::IconOf(type)) {
    case store::kIconHand:
      return QMessageBox::Critical;
    case store::kIconQuestion:
      return QMessageBox::Question;
    case store::kIconExclamation:
      return QMessageBox::Warning;
    case store::kIconAsterisk:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons ButtonsOf(int type) {
  switch (store::ButtonsOf(type)) {
    case store::kTypeYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case store::kTypeYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

int AnswerOf(int type, QAbstractButton* clicked, QMessageBox& box) {
  if (clicked == nullptr) return store::kAnswerCancel;
  switch (box.standardButton(clicked)) {
    case QMessageBox::Yes:
      return store::kAnswerYes;
    case QMessageBox::No:
      return store::kAnswerNo;
    case QMessageBox::Ok:
      return store::kAnswerOk;
    default:
      return store::ButtonsOf(type) == store::kTypeOk ? store::kAnswerOk : store::kAnswerCancel;
  }
}

}  // namespace

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption, int type, int timeoutTicks,
                   const std::function<std::string()>& latestText) {
  QMessageBox box(IconOf(type, caption), Shown(caption), Shown(text), ButtonsOf(type), parent);
  box.setTextFormat(Qt::PlainText);
  if (store::ButtonsOf(type) == store::kTypeYesNo) box.setEscapeButton(QMessageBox::No);
  store::MessageCountdown countdown(text, timeoutTicks);
  bool timedOut = false;
  QTimer timer;
  if (countdown.counting()) {
    box.setInformativeText(QString::fromStdString(countdown.Label()));
    QObject::connect(&timer, &QTimer::timeout, &box, [&] {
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
  if (timedOut) return store::kAnswerCancel;
  return AnswerOf(type, box.clickedButton(), box);
}

bool AskToExit(QWidget* parent, bool& doNotShowAgain) {
  QMessageBox box(QMessageBox::Question, "Exit?", "Exit Sorvane?", QMessageBox::Yes | QMessageBox::No, parent);
  box.setEscapeButton(QMessageBox::No);
  auto* check = new QCheckBox("Do not show this message again", &box);
  box.setCheckBox(check);
  box.exec();
  if (box.clickedButton() == nullptr) return false;
  doNotShowAgain = check->isChecked();
  return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

bool AskToOpenLink(QWidget* parent, const LinkQuestion& question) {
  QMessageBox box(question.hostMismatch ? QMessageBox::Warning : QMessageBox::Question, "Open Link",
                  question.text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName("linkQuestion");
  box.setTextFormat(Qt::RichText);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  return box.clickedButton() != nullptr && box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

int WindowBoxView::Show(const std::string& text, const std::string& caption, int type, int timeoutTicks) {
  return ShowMessageBox(parent_ ? parent_() : nullptr, text, caption, type, timeoutTicks, latestText_);
}

}  // namespace sorvane::ui
