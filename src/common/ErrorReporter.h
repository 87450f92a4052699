#pragma once

#include <string>

#include "common/BoxKind.h"

namespace sorvane::common {

// The one error reporter and the program's message boxes. Implemented by the
// application (a window, or stderr for the command line); callable from any
// thread. Implementations never take the store lock.
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  // Logs and shows an error; returns the full text. With a non-zero code the
  // text is "%s Error %d\r\n%s": message, code and the system's text for the
  // code, or `detail` when given (a TLS reason, say).
  virtual std::string ReportError(const std::string& message, int code, const std::string& detail = {}) = 0;
  // A message box of the given kind; returns the button that answered it.
  virtual BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, BoxKind kind) = 0;
};

// Forms the reported text as ReportError describes, with CR before every
// bare LF. A code that is no system error number (a failed name look-up)
// adds only the detail, on a line of its own.
std::string FormatErrorText(const std::string& message, int code, const std::string& detail);

}  // namespace sorvane::common
