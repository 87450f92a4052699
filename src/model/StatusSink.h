#pragma once

#include <string>

namespace sorvane::model {

// What the main window offers the engine for showing progress. Callable from
// any thread; implementations never take the store lock.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Sets the account's status row; code is the row colour (0 normal, 255 red).
  virtual void ShowAccountStatus(const std::string& account, const std::string& text, long code) = 0;
  virtual void SetProgress(int percent) = 0;
  // A one-shot status text shown on the window's next timer tick.
  virtual void SetStatusLine(const std::string& text) = 0;
  // Records changed: the next refresh redraws the list.
  virtual void SetListChanged() = 0;
};

}  // namespace sorvane::model
