#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AccountResults.h"
#include "app/DeferredReporter.h"
#include "app/LearningSaver.h"
#include "app/ListRefresh.h"
#include "app/MailDriver.h"
#include "app/StatusRelay.h"
#include "app/UserInterface.h"
#include "filter/ClassifierWorker.h"
#include "filter/DictionarySet.h"
#include "filter/Dnsbl.h"
#include "filter/Rules.h"
#include "mail/QuarantineWriter.h"
#include "model/Bins.h"
#include "model/ListStore.h"
#include "platform/MailClient.h"
#include "store/AppConfig.h"
#include "store/LearningStore.h"
#include "store/MessageCache.h"
#include "store/Persistence.h"

namespace sorvane::app {

// The messages on the servers against the total the user has seen: the
// tray shows new mail while there are more.
struct MailTotals {
  int servers = 0;
  int seen = 0;
  bool newMail() const { return servers > seen; }
};

// What one timer tick did.
struct TickResult {
  // The tick of the slow cadence (about every ten seconds): the tray follows.
  bool slowTick = false;
  // The list's refresh, when records had changed (at most once a second).
  std::optional<RefreshOutcome> refresh;
};

struct EngineOptions {
  // Where "dictionary.dat" and its word files are; empty: the data folder.
  std::string dictionaryFolder;
  // The classification thread's pauses (the window keeps the defaults so the
  // thread leaves the processor to it; the command line runs without them).
  filter::ClassifierWorker::Pauses classifierPauses{};
  platform::TransportOptions transport;
  // Makes each session's connection; empty: the platform's sockets.
  TransportFactory makeTransport = nullptr;
  int webmailProxyPort = mail::kWebmailProxyPort;
  // Asks the desktop for its mail program; empty: not asked.
  std::function<std::optional<std::string>()> findMailClient = platform::FindDefaultMailClient;
  // The copy saved before each deletion; null: the quarantine folder of the
  // configuration.
  mail::QuarantineStep* quarantine = nullptr;
};

// The application object that the desktop program and the command line
// share: the store, the settings, the filter's services, the classification
// thread and the mail workers, with the start-up and exit order. Works in the
// current folder (the data folder). Used from one thread.
class Engine {
 public:
  Engine(UserInterface& ui, EngineOptions options);
  // Shuts down if still running.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Loads the settings, the configuration, the lists and the rules; false
  // when loading failed. Asks nothing: between Load and Start the caller
  // checks the quarantine and attachment folders (PrepareFolders in
  // app/StartupFolders.h) where it can show their questions.
  bool Load();
  // Loads first unless Load ran; then removes expired quarantine entries,
  // takes the cached records, starts the workers and the classification
  // thread. False when loading failed.
  bool Start();
  // The exit order: Stop, the classification thread, "Exit" to the workers,
  // the learning database's background save, save everything (the message
  // cache last), end the workers and the webmail proxy, clear the records,
  // empty "message.html".
  void Shutdown();

  // After the options dialog changed the configuration (or the accounts):
  // the workers restart with the new settings, and the learning filter is
  // switched on or off as they say.
  void OptionsChanged();
  // Saves the settings, the configuration and the lists now (what the
  // options dialog's OK does); failures are reported.
  void SaveSettings();

  void CheckMail() { driver_.CheckMail(); }
  void RemoveDeleted() { driver_.RemoveDeleted(); }
  void Stop() { driver_.Stop(); }
  // The window's 100 ms timer: the errors and boxes the workers recorded, the
  // driver's timer work, and on every 101st tick a refresh when records
  // changed and a save of the learning database in the background when the
  // lessons changed and have rested since the tick before.
  TickResult Tick();
  // Refreshes now (what the timer does when records changed).
  RefreshOutcome Refresh();

  // The totals for the tray. The seen total first follows the deletions
  // made since the last call and, while no account checks, the servers'
  // total down (mail deleted or read elsewhere).
  MailTotals TrayTotals();
  // The messages on the servers (their last listings) and the deletion
  // run's progress.
  ServerTotals& totals() { return relay_.totals; }
  // The user looked at the list (chose a bin): all the servers hold counts
  // as seen.
  void MailSeen();

  // Some account's session runs (a worker is not idle).
  bool Checking() const { return !driver_.AllWorkersIdle(); }
  // Every worker idle and every record classified (its DNS step included).
  bool Settled();
  // Runs the event loop until Settled(), the deadline, or `giveUp` (when
  // given) holds; whether it settled.
  bool WaitUntilSettled(std::chrono::milliseconds deadline, const std::function<bool()>& giveUp = {});

  // How the account's check stands, or how it ended once every worker is
  // idle (its last status, the error it showed). Callable from any thread.
  AccountResult accountResult(const std::string& account) const { return relay_.results.Of(account); }

  model::ListStore& store() { return store_; }
  store::AppConfig& config() { return config_; }
  MailDriver& driver() { return driver_; }
  filter::Classifier& classifier() { return classifier_; }
  filter::DictionarySet& dictionaries() { return dictionaries_; }
  store::LearningStore& learning() { return learning_; }
  // The bin the list shows: the refresh counts it as shown.
  model::Bin currentBin() const { return currentBin_; }
  void SetCurrentBin(model::Bin bin) { currentBin_ = bin; }

 private:
  // The data files and services that loading and saving work with.
  store::Persistence Files();
  // Hands the configuration's quarantine and timer settings to the driver
  // (its workers must be stopped).
  void ConfigureDriver();
  // The records of the enabled accounts from the message cache, before the
  // first check; with the cache switched off, its file goes.
  void LoadMessageCache();
  // Brings the message cache in line with the chain (at exit).
  void SaveMessageCache();

  UserInterface& ui_;
  // What the workers, loading and saving report, shown by Tick() and the
  // other entry points once the store lock is free.
  DeferredReporter deferred_{ui_};
  EngineOptions options_;
  StatusRelay relay_;
  model::ListStore store_;
  store::AppConfig config_;
  filter::DictionarySet dictionaries_;
  store::LearningStore learning_;
  LearningSaver learningSaver_{store_, learning_, deferred_};
  filter::RuleSet rules_;
  std::unique_ptr<filter::Resolver> resolver_;
  std::unique_ptr<filter::DnsblChecker> dnsbl_;
  filter::Classifier classifier_;
  filter::ClassifierWorker classifierWorker_;
  std::unique_ptr<mail::QuarantineWriter> quarantine_;
  std::unique_ptr<store::MessageCache> cache_;
  MailDriver driver_;
  model::Bin currentBin_ = model::Bin::AllMessages;
  int seenTotal_ = 0;
  int ticks_ = 0;
  std::optional<bool> loaded_;
  bool started_ = false;
};

}  // namespace sorvane::app
