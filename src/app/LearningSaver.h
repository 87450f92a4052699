#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "common/ErrorReporter.h"
#include "model/ListStore.h"
#include "store/LearningStore.h"

namespace sorvane::app {

// Saves the learning database in the background once the lessons have
// stopped changing, so that a tag counts in the model while the program
// runs (the model is fitted again as the database is saved) and is kept if
// the program does not end cleanly. The save runs on a thread of its own,
// and holds the store lock only to write: the model is fitted without it
// (that takes a good part of a second for thousands of lessons), so the
// window and the classifier go on meanwhile.
class LearningSaver {
 public:
  LearningSaver(model::ListStore& store, store::LearningStore& learning, common::ErrorReporter& errors)
      : store_(store), learning_(learning), errors_(errors) {}
  // Waits for a save that runs.
  ~LearningSaver() { Wait(); }
  LearningSaver(const LearningSaver&) = delete;
  LearningSaver& operator=(const LearningSaver&) = delete;

  // Called now and then on one thread, without the store lock: starts a save
  // when something was learned and nothing more since the last call. After
  // a failed save it tries no more (the save at exit reports again).
  void Poll();
  // Waits for a save that runs (before saving on this thread).
  void Wait();

 private:
  // The save that runs on the thread: false when it failed.
  bool SaveInSteps();

  model::ListStore& store_;
  store::LearningStore& learning_;
  common::ErrorReporter& errors_;  // callable from any thread
  std::thread saving_;
  std::atomic<bool> running_ = false;
  std::atomic<bool> failed_ = false;
  uint64_t revisionSeen_ = 0;
};

}  // namespace sorvane::app
