#pragma once

#include <memory>

class QCoreApplication;

namespace sorvane::cli {

// The event loop and application object of a program without windows; make
// one at the top of main() and keep it for the program's life.
class ConsoleApplication {
 public:
  ConsoleApplication(int& argc, char** argv, const char* name, const char* version);
  ~ConsoleApplication();
  ConsoleApplication(const ConsoleApplication&) = delete;
  ConsoleApplication& operator=(const ConsoleApplication&) = delete;

 private:
  std::unique_ptr<QCoreApplication> application_;
};

}  // namespace sorvane::cli
