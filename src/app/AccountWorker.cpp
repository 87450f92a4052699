#include "app/AccountWorker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>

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
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void AccountWorker::Start() {
  if (thread_.joinable()) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

void AccountWorker::Run() {
  QEventLoop loop;
  QObject context;
  QSocketNotifier wake(wakeFd_, QSocketNotifier::Read);
  QObject::connect(&wake, &QSocketNotifier::activated, &context, [this] {
    uint64_t count = 0;
    if (::read(wakeFd_, &count, sizeof count) < 0) {
      // Nothing to read: the commands were taken at an earlier wake-up.
    }
    TakeQueued();
  });
  loop_ = &loop;
  context_ = &context;
  TakeQueued();  // commands posted before the loop ran
  if (!exitTaken_) loop.exec();
  EndSession(false);
  state_.idle = 1;
  // Objects the session left for deletion go with the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  loop_ = nullptr;
  context_ = nullptr;
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

void AccountWorker::Enqueue(Command command) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(command));
  }
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is full (never in practice): a wake-up is pending anyway.
  }
}

void AccountWorker::TakeQueued() {
  std::deque<Command> commands;
  {
    std::lock_guard lock(mutex_);
    commands.swap(queue_);
  }
  for (Command& command : commands) {
    if (command.word == kExit || command.delayMs <= 0) {
      Take(command.word, command.retrieveUid);
      continue;
    }
    // The timer belongs to the loop's context, so it dies with the thread.
    QTimer::singleShot(std::chrono::milliseconds(command.delayMs), context_,
                       [this, word = command.word, uid = command.retrieveUid] { Take(word, uid); });
  }
}

void AccountWorker::Post(const std::string& word, const std::string& retrieveUid, int delayMs) {
  if (exitRequested_) return;
  Enqueue({word, retrieveUid, delayMs});
}

void AccountWorker::RequestExit() {
  if (exitRequested_.exchange(true)) return;
  Enqueue({kExit, {}, 0});
}

bool AccountWorker::Wait(int milliseconds) {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(mutex_);
  if (milliseconds < 0) {
    finishedChanged_.wait(lock, [this] { return finished_; });
  } else {
    finishedChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_; });
  }
  return finished_;
}

void AccountWorker::EndSession(bool interrupted) {
  if (interrupted && session_ && state_.idle == 0)
    services_.status.ShowAccountStatus(account_.name, "Interrupted", model::AccountState::Interrupted);
  session_.reset();
  state_.currentIndex = 0;
}

void AccountWorker::Take(const std::string& word, const std::string& retrieveUid) {
  if (word == kExit) {
    EndSession(false);
    state_.idle = 1;
    exitTaken_ = true;
    if (loop_ != nullptr) loop_->quit();
    return;
  }
  if (exitRequested_) return;
  if (!firstCommand_) EndSession(word == kStop);
  firstCommand_ = false;
  if (word == kStop) {
    state_.idle = 1;
    return;
  }
  // Busy from the command on, with no idle moment between the old session
  // and the new one: a caller waiting for the worker to become idle would
  // take that moment for the end of this command.
  state_.idle = 0;
  session_ = StartSession(services_, state_, account_, word, retrieveUid);
}

}  // namespace sorvane::app
