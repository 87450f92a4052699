#include "app/SessionRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/SessionStarter.h"
#include "mail/Pop3Session.h"
#include "mail/WorkerState.h"

namespace sorvane::app {

namespace {
// How often the loop looks at the worker's idle flag.
constexpr int kPollMs = 5;
// How long a session that has sent QUIT may wait for the server's reply.
constexpr int kQuitGraceMs = 5000;
}  // namespace

SessionOutcome RunSession(model::ListStore& store, const model::MailAccount& account, const std::string& command,
                          model::StatusSink& status, common::ErrorReporter& errors,
                          const platform::TransportOptions& options, std::chrono::milliseconds deadline,
                          mail::QuarantineStep* quarantine, const std::string& retrieveUid) {
  SessionOutcome outcome;
  if (QCoreApplication::instance() == nullptr) {
    errors.ReportError("Acct:" + account.name + "\r\nNo event loop to run the POP session on", 0);
    outcome.error = true;
    return outcome;
  }

  mail::WorkerState worker;
  app::SessionServices services{store, status, errors, quarantine, options};
  std::unique_ptr<mail::Pop3Session> session = app::StartSession(services, worker, account, command, retrieveUid);
  if (!session) {
    outcome.finished = true;
    outcome.error = true;
    return outcome;
  }

  // The worker is idle as soon as QUIT is sent; the session's own end (the
  // "Completed" status, withdrawing the records of messages gone from the
  // server) comes with the server's reply. So the loop runs on until the
  // connection is closed, for a short grace at most.
  QDeadlineTimer timeLimit(deadline.count());
  std::optional<QDeadlineTimer> quitGrace;
  auto ended = [&] {
    if (worker.idle != 1) return false;
    if (!session->isActive() || !session->HandleValid()) return true;
    if (!quitGrace) quitGrace.emplace(kQuitGraceMs);
    return quitGrace->hasExpired();
  };
  if (!ended()) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (ended() || timeLimit.hasExpired()) loop.quit();
    });
    poll.start();
    loop.exec();
  }

  outcome.finished = worker.idle == 1;
  outcome.error = session->errorShown();
  session.reset();
  // Let the transport's sockets finish their deferred deletion now, not in
  // some later loop after the caller's objects are gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return outcome;
}

}  // namespace sorvane::app
