/*
 * Uses a self-pipe to turn signals into a Qt signal. The handler writes the signal number as one
 * byte into a non-blocking pipe, a QSocketNotifier on the read end wakes this object's thread, and
 * the slot reads every waiting byte and emits exitRequested for each. The pipe is static because a
 * signal handler gets no object, which is why only one ExitSignals may exist at a time.
 */
#include "ui/ExitSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace sorvane::ui {
namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

int ExitSignals::pipe_[2] = {-1, -1};

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
  // If the pipe cannot be made, no handler is installed and the signals keep their previous
  // actions.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1) emit exitRequested(number);
  });
  struct sigaction action = {};
  action.sa_handler = &ExitSignals::Handler;
  sigemptyset(&action.sa_mask);
  // Restarts system calls the signal interrupts, so other code does not see EINTR.
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) sigaction(number, &action, nullptr);
}

ExitSignals::~ExitSignals() {
  // The default actions come back before the pipe is closed, so a late signal cannot reach the
  // handler after the descriptors are gone.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kSignals) sigaction(number, &action, nullptr);
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void ExitSignals::Handler(int signalNumber) {
  // Only what a signal handler may do: one byte into the pipe.
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  if (pipe_[1] >= 0) {
    // On a full non-blocking pipe the byte is dropped instead of blocking inside the handler.
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &number, 1);
  }
  errno = savedErrno;
}

}  // namespace sorvane::ui
