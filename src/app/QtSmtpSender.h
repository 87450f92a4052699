#pragma once

#include <string>

#include "app/QtEventWaiter.h"
#include "common/ErrorReporter.h"
#include "mail/QuarantineStore.h"
#include "mail/SmtpSender.h"
#include "mail/SmtpSettings.h"
#include "model/StatusSink.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

// The program's sender: an SmtpSession over the Qt transport for every
// message, waited for on the calling thread's event loop.
class QtSmtpSender : public mail::MessageSender {
 public:
  // `quarantine` marks restored entries; may be null.
  QtSmtpSender(mail::SmtpSettings settings, model::StatusSink& status, common::ErrorReporter& errors,
               mail::QuarantineStore* quarantine, platform::TransportOptions options = {});

  bool Send(const mail::OutgoingMessage& message, const std::string& mode) override;

 private:
  QtEventWaiter waiter_;
  mail::SmtpSender sender_;
};

}  // namespace sorvane::app
