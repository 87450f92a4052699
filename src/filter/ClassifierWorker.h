#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "filter/Classifier.h"

namespace sorvane::filter {

// The classification thread: after a first pause it works in rounds. Every
// message still waiting for its content tests gets one step per round; only
// when none waits does one message get its blocklist step, so the content of
// every message is judged before any DNS query, and DNS queries run one
// message at a time.
//
// The thread keeps the records waiting for each step in chain order, so a
// round costs what it does, not the length of the chain: it takes up the
// records appended since the last round and those whose headers have come,
// and it looks over the whole chain only when nothing else waits or once in
// a while (Pauses::recheck), for records a list change or the user sent back.
class ClassifierWorker {
 public:
  struct Pauses {
    std::chrono::milliseconds start{1000};
    std::chrono::milliseconds perMessage{1};
    std::chrono::milliseconds betweenRounds{750};
    // How long a record sent back to the classifier (a learned checksum, a
    // link taken off the list) may wait while other records keep it busy.
    std::chrono::milliseconds recheck{1000};
  };

  ClassifierWorker(model::ListStore& store, Classifier& classifier, Pauses pauses);
  ClassifierWorker(model::ListStore& store, Classifier& classifier) : ClassifierWorker(store, classifier, Pauses{}) {}
  ~ClassifierWorker();
  ClassifierWorker(const ClassifierWorker&) = delete;
  ClassifierWorker& operator=(const ClassifierWorker&) = delete;

  void Start();
  // Sets the stop flag and waits for the thread to end.
  void Stop();
  bool running() const { return running_; }

  struct RoundResult {
    int contentSteps = 0;        // steps of messages waiting for their content tests
    bool blocklistStep = false;  // none waited, and one message got its DNS step
  };
  // One round. Used by the thread and by callers that drive the engine
  // without the pauses.
  RoundResult Round();

 private:
  // A record's place in the chain: records are only appended, so the order
  // in which the thread first sees them is chain order.
  using Place = std::uint64_t;
  using Queue = std::map<Place, model::MailMessage*>;

  void Run();
  // Sleeps unless the stop flag is set meanwhile; false when it is.
  bool Pause(std::chrono::milliseconds length);
  // Brings the queues up to date with the chain (store lock held).
  void TakeUpRecords();
  // Files a record under the step it waits for, if any.
  void Sort(Place place, model::MailMessage& message);
  // Files every record of the chain afresh.
  void LookOverChain();
  // The pause after a content step; false when records left the chain
  // meanwhile (the queues are then void and were forgotten).
  bool PauseAfterStep(model::MailMessage& message, std::unique_lock<std::mutex>& lock);
  // False when records left the chain since the queues were filled; then
  // they are forgotten, to be filled afresh.
  bool QueuesValid();

  model::ListStore& store_;
  Classifier& classifier_;
  Pauses pauses_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;

  // Touched by Round() alone, under the store lock.
  Queue waitingForContent_;
  Queue waitingForBlocklist_;
  std::vector<std::pair<Place, model::MailMessage*>> waitingForHeaders_;
  size_t recordsSeen_ = 0;  // the chain's first records, the ones filed
  unsigned removalsSeen_ = 0;
  std::chrono::steady_clock::time_point lastLookOver_{};
};

}  // namespace sorvane::filter
