#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "common/ErrorReporter.h"

namespace sorvane::app {

// The error reporter of code that runs with the store lock held: the mail
// sessions and the quarantine copy on the worker threads, loading and saving
// on the window's thread. A box waits for the user, and a box opened under
// the lock would stop every other thread at its next step until the user
// answers. So nothing is shown here: each error and box is recorded and the
// window's thread shows them through ShowPending() once it holds no lock.
// Callable from any thread.
class DeferredReporter : public common::ErrorReporter {
 public:
  // Records beyond this many are counted, not kept, until the next ShowPending().
  static constexpr size_t kMaxHeld = 1000;

  explicit DeferredReporter(common::ErrorReporter& shownBy) : shownBy_(shownBy) {}

  // Records the error; returns its text as the reporter will show it.
  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  // Records the box. Nobody can answer now: a question is taken as No (or
  // Cancel when it offers one), anything else as OK. Callers under the lock
  // ask no questions; the answer only keeps a stray one on the safe side.
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override;

  // Shows what was recorded, in order, through the reporter given at
  // construction. Call it on the window's thread without the store lock.
  void ShowPending();

 private:
  struct Held {
    bool isError = false;
    std::string text;  // the error's message, or the box's text
    int code = 0;      // the error's code
    std::string detail;  // the error's detail, or the box's caption
    common::BoxKind kind;  // the box's kind
  };
  void Hold(Held held);

  common::ErrorReporter& shownBy_;
  std::mutex mutex_;
  std::vector<Held> held_;
  size_t dropped_ = 0;
};

}  // namespace sorvane::app
