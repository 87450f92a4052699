#pragma once

#include "platform/QtTransport.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater {

// The updater's surroundings on Qt: QtTransport connections, the thread's
// event loop for every wait, message boxes (or stderr when the program has no
// window) and detached processes. Needs a QCoreApplication (a QApplication
// when `windows` is set).
class QtUpdaterHost : public UpdaterHost {
 public:
  explicit QtUpdaterHost(bool windows, platform::TransportOptions options = {});

  std::unique_ptr<common::Transport> MakeTransport() override;
  void WaitUntil(const std::function<bool()>& done) override;
  void Pause(std::chrono::milliseconds duration) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  bool windows_;
  platform::TransportOptions options_;
};

}  // namespace sorvane::updater
