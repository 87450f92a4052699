#include "app/QtSmtpSender.h"

#include <QCoreApplication>
#include <QEvent>

namespace sorvane::app {

QtSmtpSender::QtSmtpSender(mail::SmtpSettings settings, model::StatusSink& status, common::ErrorReporter& errors,
                           mail::QuarantineStore* quarantine, platform::TransportOptions options)
    : sender_(std::move(settings), mail::SmtpContext{status, errors, quarantine},
              [options] { return std::make_unique<platform::QtTransport>(options); }, waiter_) {}

bool QtSmtpSender::Send(const mail::OutgoingMessage& message, const std::string& mode) {
  const bool sent = sender_.Send(message, mode);
  // The closed transport's socket is deleted later by the event loop; let it
  // go now rather than in some later loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return sent;
}

}  // namespace sorvane::app
