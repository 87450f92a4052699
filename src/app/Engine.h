#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/DeferredReporter.h"
#include "app/ListRefresh.h"
#include "app/MailDriver.h"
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

// What one timer tick did.
struct TickResult {
  // The tick of the slow cadence (about every ten seconds): the tray follows.
  bool slowTick = false;
  // The refresh that ran on it because records had changed.
  std::optional<RefreshOutcome> refresh;
};

struct EngineOptions {
  // Where "dictionary.dat" and its word files are; empty: the data folder.
  std::string dictionaryFolder;
  // The classification thread's pauses (the window keeps the defaults so the
  // thread leaves the processor to it; the command line runs without them).
  filter::ClassifierWorker::Pauses classifierPauses{};
  platform::TransportOptions transport;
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

  // Loads everything (settings, configuration, lists, rules, and the cached
  // records), checks the quarantine and attachment folders, removes expired
  // quarantine entries, starts the workers and the classification thread.
  // False when loading failed.
  bool Start();
  // The exit order: Stop, the classification thread, "Exit" to the workers,
  // save everything (the message cache last), end the workers and the
  // webmail proxy, clear the records, empty "message.html".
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
  // changed.
  TickResult Tick();
  // Refreshes now (what the timer does when records changed).
  RefreshOutcome Refresh();

  // Every worker idle and every record classified (its DNS step included).
  bool Settled();
  // Runs the event loop until Settled(), the deadline, or `giveUp` (when
  // given) holds; whether it settled.
  bool WaitUntilSettled(std::chrono::milliseconds deadline, const std::function<bool()>& giveUp = {});

  model::ListStore& store() { return store_; }
  store::AppConfig& config() { return config_; }
  MailDriver& driver() { return driver_; }
  filter::Classifier& classifier() { return classifier_; }
  filter::DictionarySet& dictionaries() { return dictionaries_; }
  store::LearningStore& learning() { return learning_; }
  model::Bin currentBin = model::Bin::AllMessages;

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

  // Forwards what sessions and the engine show to the interface, and keeps
  // the list-changed flag.
  class StatusRelay : public model::StatusSink {
   public:
    explicit StatusRelay(UserInterface& ui) : ui_(ui) {}
    void ShowAccountStatus(const std::string& account, const std::string& text, long code) override {
      ui_.ShowAccountStatus(account, text, code);
    }
    void SetProgress(int percent) override { ui_.SetProgress(percent); }
    void SetStatusLine(const std::string& text) override { ui_.SetStatusLine(text); }
    void SetListChanged() override {
      changed = true;
      ui_.SetListChanged();
    }
    std::atomic<bool> changed{false};

   private:
    UserInterface& ui_;
  };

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
  filter::RuleSet rules_;
  std::unique_ptr<filter::Resolver> resolver_;
  std::unique_ptr<filter::DnsblChecker> dnsbl_;
  filter::Classifier classifier_;
  filter::ClassifierWorker classifierWorker_;
  std::unique_ptr<mail::QuarantineWriter> quarantine_;
  std::unique_ptr<store::MessageCache> cache_;
  MailDriver driver_;
  int ticks_ = 0;
  bool started_ = false;
};

}  // namespace sorvane::app
