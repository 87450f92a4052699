/*
 * Builds and runs the program's modal message box. The constructor lays out an optional icon, a
 * read-only text edit sized by ShowText, the check box, a countdown label and one to three
 * buttons. Each button is wired to EndByButton with its 1-based number. Ask resets outcome_ and
 * runs exec, and showEvent places the box and starts the timer only while the countdown counts.
 * Each Tick hands MessageCountdown the newest text and rejects the box when time is up; done stops
 * the timer however the box ends.
 */
#include "ui/TimedMessageBox.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "common/BoxKind.h"
#include "platform/DisplayText.h"

namespace sorvane::ui {
namespace {

// One countdown tick, so a timeoutTicks of 50 gives five seconds.
constexpr int kTickMilliseconds = 100;
// Where the box's top-left corner goes, from the centre of the main window.
constexpr QPoint kOffsetFromCentre{-150, -30};
constexpr int kIconSize = 32;
constexpr int kMinimumTextWidth = 360;
constexpr int kMinimumTextLines = 3;
constexpr int kMaximumTextLines = 12;

std::vector<const char*> ButtonTexts(common::BoxButtons buttons) {
  switch (buttons) {
    case common::BoxButtons::YesNo:
      return {"Yes", "No"};
    case common::BoxButtons::YesNoCancel:
      return {"Yes", "No", "Cancel"};
    // Any other BoxButtons value gets a single OK button.
    default:
      return {"OK"};
  }
}

QIcon IconFor(common::BoxIcon icon, const QStyle& style) {
  switch (icon) {
    case common::BoxIcon::Hand:
      return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case common::BoxIcon::Question:
      return style.standardIcon(QStyle::SP_MessageBoxQuestion);
    case common::BoxIcon::Exclamation:
      return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case common::BoxIcon::Asterisk:
      return style.standardIcon(QStyle::SP_MessageBoxInformation);
    // Kinds without a matching icon give a null icon, and the constructor then leaves the icon
    // column out.
    default:
      return {};
  }
}

// The texts carry CR LF line breaks (and whatever a server sent); the edit
// wants LF.
QString ShownText(const std::string& text) {
  QString shown = platform::DisplayText(text, "");
  // CR LF is replaced first so that it becomes one break; the lone-CR replacement after it would
  // otherwise turn each pair into two breaks.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace

TimedMessageBox::TimedMessageBox(const std::string& text, const std::string& caption, common::BoxKind kind,
                                 int timeoutTicks, bool offerDoNotShowAgain, QWidget* parent)
    : QDialog(parent), countdown_(text, timeoutTicks), kind_(kind) {
  setWindowTitle(platform::DisplayText(caption, ""));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);

  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setMinimumWidth(kMinimumTextWidth);
  ShowText(text);

  auto* body = new QHBoxLayout;
  if (const QIcon icon = IconFor(kind.icon, *style()); !icon.isNull()) {
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(kIconSize, kIconSize));
    iconLabel->setAlignment(Qt::AlignTop);
    body->addWidget(iconLabel);
  }
  body->addWidget(text_, 1);

  doNotShowAgain_ = new QCheckBox("Do not show this message again", this);
  doNotShowAgain_->setVisible(offerDoNotShowAgain);
  countdownLabel_ = new QLabel(this);
  countdownLabel_->setObjectName("countdown");
  countdownLabel_->setVisible(countdown_.counting());
  countdownLabel_->setText(QString::fromStdString(countdown_.Label()));

  // The buttons keep their order on every desktop: first, second, third.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  const std::vector<const char*> texts = ButtonTexts(kind.buttons);
  for (size_t i = 0; i < texts.size(); ++i) {
    auto* button = new QPushButton(texts[i], this);
    // Numbers follow ButtonTexts' order starting at 1, which is what store::EndByButton maps to
    // Ok, Yes, No or Cancel.
    const int number = static_cast<int>(i) + 1;
    connect(button, &QPushButton::clicked, this, [this, number] { EndByButton(number); });
    buttonRow->addWidget(button);
    buttons_[i] = button;
  }
  buttonRow->addStretch();
  buttons_[0]->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(doNotShowAgain_);
  layout->addWidget(countdownLabel_);
  layout->addLayout(buttonRow);

  timer_.setInterval(kTickMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &TimedMessageBox::Tick);
}

void TimedMessageBox::FollowLatestText(std::function<std::string()> latestText) { latestText_ = std::move(latestText); }

store::BoxOutcome TimedMessageBox::Ask() {
  // Reset before each run so that a box asked twice does not report its previous answer.
  outcome_ = store::EndByCancel();
  exec();
  return outcome_;
}

void TimedMessageBox::Tick() {
  const std::string shown = countdown_.text();
  if (countdown_.Tick(latestText_ ? latestText_() : std::string())) {
    reject();
    return;
  }
  // The text is redrawn only when Tick left a different text, which keeps the edit's scroll
  // position between ticks.
  if (countdown_.text() != shown) ShowText(countdown_.text());
  countdownLabel_->setText(QString::fromStdString(countdown_.Label()));
}

void TimedMessageBox::Place() {
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  // A hidden or minimised window gives no useful centre, so the primary screen's available area is
  // used instead.
  const bool onWindow = window && window->isVisible() && !window->isMinimized();
  QScreen* screen = onWindow ? window->screen() : QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->availableGeometry() : QRect();
  const QPoint centre = onWindow ? window->frameGeometry().center() : desktop.center();
  QPoint corner = centre + kOffsetFromCentre;
  if (!desktop.isEmpty()) {
    const QSize size = frameGeometry().size();
    // Keeps the whole frame on the available area; the max keeps the upper bound from falling
    // below the lower one for a box larger than the screen. Example: with desktop x 0..1919 and a
    // box 400 wide, a corner x of 1700 becomes 1520.
    corner.setX(std::clamp(corner.x(), desktop.left(), std::max(desktop.left(), desktop.right() + 1 - size.width())));
    corner.setY(std::clamp(corner.y(), desktop.top(), std::max(desktop.top(), desktop.bottom() + 1 - size.height())));
  }
  move(corner);
}

void TimedMessageBox::reject() {
  // Escape, the close box and the countdown all end here, so each reports Cancel with no check box
  // state.
  outcome_ = store::EndByCancel();
  QDialog::reject();
}

void TimedMessageBox::done(int result) {
  timer_.stop();
  QDialog::done(result);
}

void TimedMessageBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Place();
  if (countdown_.counting()) timer_.start();
}

void TimedMessageBox::EndByButton(int button) {
  outcome_ = store::EndByButton(kind_.buttons, button, doNotShowAgain_->isChecked());
  done(QDialog::Accepted);
}

void TimedMessageBox::ShowText(const std::string& text) {
  text_->setPlainText(ShownText(text));
  // As high as its lines, within bounds; a longer text scrolls.
  const int lines = std::clamp(text_->blockCount(), kMinimumTextLines, kMaximumTextLines);
  // The frame width and the document margin are counted at both top and bottom; for example, 20
  // lines show 12 and scroll, while 1 line still reserves 3.
  const int margins = 2 * (text_->frameWidth() + static_cast<int>(text_->document()->documentMargin()));
  text_->setFixedHeight(lines * text_->fontMetrics().lineSpacing() + margins);
}

}  // namespace sorvane::ui
