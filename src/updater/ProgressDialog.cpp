/*
 * Builds the verbose-mode progress window and routes its user actions to two callbacks: onCancel_
 * for the button, Escape and closing the window, onCheck_ for Enter. The setters only forward text
 * and percentages to the child widgets, which the dialog owns through Qt parenting.
 */
#include "updater/ProgressDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane::updater {

namespace {
constexpr int kStatusWidth = 360;

QString Local(const std::string& text) {
  // Text arrives in the local 8-bit encoding; passing the length keeps an embedded NUL byte from
  // cutting it short.
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

ProgressDialog::ProgressDialog(std::function<void()> onCancel, std::function<void()> onCheck)
    : onCancel_(std::move(onCancel)),
      onCheck_(std::move(onCheck)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      button_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Updater"));
  setModal(false);
  // Listed names reach this text: never read it as rich text.
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setMinimumWidth(kStatusWidth);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  // Enter belongs to the dialog (another check), not to the button.
  button_->setAutoDefault(false);
  button_->setDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
}

void ProgressDialog::SetStatusText(const std::string& text) { status_->setText(Local(text)); }

void ProgressDialog::SetProgress(int percent) { progress_->setValue(percent); }

void ProgressDialog::SetButtonCaption(const std::string& caption) { button_->setText(Local(caption)); }

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (onCheck_) onCheck_();
    return;
  }
  // Other keys keep QDialog's handling, which sends Escape to reject.
  QDialog::keyPressEvent(event);
}

void ProgressDialog::reject() {
  // QDialog::reject is not called, so the window does not close by itself; the callback decides
  // what cancelling does.
  if (onCancel_) onCancel_();
}

}  // namespace sorvane::updater
