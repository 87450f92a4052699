#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "filter/Classifier.h"

namespace sorvane::filter {

// The classification thread: after a first pause it walks the message chain
// in rounds. Every message still waiting for its content tests gets one step
// per round; only when none waits does one message get its blocklist step,
// so the content of every message is judged before any DNS query, and DNS
// queries run one message at a time.
class ClassifierWorker {
 public:
  struct Pauses {
    std::chrono::milliseconds start{1000};
    std::chrono::milliseconds perMessage{1};
    std::chrono::milliseconds betweenRounds{750};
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
  // One round over the chain. Used by the thread and by callers that drive
  // the engine without the pauses.
  RoundResult Round();

 private:
  void Run();
  // Sleeps unless the stop flag is set meanwhile; false when it is.
  bool Pause(std::chrono::milliseconds length);

  model::ListStore& store_;
  Classifier& classifier_;
  Pauses pauses_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace sorvane::filter
