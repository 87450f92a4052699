/*
 * Starts background saves of the learning database once its revision has held still across two
 * polls, and runs them on saving_.
 */
#include "app/LearningSaver.h"

namespace sorvane::app {

// Example: the last poll saw revision 7 and tags raise it to 9. This poll only records 9, and the
// next poll, still seeing 9, starts the save when there are changes. A busy lock defers the check
// without updating revisionSeen_.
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
    if (!SaveInSteps()) {
      failed_ = true;
      errors_.ShowAppMessage("Error Saving Learning Database", "Error", common::BoxButtons::Ok);
    }
    running_ = false;
  });
}

// The lessons are written under the lock, and the revision is taken there. The model is fitted
// without the lock, and SaveModel is given that revision.
bool LearningSaver::SaveInSteps() {
  uint64_t revision;
  {
    auto lock = store_.Lock();
    if (!learning_.SaveLessons()) return false;
    if (!learning_.filter.modelStale()) return true;
    revision = learning_.filter.revision();
  }
  std::optional<filter::LinearModel> model = store::LearningStore::FitSavedLessons();
  if (!model.has_value()) return false;
  auto lock = store_.Lock();
  return learning_.SaveModel(std::move(*model), revision);
}

void LearningSaver::Wait() {
  if (saving_.joinable()) saving_.join();
}

}  // namespace sorvane::app
