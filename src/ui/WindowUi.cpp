/*
 * Implements the engine's UserInterface for the desktop window. Each call either runs at once on
 * the thread this object lives on or is queued there with invokeMethod. Queued work reaches the
 * window through a QPointer, so it does nothing before Attach or once the window is gone. Error
 * reports and message boxes go through reporter_ and view_, and view_ fetches the window and
 * pending errors through lambdas when it needs them. The status line is guarded by its own mutex,
 * since any thread may set or take it.
 */
#include "ui/WindowUi.h"

#include <QApplication>
#include <QThread>

#include "ui/MainWindow.h"

namespace sorvane::ui {

WindowUi::WindowUi(const WindowHooks& hooks, QObject* parent)
    : QObject(parent),
      hooks_(hooks),
      view_([this] { return static_cast<QWidget*>(window_.data()); }, [this] { return reporter_.PendingErrors(); }),
      reporter_(view_) {}

// Gives back a wait cursor that is still set, so the application's override-cursor stack is left
// balanced.
WindowUi::~WindowUi() { ShowWaitCursor(false); }

void WindowUi::Attach(MainWindow* window) { window_ = window; }

bool WindowUi::OnOwnThread() const { return QThread::currentThread() == thread(); }

template <typename Work>
void WindowUi::OnWindowThread(Work work) {
  if (OnOwnThread()) {
    work();
  } else {
    // Queued with this object as context, so Qt drops the work if the object is destroyed before
    // it runs.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
  }
}

std::optional<std::string> WindowUi::TakeStatusLine() {
  std::lock_guard lock(statusMutex_);
  std::optional<std::string> line;
  // Swapping leaves statusLine_ empty, so each text is taken at most once.
  line.swap(statusLine_);
  return line;
}

void WindowUi::SetStatusLine(const std::string& text) {
  std::lock_guard lock(statusMutex_);
  statusLine_ = text;
}

void WindowUi::ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) {
  OnWindowThread([this, account, text, state] {
    if (window_) window_->ShowAccountStatus(account, text, state);
  });
}

void WindowUi::SetProgress(int percent) {
  OnWindowThread([this, percent] {
    if (window_) window_->SetProgress(percent);
  });
}

void WindowUi::ShowStopControls(bool shown) {
  OnWindowThread([this, shown] {
    if (window_) window_->ShowStopControls(shown);
  });
}

void WindowUi::SetStatusLabel(const std::string& text) {
  OnWindowThread([this, text] {
    if (window_) window_->SetStatusLabel(text);
  });
}

std::string WindowUi::ReportError(const std::string& message, int code, const std::string& detail) {
  if (OnOwnThread()) return reporter_.ReportError(message, code, detail);
  OnWindowThread([this, message, code, detail] { reporter_.ReportError(message, code, detail); });
  // Off the window thread the report is queued, and the caller gets the formatted text at once
  // instead of waiting for the report.
  return common::FormatErrorText(message, code, detail);
}

common::BoxAnswer WindowUi::ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) {
  if (OnOwnThread()) return reporter_.ShowAppMessage(text, caption, kind);
  OnWindowThread([this, text, caption, kind] { reporter_.ShowAppMessage(text, caption, kind); });
  // Off the window thread the box is still shown later, but the caller gets the unanswered answer
  // for that kind at once.
  return common::UnansweredAnswer(kind);
}

bool WindowUi::EditOptions() {
  // The options dialog opens only on the window thread with a hook set; otherwise the answer is
  // false, meaning nothing changed.
  if (!OnOwnThread() || !hooks_.editOptions) return false;
  return hooks_.editOptions(window_.data());
}

void WindowUi::ShowWaitCursor(bool shown) {
  OnWindowThread([this, shown] {
    // waitCursor_ stops repeated shows from pushing the override cursor twice, and repeated hides
    // from popping one that was never pushed.
    if (shown == waitCursor_ || QApplication::instance() == nullptr) return;
    waitCursor_ = shown;
    if (shown) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

void WindowUi::PlaySound(const std::string& file) {
  OnWindowThread([this, file] { sound_.Play(QString::fromStdString(file)); });
}

}  // namespace sorvane::ui
