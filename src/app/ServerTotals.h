#pragma once

#include <mutex>

namespace sorvane::app {

// The counts over all accounts that the status line, the progress bar, the
// new-mail sound and the tray show. The sessions change them from worker
// threads through their status events; the rest runs on the window's
// thread. Takes no other lock.
class ServerTotals {
 public:
  // Messages on the servers: the sum over accounts of their last listing.
  int servers() const;

  // A check's listing ended with `messages` on that server (or cached
  // records were taken in their place).
  void Listed(int messages);
  // A message left its server.
  void Deleted();
  // A check begins: the servers' total so far is the one the next new-mail
  // sound is measured against, and the listings count anew.
  void CheckStarting();
  // A stopped or interrupted check never shows fewer messages than the
  // last complete one did.
  void KeepLastListing();
  // The records were cleared: nothing listed is held any more.
  void Forget();
  // Whether the servers hold more messages than at the last sound; the
  // sound's total then follows.
  bool TakeNewMail();

  // A deletion run begins with `tagged` records to delete.
  void DeletionStarting(int tagged);
  // The records still tagged for deletion (the list's count).
  void TaggedLeft(int tagged);
  // One more tagged record is being deleted: the run's progress in percent,
  // or -1 when no run was started.
  int Deleting();

 private:
  mutable std::mutex mutex_;
  int servers_ = 0;
  int atLastSound_ = 0;
  int deleteTotal_ = 0;
  int remainingToDelete_ = 0;
};

}  // namespace sorvane::app
