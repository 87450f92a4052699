/*
 * Keeps the shared counters behind one mutex, which each method holds for its whole body. A check
 * calls CheckStarting, then Listed once per account, then KeepLastListing if it stopped early;
 * TakeNewMail compares against the total saved at the last sound.
 */
#include "app/ServerTotals.h"

#include <algorithm>

namespace sorvane::app {

int ServerTotals::servers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return servers_;
}

void ServerTotals::Listed(int messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The max lifts a count that Deleted drove below zero, so -2 followed by Listed(5) gives 5, not
  // 3.
  servers_ = std::max(0, servers_) + messages;
}

void ServerTotals::Deleted() {
  std::lock_guard<std::mutex> lock(mutex_);
  --servers_;
}

void ServerTotals::CheckStarting() {
  std::lock_guard<std::mutex> lock(mutex_);
  atLastSound_ = servers_;
  servers_ = 0;
}

void ServerTotals::KeepLastListing() {
  std::lock_guard<std::mutex> lock(mutex_);
  servers_ = std::max(servers_, atLastSound_);
}

void ServerTotals::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  servers_ = 0;
}

bool ServerTotals::TakeNewMail() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (servers_ <= atLastSound_) return false;
  atLastSound_ = servers_;
  return true;
}

void ServerTotals::DeletionStarting(int tagged) {
  std::lock_guard<std::mutex> lock(mutex_);
  deleteTotal_ = remainingToDelete_ = tagged;
}

void ServerTotals::TaggedLeft(int tagged) {
  std::lock_guard<std::mutex> lock(mutex_);
  remainingToDelete_ = tagged;
}

int ServerTotals::Deleting() {
  std::lock_guard<std::mutex> lock(mutex_);
  --remainingToDelete_;
  if (deleteTotal_ <= 0) return -1;
  // With 4 tagged, the first call leaves 3 remaining: (4 - 3) * 100 / 4 = 25.
  return (deleteTotal_ - remainingToDelete_) * 100 / deleteTotal_;
}

}  // namespace sorvane::app
