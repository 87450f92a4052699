#pragma once

#include <functional>

#include "mail/SmtpSender.h"

namespace sorvane::app {

// Waits for an SMTP send on the calling thread's Qt event loop, so its
// socket events (and the window) keep running. Gives up when the
// application is shutting down. Needs a QCoreApplication.
class QtEventWaiter : public mail::EventWaiter {
 public:
  void WaitUntil(const std::function<bool()>& done) override;
};

}  // namespace sorvane::app
