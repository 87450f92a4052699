/*
 * Sends one message by running a fresh SmtpSession on the caller's thread. The server setting is
 * parsed and the connection is started. The EventWaiter then pumps events until the session is
 * finished or has stopped being active. The session is disconnected, and its success flag is the
 * result.
 */
#include "mail/SmtpSender.h"

#include "common/SocketError.h"
#include "mail/SmtpServer.h"

namespace sorvane::mail {

namespace {

void ReportUnusableServer(common::ErrorReporter& errors, const std::string& mode) {
  errors.ReportError(IsRestoreMode(mode)
                         ? "Unable to Connect to SMTP Server\nCheck your settings and your internet connection."
                         : "Unable to Connect to SMTP Server\r\nCheck your settings and your internet connection.",
                     0);
}

}  // namespace

bool SmtpSender::Send(const OutgoingMessage& message, const std::string& mode) {
  std::optional<common::ServerAddress> address = ParseSmtpServer(settings_.server);
  if (!address) {
    ReportUnusableServer(ctx_.errors, mode);
    return false;
  }
  SmtpSession session(transports_(), ctx_, settings_);
  // A restore gives the session an empty mode; other modes are passed on unchanged.
  session.SetMode(IsRestoreMode(mode) ? std::string() : mode);
  session.SetMessage(&message);
  // Start fails with kWouldBlock while a non-blocking connect is still in progress, so that case
  // falls through to the wait; other errors end the send.
  if (!session.Start(address->host, address->port, address->tls)) {
    const int error = session.transport().LastError();
    if (error == common::socket_error::kInvalidArgument) {
      ReportUnusableServer(ctx_.errors, mode);
    } else if (error != common::socket_error::kWouldBlock) {
      ctx_.errors.ReportError("Connecting to SMTP Server", error, session.transport().ErrorText());
    }
    if (error != common::socket_error::kWouldBlock) return false;
  }
  // The wait also ends when the session is still kWorking but inactive, as OnReceive leaves it
  // when the handle is gone.
  waiter_.WaitUntil([&] {
    return session.runState() == SmtpSession::kFinished ||
           (session.runState() == SmtpSession::kWorking && !session.isActive());
  });
  // Disconnects on every path before the session is destroyed at the end of the scope.
  session.Disconnect();
  return session.succeeded();
}

}  // namespace sorvane::mail
