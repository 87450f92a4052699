#include "app/LearningSaver.h"

namespace sorvane::app {

void LearningSaver::Poll() {
  if (running_ || failed_) return;
  Wait();  // a finished save's thread
  auto lock = store_.TryLock();
  if (!lock.owns_lock()) return;  // busy: the next call looks again
  const uint64_t revision = learning_.filter.revision();
  const bool settled = revision == revisionSeen_;
  revisionSeen_ = revision;
  if (!settled || !learning_.filter.HasChanges()) return;
  running_ = true;
  saving_ = std::thread([this] {
    bool saved;
    {
      auto saveLock = store_.Lock();
      saved = learning_.Save();
    }
    if (!saved) {
      failed_ = true;
      errors_.ShowAppMessage("Error Saving Learning Database", "Error", common::BoxButtons::Ok);
    }
    running_ = false;
  });
}

void LearningSaver::Wait() {
  if (saving_.joinable()) saving_.join();
}

}  // namespace sorvane::app
