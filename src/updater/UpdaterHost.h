#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Transport.h"

namespace sorvane::updater {

// The progress dialog of verbose mode, as the update check sees it.
class ProgressView {
 public:
  virtual void SetStatusText(const std::string& text) = 0;
  // 0 to 100.
  virtual void SetProgress(int percent) = 0;
  virtual void SetButtonCaption(const std::string& caption) = 0;

 protected:
  ~ProgressView() = default;
};

// What the update check needs from its surroundings: connections, an event
// loop, message boxes, pauses and starting a program. The real one is built
// on Qt; tests drive a scripted one.
class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;

  // A new, unconnected transport for one request; the caller owns it.
  virtual std::unique_ptr<common::Transport> MakeTransport() = 0;
  // Serves socket and window events until done() holds.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;
  // Waits this long (window events keep being served).
  virtual void Pause(std::chrono::milliseconds duration) = 0;
  // A message box with its caption ("Error", "Message"), or a line on the
  // console when the program has no window.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Starts a program in the current folder without waiting for it; false
  // when it could not be started.
  virtual bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace sorvane::updater
