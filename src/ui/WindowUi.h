#pragma once

#include <QObject>
#include <QPointer>

#include <mutex>
#include <optional>
#include <string>

#include "app/UserInterface.h"
#include "store/ErrorLog.h"
#include "ui/MessageBoxes.h"
#include "ui/SoundPlayer.h"
#include "ui/WindowHooks.h"

namespace sorvane::ui {

class MainWindow;

// What the engine shows or asks, shown by the main window. Callable from any
// thread and never waits there: calls from the mail workers and the
// classification thread (which may hold the store lock) are queued to the
// window's thread. A question asked off that thread cannot be answered and
// is taken as No (Cancel when offered); it is still shown. Nothing here
// takes the store lock.
class WindowUi : public QObject, public app::UserInterface {
 public:
  explicit WindowUi(const WindowHooks& hooks, QObject* parent = nullptr);
  ~WindowUi() override;

  // The window that shows everything from now on (none before: status is
  // dropped, boxes open without a parent). Called on the window's thread.
  void Attach(MainWindow* window);
  // The one-shot status text set since the last call, if any.
  std::optional<std::string> TakeStatusLine();

  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override;
  void SetProgress(int percent) override;
  void SetStatusLine(const std::string& text) override;
  void SetListChanged() override {}
  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override;
  bool EditOptions() override;
  void ShowStopControls(bool shown) override;
  void SetStatusLabel(const std::string& text) override;
  void ShowWaitCursor(bool shown) override;
  void PlaySound(const std::string& file) override;

 private:
  bool OnOwnThread() const;
  // Runs `work` on the window's thread: at once when called there, else queued.
  template <typename Work>
  void OnWindowThread(Work work);

  const WindowHooks& hooks_;
  QPointer<MainWindow> window_;
  WindowBoxView view_;
  store::AppErrorReporter reporter_;
  SoundPlayer sound_;
  bool waitCursor_ = false;
  std::mutex statusMutex_;
  std::optional<std::string> statusLine_;
};

}  // namespace sorvane::ui
