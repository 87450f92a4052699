#pragma once

namespace sorvane::cli {

// Catches Ctrl-C (SIGINT) and SIGTERM while it lives: the first one only
// marks the program as interrupted, so that it can stop its work, save and
// say what it saved; a second one ends the program at once, as the signal
// would. One at a time.
class ConsoleInterrupt {
 public:
  ConsoleInterrupt();
  ~ConsoleInterrupt();
  ConsoleInterrupt(const ConsoleInterrupt&) = delete;
  ConsoleInterrupt& operator=(const ConsoleInterrupt&) = delete;

  // Whether a signal came.
  bool requested() const;
};

}  // namespace sorvane::cli
