#pragma once

#include <string>

#include "common/BoxKind.h"

namespace sorvane::store {

// Where the error reporter shows a message: the program's timed message box
// in the desktop program, a line on stderr in the command-line program.
class MessageBoxView {
 public:
  virtual ~MessageBoxView() = default;
  // Shows `text` and returns the button that answered. With
  // `timeoutTicks` > 0 the box closes itself as Cancel after that many
  // 100 ms ticks, and meanwhile follows the reporter's PendingErrors() (see
  // MessageCountdown). Blocks the calling thread while the box is open.
  virtual common::BoxAnswer Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                                 int timeoutTicks) = 0;
};

}  // namespace sorvane::store
