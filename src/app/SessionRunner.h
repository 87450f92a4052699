#pragma once

#include <chrono>
#include <string>

#include "common/ErrorReporter.h"
#include "mail/QuarantineStep.h"
#include "model/ListStore.h"
#include "model/MailAccount.h"
#include "model/StatusSink.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

struct SessionOutcome {
  bool finished = false;  // the worker went idle before the deadline
  bool error = false;     // the session showed an error (or could not start)
};

// Runs one POP3 session for the account on the calling thread: connects to
// account.server, runs the command (a mail::pop3_command word) and spins a
// Qt event loop until the session ends or the deadline passes; then the
// session is destroyed (which closes a connection still open).
//
// Needs a QCoreApplication. The store lock must not be held by the caller:
// the session takes it for every line.
SessionOutcome RunSession(model::ListStore& store, const model::MailAccount& account, const std::string& command,
                          model::StatusSink& status, common::ErrorReporter& errors,
                          const platform::TransportOptions& options, std::chrono::milliseconds deadline,
                          mail::QuarantineStep* quarantine = nullptr, const std::string& retrieveUid = {});

}  // namespace sorvane::app
