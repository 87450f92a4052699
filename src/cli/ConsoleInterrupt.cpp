/*
 * Installs a handler for SIGINT and SIGTERM that only sets a flag on the first signal. A later
 * signal restores the default action and raises itself again, ending the program. The destructor
 * puts the default actions back.
 */
#include "cli/ConsoleInterrupt.h"

#include <csignal>

namespace sorvane::cli {

namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int signal) {
  if (interrupted != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  interrupted = 1;
}

}  // namespace

ConsoleInterrupt::ConsoleInterrupt() {
  // Reset here so that a signal caught by an earlier instance does not count for this one.
  interrupted = 0;
  for (int signal : kCaught) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

ConsoleInterrupt::~ConsoleInterrupt() {
  for (int signal : kCaught) std::signal(signal, SIG_DFL);
}

bool ConsoleInterrupt::requested() const { return interrupted != 0; }

}  // namespace sorvane::cli
