#pragma once

#include <string>

#include "common/ErrorReporter.h"
#include "model/StatusSink.h"

namespace sorvane::app {

// Everything the engine shows or asks: the window implements it, the command
// line prints to stderr and answers questions with No. Callable from any
// thread; never takes the store lock.
class UserInterface : public model::StatusSink, public common::ErrorReporter {
 public:
  // Opens the options dialog (no accounts configured); true when the user
  // changed the settings.
  virtual bool EditOptions() { return false; }
  // The controls that stop a running check.
  virtual void ShowStopControls(bool /*shown*/) {}
  // The status label of the window (the one-shot status text is SetStatusLine).
  virtual void SetStatusLabel(const std::string& /*text*/) {}
  virtual void ShowWaitCursor(bool /*shown*/) {}
  // Plays the new-mail sound file without waiting for it.
  virtual void PlaySound(const std::string& /*file*/) {}
};

}  // namespace sorvane::app
