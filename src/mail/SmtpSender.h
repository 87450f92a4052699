#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/ErrorReporter.h"
#include "common/Transport.h"
#include "mail/OutgoingMessage.h"
#include "mail/SmtpSession.h"
#include "mail/SmtpSettings.h"

namespace sorvane::mail {

// Sends one prepared message; true when the server accepted it.
class MessageSender {
 public:
  virtual ~MessageSender() = default;
  // `mode`: empty for a restore, else "Forward" or "Redirect".
  virtual bool Send(const OutgoingMessage& message, const std::string& mode) = 0;
};

// Keeps the calling thread's events flowing until `done` holds (the window
// pumps its messages; tests pump their scripted transport). An implementation
// may also give up early, when the application is shutting down.
class EventWaiter {
 public:
  virtual ~EventWaiter() = default;
  virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

// Makes the transport of each new connection.
using TransportFactory = std::function<std::unique_ptr<common::Transport>()>;

// Sends through a new SmtpSession to the configured server and waits for it
// to finish. A server setting that names no usable server reports "Unable to
// Connect to SMTP Server" (with "\n" for a restore, "\r\n" otherwise, as the
// two commands always had it); another failed connect "Connecting to SMTP
// Server" with the error code.
class SmtpSender : public MessageSender {
 public:
  SmtpSender(SmtpSettings settings, SmtpContext context, TransportFactory transports, EventWaiter& waiter)
      : settings_(std::move(settings)), ctx_(context), transports_(std::move(transports)), waiter_(waiter) {}

  bool Send(const OutgoingMessage& message, const std::string& mode) override;

  const SmtpSettings& settings() const { return settings_; }

 private:
  SmtpSettings settings_;
  SmtpContext ctx_;
  TransportFactory transports_;
  EventWaiter& waiter_;
};

}  // namespace sorvane::mail
