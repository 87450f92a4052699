#pragma once

#include <list>
#include <memory>
#include <string>

#include "app/AccountWorker.h"
#include "app/ServerTotals.h"
#include "app/UserInterface.h"
#include "model/ListStore.h"

namespace sorvane::app {

// The settings the mail check runs by.
struct DriverSettings {
  int checkIntervalMinutes = 0;  // automatic check; 0 = off
  bool autoDelete = false;       // remove tagged mail after every check
  std::string programFolder = ".";
  // The webmail proxy program, started by name from its folder.
  std::string proxyFolder = "hotpop";
  std::string proxyProgram = "pop3httpproxy";
  std::string updaterProgram = "updater";
};

// Runs the POP3 work of all accounts in parallel, one AccountWorker each:
// the Check Mail, Remove Deleted and Stop commands, fetching one message
// whole, the automatic check and deletion, and the local webmail proxy.
// Used from one thread (the window's, or the command line's main thread).
class MailDriver {
 public:
  MailDriver(SessionServices services, ServerTotals& totals, UserInterface& ui, DriverSettings settings);
  ~MailDriver();
  MailDriver(const MailDriver&) = delete;
  MailDriver& operator=(const MailDriver&) = delete;

  // The copy saved before each deletion, for the workers started from now on.
  void SetQuarantine(mail::QuarantineStep* quarantine) { services_.quarantine = quarantine; }
  // The connections' options (time-out, trusted certificates), for the
  // workers started from now on.
  void SetTransport(const platform::TransportOptions& transport) { services_.transport = transport; }
  // A worker for every enabled account (newest first), with the webmail
  // proxy started for the first webmail account.
  void StartWorkers();
  // Gives a command word to every worker, 100 ms apart; "Delete Mail" only
  // to the workers whose account has records tagged for deletion.
  void PostCommand(const std::string& word);
  // "Stop" to every worker, then DestroyWorkers.
  void StopWorkers();
  // Ends every worker's thread (waiting a few seconds at most).
  void DestroyWorkers();
  // No worker, or every worker idle or exiting.
  bool AllWorkersIdle() const;
  // Some worker's scan is running (its current index above 0).
  bool AnyScanning() const;

  void CheckMail();
  void RemoveDeleted();
  void Stop();
  // Fetches one message whole through its account's worker; 1 when handed
  // over. With `wait` it returns after the worker is idle again.
  int RetrieveWhole(const model::MailMessage& message, bool quiet, bool wait);
  // The window's 100 ms timer: automatic deletion (when every record is
  // classified) and the automatic check (when every worker is idle).
  void Tick();
  // After the options changed: a check still running no longer counts as
  // started, and every worker is stopped. StartWorkers follows, with the
  // new settings.
  void StopForOptionsChange();
  // Stops the webmail proxy if it was started (at exit).
  void StopProxy();

  bool checkStarted() const { return checkStarted_; }
  DriverSettings& settings() { return settings_; }
  const std::list<std::unique_ptr<AccountWorker>>& workers() const { return workers_; }
  AccountWorker* FindWorker(const std::string& accountName) const;

 private:
  // Starts the proxy; false when its module is missing and the user does
  // not install it (the account's worker is then not started).
  bool StartProxy();
  // Pumps events for `milliseconds`, or until `done` holds.
  template <typename Done>
  bool PumpUntil(Done done, int milliseconds);

  SessionServices services_;
  ServerTotals& totals_;
  UserInterface& ui_;
  DriverSettings settings_;
  std::list<std::unique_ptr<AccountWorker>> workers_;
  bool proxyStarted_ = false;
  bool checkStarted_ = false;
  int autoCheckTicks_ = 0;
};

}  // namespace sorvane::app
