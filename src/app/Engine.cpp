/*
 * Ties the mail engine together. Construction wires the store to the status relay, rules,
 * resolver, DNSBL checker, classifier and mail driver. Load reads the files once; Start then
 * configures the driver and starts the workers; Tick runs from the window's 100 ms timer; Shutdown
 * stops the workers, saves and clears. Errors raised while the store lock may be held go to the
 * deferred reporter, which is flushed with ShowPending wherever no lock is held.
 */
#include "app/Engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <set>

#include "app/ListRefresh.h"
#include "app/MailSettings.h"
#include "app/StartupFolders.h"
#include "common/TextUtil.h"
#include "platform/CaresResolver.h"
#include "store/Persistence.h"

namespace sorvane::app {

namespace {
// Ticks of the window's 100 ms timer. The list follows changed records
// within a second, so mail shows as soon as it is classified; the tray and
// the learning filter's save keep the slow cadence of about ten seconds.
constexpr int kListEveryTicks = 10;
constexpr int kSlowEveryTicks = 101;
constexpr const char* kMessagePage = "message.html";
}  // namespace

Engine::Engine(UserInterface& ui, EngineOptions options)
    : ui_(ui),
      options_(std::move(options)),
      relay_(ui),
      rules_(store_),
      resolver_(std::make_unique<platform::CaresResolver>()),
      dnsbl_(std::make_unique<filter::DnsblChecker>(store_, *resolver_)),
      classifier_(store_, filter::FilterServices{&dictionaries_, &rules_, dnsbl_.get(), &learning_.filter}),
      classifierWorker_(store_, classifier_, options_.classifierPauses),
      driver_(SessionServices{store_, relay_, deferred_, options_.quarantine, options_.transport,
                              options_.webmailProxyPort, options_.makeTransport},
              relay_.totals, ui_, DriverSettings{}) {
  // store_.status points at relay_, a member of this object, so the pointer stays valid for the
  // engine's life.
  store_.status = &relay_;
}

Engine::~Engine() { Shutdown(); }

store::Persistence Engine::Files() {
  store::Persistence persistence{store_, config_, dictionaries_, deferred_};
  persistence.dictionaryFolder = options_.dictionaryFolder;
  persistence.findMailClient = options_.findMailClient;
  persistence.learning = &learning_;
  return persistence;
}

bool Engine::Load() {
  store::Persistence persistence = Files();
  // loaded_ stays empty until Load runs, then holds whether LoadAll returned 1.
  loaded_ = store::LoadAll(persistence) == 1;
  // Shown before returning, so load errors appear even when loading failed.
  deferred_.ShowPending();
  if (!*loaded_) return false;
  auto lock = store_.Lock();
  filter::LoadRules(store_);
  return true;
}

bool Engine::Start() {
  // Load runs at most once: after a failed Load, each later Start returns false without retrying,
  // and once started it returns true.
  if (!loaded_ && !Load()) return false;
  if (!*loaded_ || started_) return *loaded_;
  PurgeExpiredQuarantine(config_);
  ConfigureDriver();
  LoadMessageCache();
  deferred_.ShowPending();
  driver_.StartWorkers();
  classifierWorker_.Start();
  started_ = true;
  return true;
}

void Engine::LoadMessageCache() {
  if (config_.messageCache == 0) {
    // Switched off: no mail is kept from an earlier run either.
    store::MessageCache::Remove(store::kMessageCacheFileName);
    return;
  }
  cache_ = std::make_unique<store::MessageCache>(store::kMessageCacheFileName);
  store::MessageCache::LoadReport report;
  {
    auto lock = store_.Lock();
    std::set<std::string> accounts;
    for (const model::MailAccount& account : store_.accounts)
      if (!account.disabled) accounts.insert(account.name);
    // The set names only enabled accounts, and the cache is read under the store lock.
    report = cache_->Load(store_, accounts);
  }
  const std::string name = std::string("'") + store::kMessageCacheFileName + "'";
  if (!report.problem.empty())
    deferred_.ReportError("The message cache " + name + " could not be used (" + report.problem +
                              "): its messages are fetched again.",
                          0);
  if (report.unusable > 0)
    deferred_.ReportError(common::Format("The message cache %s held %d records that could not be used; they are "
                                         "fetched again.",
                                         name.c_str(), report.unusable),
                          0);
  // Cached records count as listed and mark the list changed, so the next refresh shows them.
  if (report.records > 0) {
    relay_.totals.Listed(report.records);
    relay_.SetListChanged();
  }
}

void Engine::SaveMessageCache() {
  if (config_.messageCache == 0) {
    cache_.reset();
    store::MessageCache::Remove(store::kMessageCacheFileName);
    return;
  }
  // Created here when messageCache was switched on after Start, because LoadMessageCache made no
  // cache then.
  if (cache_ == nullptr) cache_ = std::make_unique<store::MessageCache>(store::kMessageCacheFileName);
  std::string problem;
  {
    auto lock = store_.Lock();
    cache_->Save(store_, problem);
  }
  if (!problem.empty())
    deferred_.ReportError(std::string("Could not save the message cache '") + store::kMessageCacheFileName +
                              "': " + problem,
                          0);
}

void Engine::ConfigureDriver() {
  mail::QuarantineStep* quarantine = options_.quarantine;
  if (quarantine == nullptr) {
    // A folder that is not usable makes each copy fail, and with it the
    // deletion: nothing is deleted without its copy.
    quarantine_ = std::make_unique<mail::QuarantineWriter>(store_, QuarantineSettingsOf(config_), deferred_);
    quarantine = quarantine_.get();
  }
  driver_.SetQuarantine(quarantine);
  platform::TransportOptions transport = options_.transport;
  // The configured certificate file replaces the options' extraCaFile only when one is set.
  if (!config_.trustedCertificates.empty()) transport.extraCaFile = config_.trustedCertificates;
  driver_.SetTransport(transport);
  driver_.settings().checkIntervalMinutes = config_.checkMail;
  driver_.settings().autoDelete = config_.autoDelete != 0;
}

void Engine::OptionsChanged() {
  if (!started_) return;
  // Workers are stopped before ConfigureDriver swaps the quarantine and transport, and restarted
  // after.
  driver_.StopForOptionsChange();
  deferred_.ShowPending();
  {
    auto lock = store_.Lock();
    learning_.filter.enabled = config_.learningFilter != 0;
  }
  ConfigureDriver();
  driver_.StartWorkers();
}

void Engine::SaveSettings() {
  store::Persistence persistence = Files();
  store::SaveAll(persistence);
  deferred_.ShowPending();
}

void Engine::Shutdown() {
  if (!started_) return;
  started_ = false;
  driver_.Stop();
  classifierWorker_.Stop();
  // Exit is requested of every worker before the save, but the workers are stopped only after
  // SaveAll and the cache save.
  for (const auto& worker : driver_.workers()) worker->RequestExit();
  // Lets a running learning-filter save finish before SaveAll writes the files.
  learningSaver_.Wait();
  store::Persistence persistence = Files();
  store::SaveAll(persistence);
  SaveMessageCache();
  driver_.StopWorkers();
  driver_.StopProxy();
  deferred_.ShowPending();
  {
    auto lock = store_.Lock();
    store_.ClearMessages();
  }
  // Opening with trunc empties message.html; the temporary stream closes at once.
  std::ofstream(kMessagePage, std::ios::trunc);
}

TickResult Engine::Tick() {
  TickResult result;
  deferred_.ShowPending();
  driver_.Tick();
  const bool slow = ++ticks_ >= kSlowEveryTicks;
  if (slow) ticks_ = 0;
  // For example, ticks 10, 20 through 100 refresh if something changed; tick 101 is slow, resets
  // ticks_ to 0 and may refresh as well.
  if ((slow || ticks_ % kListEveryTicks == 0) && relay_.changed.exchange(false)) result.refresh = Refresh();
  if (!slow) return result;
  result.slowTick = true;
  learningSaver_.Poll();
  return result;
}

RefreshOutcome Engine::Refresh() {
  // Also cleared here, so a direct Refresh call consumes pending changes too.
  relay_.changed = false;
  return RefreshEngine(store_, relay_.totals, driver_, ui_, currentBin_, config_.notifySound);
}

MailTotals Engine::TrayTotals() {
  MailTotals totals;
  totals.servers = relay_.totals.servers();
  // Deletions since the last call lower the seen count but never below zero; for example, seen 5
  // with 7 deletions gives 0.
  seenTotal_ = std::max(0, seenTotal_ - relay_.deletions.exchange(0));
  totals.seen = seenTotal_;
  // With no new mail and no check running, seen catches up to the server total, so later deletions
  // count from there.
  if (!totals.newMail() && !Checking()) seenTotal_ = totals.seen = totals.servers;
  return totals;
}

void Engine::MailSeen() {
  relay_.deletions = 0;
  seenTotal_ = relay_.totals.servers();
}

bool Engine::Settled() {
  if (!driver_.AllWorkersIdle()) return false;
  auto lock = store_.Lock();
  for (const model::MailMessage& message : store_.messages())
    if (!message.withdrawn && (!message.classified || !message.contentDone)) return false;
  return true;
}

bool Engine::WaitUntilSettled(std::chrono::milliseconds deadline, const std::function<bool()>& giveUp) {
  QDeadlineTimer timer(deadline.count());
  for (;;) {
    deferred_.ShowPending();
    if (Settled()) return true;
    if (timer.hasExpired() || (giveUp && giveUp())) return false;
    // Events are processed for up to 20 ms, then a 5 ms sleep follows, so queued events run while
    // waiting and giveUp is checked on each pass.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace sorvane::app
