/*
 * Runs one AccountWorker per enabled account and posts commands to them 100 ms apart. It decides
 * idleness from the workers' flags, and its 100 ms Tick drives automatic deletion after a check
 * and the periodic check. PumpUntil spins the Qt event loop where the driver must wait.
 * checkStarted_ links CheckMail to the automatic deletion, and proxyStarted_ makes the webmail
 * proxy start once and stop once.
 */
#include "app/MailDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <limits>

#include "mail/Pop3Session.h"
#include "mail/Webmail.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

namespace command = mail::pop3_command;

namespace {
constexpr int kCommandSpacingMs = 100;
constexpr int kBusyRetryMs = 500;
constexpr int kDestroyWaitMs = 5000;
constexpr int kProxyStartPauseMs = 200;
constexpr int kProxyStopWaitMs = 10000;
constexpr const char* kStop = "Stop";
}  // namespace

MailDriver::MailDriver(SessionServices services, ServerTotals& totals, UserInterface& ui, DriverSettings settings)
    : services_(services), totals_(totals), ui_(ui), settings_(std::move(settings)) {}

MailDriver::~MailDriver() { DestroyWorkers(); }

// Polls `done`, processing events for up to 10 ms and then sleeping 1 ms each round. It returns
// false only when the deadline passes first.
template <typename Done>
bool MailDriver::PumpUntil(Done done, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Returns the first worker with that account name, or null.
AccountWorker* MailDriver::FindWorker(const std::string& accountName) const {
  for (const auto& worker : workers_)
    if (worker->accountName() == accountName) return worker.get();
  return nullptr;
}

// Workers ----------------------------------------------------------------------

void MailDriver::StartWorkers() {
  // The accounts are copied under the lock, so starting the proxy, which may ask questions, runs
  // without the lock.
  std::vector<model::MailAccount> accounts;
  {
    auto lock = services_.store.Lock();
    accounts = services_.store.accounts;
  }
  for (const model::MailAccount& account : accounts) {
    if (account.disabled) continue;
    auto worker = std::make_unique<AccountWorker>(services_, account);
    bool start = true;
    // A webmail worker whose proxy failed is kept but never started. Workers are pushed to the
    // front, so their order is the reverse of the accounts.
    if (IsWebmailAccount(account) && !proxyStarted_) start = StartProxy();
    if (start) worker->Start();
    workers_.push_front(std::move(worker));
  }
}

void MailDriver::PostCommand(const std::string& word) {
  int delay = 0;
  for (const auto& worker : workers_) {
    // For a deletion, only workers whose account has tagged records get the command. A worker that
    // is skipped does not add to the delay, so with three workers and the middle one skipped the
    // delays are 0 and 100 ms.
    if (word == command::kDeleteMail) {
      bool tagged = false;
      auto lock = services_.store.Lock();
      for (const model::MailMessage& message : services_.store.messages())
        if (message.account == worker->accountName() && message.deleteTag) tagged = true;
      if (!tagged) continue;
    }
    // The worker is busy from now on, not only once it took the command.
    // Not for "Stop": a worker idle after an error would be taken for one
    // stopped in the middle of its work and show "Interrupted" instead.
    if (worker->started() && word != kStop) worker->MarkBusy();
    worker->Post(word, {}, delay);
    delay += kCommandSpacingMs;
  }
}

void MailDriver::StopWorkers() {
  PostCommand(kStop);
  DestroyWorkers();
}

// Every worker is asked to exit before any is waited on, so the waits of up to 5 s each overlap.
// The list is cleared even if a wait times out.
void MailDriver::DestroyWorkers() {
  for (const auto& worker : workers_) worker->RequestExit();
  for (const auto& worker : workers_) worker->Wait(kDestroyWaitMs);
  workers_.clear();
}

void MailDriver::StopForOptionsChange() {
  // Clearing checkStarted_ keeps Tick from deleting after a check cut short by the restart.
  if (!AllWorkersIdle()) checkStarted_ = false;
  StopWorkers();
}

// Workers asked to exit count as idle, and an empty list is idle.
bool MailDriver::AllWorkersIdle() const {
  // A worker never started (its webmail proxy missing) runs no session and never becomes idle.
  for (const auto& worker : workers_)
    if (worker->started() && !worker->exitRequested() && !worker->idle()) return false;
  return true;
}

bool MailDriver::AnyScanning() const {
  for (const auto& worker : workers_)
    if (worker->currentIndex() > 0) return true;
  return false;
}

// Commands ---------------------------------------------------------------------------

void MailDriver::CheckMail() {
  bool noAccounts;
  {
    auto lock = services_.store.Lock();
    noAccounts = services_.store.accounts.empty();
  }
  // With no accounts, the options editor is opened, and the check goes on only if accounts were
  // added there.
  if (noAccounts) {
    ui_.ShowAppMessage("No Accounts Defined", "Error", common::BoxButtons::Ok);
    ui_.EditOptions();
    auto lock = services_.store.Lock();
    if (services_.store.accounts.empty()) return;
  }
  ui_.ShowStopControls(true);
  ui_.SetStatusLine("");
  totals_.CheckStarting();
  PostCommand(command::kCheckMail);
  checkStarted_ = true;
}

void MailDriver::RemoveDeleted() {
  ui_.ShowStopControls(true);
  ui_.SetProgress(0);
  {
    auto lock = services_.store.Lock();
    int tagged = 0;
    // Every record is counted, withdrawn ones included.
    for (const model::MailMessage& message : services_.store.messages()) tagged += message.deleteTag != 0;
    totals_.DeletionStarting(tagged);
  }
  PostCommand(command::kDeleteMail);
}

void MailDriver::Stop() {
  checkStarted_ = false;
  // Resetting the tick count restarts the interval for the periodic check.
  autoCheckTicks_ = 0;
  ui_.ShowStopControls(false);
  PostCommand(kStop);
  ui_.SetStatusLabel("Mail Checking Stopped");
  totals_.KeepLastListing();
}

// Returns 0 when the account has no started worker or it stays busy for 500 ms, and 1 once the
// request is posted. With `wait`, it pumps events until the worker is idle, without a practical
// limit.
int MailDriver::RetrieveWhole(const model::MailMessage& message, bool quiet, bool wait) {
  ui_.SetProgress(0);
  AccountWorker* worker = FindWorker(message.account);
  if (worker == nullptr || !worker->started()) return 0;
  if (!worker->idle()) {
    PumpUntil([worker] { return worker->idle(); }, kBusyRetryMs);
    if (!worker->idle()) return 0;
  }
  if (!quiet) ui_.ShowWaitCursor(true);
  worker->MarkBusy();
  worker->Post(command::kRetrieveMessage, message.uid);
  if (!quiet) ui_.ShowAppMessage("Retrieving Message.", "Please Wait", common::BoxButtons::Ok);
  if (wait) PumpUntil([worker] { return worker->idle(); }, std::numeric_limits<int>::max());
  ui_.ShowWaitCursor(false);
  return 1;
}

void MailDriver::Tick() {
  // Deletion follows a check only once every worker is idle and every live record is classified,
  // and it runs once per check.
  if (settings_.autoDelete && checkStarted_ && AllWorkersIdle()) {
    bool tagged = false;
    bool unclassified = false;
    {
      auto lock = services_.store.Lock();
      for (const model::MailMessage& message : services_.store.messages()) {
        if (message.withdrawn) continue;
        tagged = tagged || message.deleteTag;
        unclassified = unclassified || !message.classified;
      }
    }
    if (tagged && !unclassified) {
      checkStarted_ = false;
      RemoveDeleted();
    }
  }
  if (settings_.checkIntervalMinutes > 0) {
    ++autoCheckTicks_;
    // At 10 ticks a second, 5 minutes means 3000 ticks, so the check comes on tick 3001. While a
    // worker is busy the count keeps rising, and the check comes on the first idle tick.
    if (autoCheckTicks_ > settings_.checkIntervalMinutes * 600 && AllWorkersIdle()) {
      autoCheckTicks_ = 0;
      CheckMail();
      checkStarted_ = true;
    }
  }
}

// The webmail proxy --------------------------------------------------------------------

bool MailDriver::StartProxy() {
  const QDir folder(QString::fromStdString(settings_.programFolder + "/" + settings_.proxyFolder));
  const QString program = folder.filePath(QString::fromStdString(settings_.proxyProgram));
  // Each Yes runs the updater and then tests the program again. No, or an updater that fails to
  // start, gives up.
  while (!QFileInfo(program).isExecutable()) {
    if (ui_.ShowAppMessage("Hotmail Module not installed. Download and install it?", "Message",
                           common::BoxButtons::YesNo) != common::BoxAnswer::Yes)
      return false;
    QDir().mkpath(folder.path());
    QProcess updater;
    updater.setWorkingDirectory(folder.path());
    updater.start(QString::fromStdString(settings_.programFolder + "/" + settings_.updaterProgram),
                  {QStringLiteral("-verbose"), QStringLiteral("-loadinstall")});
    updater.waitForFinished(-1);
    if (updater.error() == QProcess::FailedToStart) return false;
  }
  // The proxy runs detached in its folder, and the 200 ms pause gives it time before the first
  // session connects.
  if (!QProcess::startDetached(program, {}, folder.path())) return false;
  proxyStarted_ = true;
  QThread::msleep(kProxyStartPauseMs);
  return true;
}

void MailDriver::StopProxy() {
  if (!proxyStarted_) return;
  // The flag is cleared first, so a failed connection still makes any later call do nothing.
  proxyStarted_ = false;
  mail::WorkerState worker;
  mail::Pop3Session session(std::make_unique<platform::QtTransport>(services_.transport),
                            mail::Pop3Context{services_.store, worker, services_.status, services_.errors},
                            mail::Pop3Login{"", "", "", mail::kWebmailProxyHost}, command::kShutDown);
  if (!session.Start(mail::kWebmailProxyHost, services_.webmailProxyPort, common::TlsMode::Plain)) return;
  // Waits up to 10 s for the shutdown session to end or lose its handle.
  PumpUntil([&session] { return !session.isActive() || !session.HandleValid(); }, kProxyStopWaitMs);
}

}  // namespace sorvane::app
