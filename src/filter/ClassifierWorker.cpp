/*
 * Runs the Classifier on a thread of its own, in rounds under the store lock. TakeUpRecords files
 * records into three queues by the stage they wait for, keyed by chain position; Round gives each
 * record waiting for content one step, then, only if no such step ran, one blocklist step. The
 * queues hold raw pointers, so QueuesValid drops them all whenever the store reports a removal,
 * and the next round files the chain afresh. Between steps the lock is let go with `busy` set on
 * the record.
 */
#include "filter/ClassifierWorker.h"

#include <iterator>

namespace sorvane::filter {

using model::MailMessage;

namespace {

// Checked again before each step, since the flags change between rounds and while the lock is let
// go.
bool WaitsForContent(const MailMessage& message) {
  return !message.withdrawn && message.hasHeaders && !message.contentDone;
}

bool WaitsForBlocklist(const MailMessage& message) {
  return !message.withdrawn && message.hasHeaders && message.contentDone && !message.classified;
}

}  // namespace

ClassifierWorker::ClassifierWorker(model::ListStore& store, Classifier& classifier, Pauses pauses)
    : store_(store), classifier_(classifier), pauses_(pauses) {}

ClassifierWorker::~ClassifierWorker() { Stop(); }

void ClassifierWorker::Start() {
  // A thread already running is left as it is.
  if (thread_.joinable()) return;
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void ClassifierWorker::Stop() {
  // Pause sees the flag within one slice, so the join waits at most about 50 ms plus a step in
  // progress.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

bool ClassifierWorker::Pause(std::chrono::milliseconds length) {
  // A zero or negative length does not sleep and only reports the stop flag.
  if (length.count() <= 0) return !stop_;
  // Short slices, so Stop never waits long.
  const auto until = std::chrono::steady_clock::now() + length;
  while (!stop_) {
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    // Sleeps in slices of at most 50 ms: a 750 ms pause is 15 slices.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
  return false;
}

// The queues -----------------------------------------------------------------

void ClassifierWorker::Sort(Place place, MailMessage& message) {
  // Withdrawn records and fully classified ones are filed nowhere.
  if (message.withdrawn) return;
  if (!message.hasHeaders) {
    // Headerless records wait in a plain list, scanned each round in TakeUpRecords.
    waitingForHeaders_.emplace_back(place, &message);
  } else if (!message.contentDone) {
    waitingForContent_.emplace(place, &message);
  } else if (!message.classified) {
    waitingForBlocklist_.emplace(place, &message);
  }
}

bool ClassifierWorker::QueuesValid() {
  // A changed removal count means queued pointers may point at removed records, so every queue is
  // dropped.
  if (store_.removals() == removalsSeen_) return true;
  waitingForContent_.clear();
  waitingForBlocklist_.clear();
  waitingForHeaders_.clear();
  // 0 makes the next TakeUpRecords look over the whole chain.
  recordsSeen_ = 0;
  removalsSeen_ = store_.removals();
  return false;
}

void ClassifierWorker::LookOverChain() {
  waitingForContent_.clear();
  waitingForBlocklist_.clear();
  waitingForHeaders_.clear();
  Place place = 0;
  for (MailMessage& message : store_.messages()) Sort(place++, message);
  recordsSeen_ = place;
  lastLookOver_ = std::chrono::steady_clock::now();
}

void ClassifierWorker::TakeUpRecords() {
  QueuesValid();
  auto& chain = store_.messages();
  const bool nothingWaits = waitingForContent_.empty() && waitingForBlocklist_.empty();
  // A full look-over after invalidation, a shrunk chain, empty queues or the recheck interval;
  // otherwise only the tail: with 10 seen and 13 in the chain, places 10 to 12 are filed.
  if (recordsSeen_ == 0 || recordsSeen_ > chain.size() || nothingWaits ||
      std::chrono::steady_clock::now() - lastLookOver_ >= pauses_.recheck) {
    LookOverChain();
    return;
  }
  // Appended since the last round.
  for (auto it = std::prev(chain.end(), static_cast<std::ptrdiff_t>(chain.size() - recordsSeen_)); it != chain.end();
       ++it)
    Sort(recordsSeen_++, *it);
  // Their headers came.
  std::erase_if(waitingForHeaders_, [this](const std::pair<Place, MailMessage*>& waiting) {
    MailMessage& message = *waiting.second;
    // Withdrawn records also leave the list; Sort then files them nowhere.
    if (!message.hasHeaders && !message.withdrawn) return false;
    Sort(waiting.first, message);
    return true;
  });
}

// Rounds ------------------------------------------------------------------------

bool ClassifierWorker::PauseAfterStep(MailMessage& message, std::unique_lock<std::mutex>& lock) {
  const unsigned generation = store_.chainGeneration();
  // The lock is let go between steps, without a pause too, so that a session
  // fetching the next records is not held up for a whole round. The record
  // stays pinned meanwhile.
  message.busy = 1;
  lock.unlock();
  // With no per-message pause the thread only yields, still letting others take the lock.
  if (pauses_.perMessage.count() > 0) {
    Pause(pauses_.perMessage);
  } else {
    std::this_thread::yield();
  }
  lock.lock();
  // A clear of the whole chain took the record with it.
  if (store_.chainGeneration() != generation) return QueuesValid();
  message.busy = 0;
  return QueuesValid();
}

ClassifierWorker::RoundResult ClassifierWorker::Round() {
  RoundResult result;
  auto lock = store_.Lock();
  TakeUpRecords();
  for (auto it = waitingForContent_.begin(); it != waitingForContent_.end() && !stop_;) {
    MailMessage& message = *it->second;
    if (WaitsForContent(message)) {
      const unsigned generation = store_.chainGeneration();
      result.contentSteps += classifier_.ClassifyStep(&message, lock);
      // A clear during the step or the pause ends the round, since the iterator and pointers may
      // be void.
      if (store_.chainGeneration() != generation || !PauseAfterStep(message, lock)) {
        QueuesValid();
        return result;
      }
      if (WaitsForContent(message)) {
        ++it;
        continue;
      }
    }
    const Place place = it->first;
    it = waitingForContent_.erase(it);
    // The record moved on: filed again under its next stage, or nowhere.
    Sort(place, message);
  }
  // A blocklist step runs only after a round with no content step; `dnsblBusy`, set on the store,
  // keeps another round from starting a second query while the lock is let go.
  if (result.contentSteps > 0 || stop_ || store_.dnsblBusy) return result;

  // Nothing waited for its content tests: one blocklist step, for the first
  // record in chain order that waits for it.
  store_.dnsblBusy = true;
  while (!waitingForBlocklist_.empty()) {
    const auto [place, message] = *waitingForBlocklist_.begin();
    waitingForBlocklist_.erase(waitingForBlocklist_.begin());
    // No longer waiting for blocklists: filed again where it now belongs and the next one is
    // tried.
    if (!WaitsForBlocklist(*message)) {
      Sort(place, *message);
      continue;
    }
    const unsigned generation = store_.chainGeneration();
    result.blocklistStep = classifier_.ClassifyStep(message, lock) != 0;
    // The lock was let go for the queries.
    if (store_.chainGeneration() == generation && QueuesValid()) Sort(place, *message);
    break;
  }
  store_.dnsblBusy = false;
  return result;
}

void ClassifierWorker::Run() {
  // The start pause runs once; a stop during it skips the rounds.
  if (Pause(pauses_.start)) {
    while (!stop_) {
      // After a blocklist step the next round starts at once.
      RoundResult round = Round();
      if (!Pause(round.blocklistStep ? pauses_.perMessage : pauses_.betweenRounds)) break;
    }
  }
  running_ = false;
}

}  // namespace sorvane::filter
