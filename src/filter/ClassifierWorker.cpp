#include "filter/ClassifierWorker.h"

namespace sorvane::filter {

using model::MailMessage;

ClassifierWorker::ClassifierWorker(model::ListStore& store, Classifier& classifier, Pauses pauses)
    : store_(store), classifier_(classifier), pauses_(pauses) {}

ClassifierWorker::~ClassifierWorker() { Stop(); }

void ClassifierWorker::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void ClassifierWorker::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

bool ClassifierWorker::Pause(std::chrono::milliseconds length) {
  if (length.count() <= 0) return !stop_;
  // Short slices, so Stop never waits long.
  const auto until = std::chrono::steady_clock::now() + length;
  while (!stop_) {
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
  return false;
}

ClassifierWorker::RoundResult ClassifierWorker::Round() {
  RoundResult result;
  auto lock = store_.Lock();
  unsigned generation = store_.chainGeneration();
  auto& chain = store_.messages();
  for (auto it = chain.begin(); it != chain.end() && !stop_; ++it) {
    MailMessage& message = *it;
    if (message.withdrawn || !message.hasHeaders || message.contentDone) continue;
    result.contentSteps += classifier_.ClassifyStep(&message, lock);
    if (store_.chainGeneration() != generation) return result;
    if (pauses_.perMessage.count() > 0) {
      // The record stays pinned while the lock is let go for the pause.
      message.busy = 1;
      lock.unlock();
      Pause(pauses_.perMessage);
      lock.lock();
      if (store_.chainGeneration() != generation) return result;
      message.busy = 0;
    }
  }
  if (result.contentSteps > 0 || stop_ || store_.dnsblBusy) return result;

  // Nothing waited for its content tests: one blocklist step.
  store_.dnsblBusy = true;
  for (MailMessage& message : chain) {
    if (message.withdrawn || !message.hasHeaders || !message.contentDone || message.classified) continue;
    result.blocklistStep = classifier_.ClassifyStep(&message, lock) != 0;
    break;
  }
  store_.dnsblBusy = false;
  return result;
}

void ClassifierWorker::Run() {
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
