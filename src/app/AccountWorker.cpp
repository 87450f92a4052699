#include "app/AccountWorker.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "mail/Pop3Session.h"

namespace sorvane::app {

namespace command = mail::pop3_command;

namespace {
constexpr const char* kStop = "Stop";
constexpr const char* kExit = "Exit";
}  // namespace

AccountWorker::AccountWorker(const SessionServices& services, model::MailAccount account)
    : services_(services), account_(std::move(account)) {
  state_.account = account_;
  state_.userName = account_.user;
}

AccountWorker::~AccountWorker() {
  RequestExit();
  Wait(-1);
  delete thread_;
}

void AccountWorker::Start() {
  if (thread_ != nullptr) return;
  thread_ = new QThread;
  context_ = new QObject;
  context_->moveToThread(thread_);
  // The context (and with it every queued command) goes with the thread.
  QObject::connect(thread_, &QThread::finished, context_, &QObject::deleteLater);
  thread_->start();
}

void AccountWorker::Post(const std::string& word, const std::string& retrieveUid, int delayMs) {
  if (context_ == nullptr || exitRequested_) return;
  QObject* context = context_;
  QMetaObject::invokeMethod(
      context,
      [this, context, word, retrieveUid, delayMs] {
        // The timer lives on the worker's thread, so it dies with it.
        QTimer::singleShot(delayMs, context, [this, word, retrieveUid] { Take(word, retrieveUid); });
      },
      Qt::QueuedConnection);
}

void AccountWorker::RequestExit() {
  if (exitRequested_.exchange(true)) return;
  if (context_ == nullptr) return;
  QMetaObject::invokeMethod(
      context_, [this] { Take(kExit, {}); }, Qt::QueuedConnection);
}

bool AccountWorker::Wait(int milliseconds) {
  if (thread_ == nullptr) return true;
  return milliseconds < 0 ? thread_->wait() : thread_->wait(QDeadlineTimer(milliseconds));
}

void AccountWorker::EndSession(bool interrupted) {
  if (interrupted && session_ && state_.idle == 0) services_.status.ShowAccountStatus(account_.name, "Interrupted", 0);
  session_.reset();
  state_.currentIndex = 0;
  state_.idle = 1;
}

void AccountWorker::Take(const std::string& word, const std::string& retrieveUid) {
  if (word == kExit) {
    EndSession(false);
    QThread::currentThread()->quit();
    return;
  }
  if (exitRequested_) return;
  if (!firstCommand_) EndSession(word == kStop);
  firstCommand_ = false;
  if (word == kStop) {
    state_.idle = 1;
    return;
  }
  session_ = StartSession(services_, state_, account_, word, retrieveUid);
}

}  // namespace sorvane::app
