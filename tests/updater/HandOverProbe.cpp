// Stands in for the desktop program at its exit: calls the hand-over to the
// updater and tells what happened. Message boxes become lines on stdout.

#include <iostream>
#include <string>

#include "app/UpdateHandOver.h"

namespace {

class ConsoleReporter : public sorvane::common::ErrorReporter {
 public:
  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    std::string text = sorvane::common::FormatErrorText(message, code, detail);
    std::cout << "Sorvane Error: " << text << std::endl;
    return text;
  }
  sorvane::common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption,
                                            sorvane::common::BoxKind) override {
    std::cout << caption << ": " << text << "\n";  // left in the buffer: the hand-over must flush it
    return sorvane::common::BoxAnswer::Ok;
  }
};

}  // namespace

// Exit codes of its own: 3 no hand-over, 4 the updater could not be started.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ConsoleReporter reporter;
  bool pending = sorvane::app::UpdatePending(".");
  sorvane::app::HandOverToUpdater(argv[1], reporter);
  std::cout << "still the main program" << std::endl;
  return pending ? 4 : 3;
}
