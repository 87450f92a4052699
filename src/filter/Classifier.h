#pragma once

#include <mutex>
#include <string>

#include "filter/FilterServices.h"
#include "model/ListStore.h"

namespace sorvane::filter {

// Marks a message junk and learns from it: its checksum, sender and links go
// onto the lists (which re-marks the other messages that share them), and
// the relay addresses it came through count one more junk message. A message
// with `keepFlag` is left alone; a category already set stays.
void MarkJunk(model::MailMessage* message, const std::string& category);
// Sets (unless the message was restored) or clears the delete tag.
void SetDeleteTag(model::MailMessage* message, int on);
// The user says the message is not junk: its sender goes onto the whitelist
// and its checksum and links off the lists.
void UnJunk(model::MailMessage* message);

// The classification engine: a fixed sequence of tests, one small step per
// call, the first test that fires deciding the message's category.
class Classifier {
 public:
  Classifier(model::ListStore& store, FilterServices services) : store_(store), services_(services) {}

  // Performs the next step for one message; 0 when there is nothing to do
  // (no message, no headers yet, withdrawn, or complete). The caller holds
  // `lock` on the store; it is let go while blocklists are asked.
  int ClassifyStep(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  // The user's Accept and Friend commands (toggles); each runs one step.
  void ToggleAccept(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  void ToggleFriend(model::MailMessage* message, std::unique_lock<std::mutex>& lock);

 private:
  enum class Outcome { Stop, Finish };
  Outcome Step(model::MailMessage& message, std::unique_lock<std::mutex>& lock);
  Outcome BlocklistStep(model::MailMessage& message, std::unique_lock<std::mutex>& lock);
  Outcome ContentTests(model::MailMessage& message);
  // The body analysis; a checksum of 0 (no line entered it) becomes -1.
  static void AnalyzeBody(model::MailMessage& message);
  // Marks the message "Spam" for the reason given.
  static Outcome Spam(model::MailMessage& message, const std::string& reason);
  void Finish(model::MailMessage& message);
  void ForgetJunkLearning(model::MailMessage& message);

  model::ListStore& store_;
  FilterServices services_;
};

}  // namespace sorvane::filter
