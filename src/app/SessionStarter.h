#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/ErrorReporter.h"
#include "common/Transport.h"
#include "mail/Pop3Session.h"
#include "mail/QuarantineStep.h"
#include "mail/Webmail.h"
#include "mail/WorkerState.h"
#include "model/ListStore.h"
#include "model/MailAccount.h"
#include "model/StatusSink.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

// Makes the connection of one session, on the thread that runs it.
using TransportFactory = std::function<std::unique_ptr<common::Transport>(const platform::TransportOptions& options)>;

// What every POP3 session of the program is made with.
struct SessionServices {
  model::ListStore& store;
  model::StatusSink& status;
  common::ErrorReporter& errors;
  mail::QuarantineStep* quarantine = nullptr;
  platform::TransportOptions transport;
  // Where the local webmail proxy listens.
  int webmailProxyPort = mail::kWebmailProxyPort;
  // Empty: a platform::QtTransport with `transport`.
  TransportFactory makeTransport = nullptr;
};

// Whether an account is read through the local webmail proxy.
bool IsWebmailAccount(const model::MailAccount& account);

// Makes a session for the worker's account and starts connecting it, on the
// calling thread. A server that cannot be connected to is reported
// ("Unable to Connect to POP Server ..." for an unusable address, "Connecting
// to POP Server" with the error code otherwise), shown as "Error Connecting"
// and leaves the worker idle; then the result is null.
std::unique_ptr<mail::Pop3Session> StartSession(const SessionServices& services, mail::WorkerState& worker,
                                                const model::MailAccount& account, const std::string& command,
                                                const std::string& retrieveUid = {});

}  // namespace sorvane::app
