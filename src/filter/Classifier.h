#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "filter/FilterServices.h"
#include "model/ListStore.h"

namespace sorvane::filter {

// Marks a message junk. Of what the engine decides by itself it learns only
// the body checksum, so that exact copies are caught: a guess that put the
// sender and links on the lists would spread to every message sharing them.
// A message with `keepFlag` is left alone; a category already set stays.
void MarkJunk(model::ListStore& store, model::MailMessage& message, const std::string& category);
// Sets (unless the message was restored) or clears the delete tag.
void SetDeleteTag(model::MailMessage* message, int on);
// The user says the message is not junk: its sender goes onto the whitelist
// and its checksum and links off the lists.
void UnJunk(model::ListStore& store, model::MailMessage& message);

// The classification engine: a fixed sequence of tests, one small step per
// call, the first test that fires deciding the message's category.
class Classifier {
 public:
  Classifier(model::ListStore& store, FilterServices services) : store_(store), services_(services) {}

  // Performs the next step for one message; 0 when there is nothing to do
  // (no message, no headers yet, withdrawn, or complete). The caller holds
  // `lock` on the store; it is let go while blocklists are asked.
  int ClassifyStep(model::MailMessage* message, std::unique_lock<std::mutex>& lock) {
    return ClassifyStep(message, lock, Blocklists::Ask);
  }
  // The user's tags. Each teaches the lists and the learning filter, spreads
  // to the other messages as the lists do, and runs one step, but never the
  // blocklists' (a query may wait for seconds, and tags come from the
  // window's thread): that step is left to the classification thread.
  // Junk: the sender is rejected (and no longer a friend), the message is
  // learned as junk; untagging says it is good mail and protects it with
  // `keepFlag` from being junked again automatically.
  void ToggleJunk(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  void TagJunk(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  void UntagJunk(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  void ToggleAccept(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  void ToggleFriend(model::MailMessage* message, std::unique_lock<std::mutex>& lock);
  // The sender, or every sender of its domain, onto the reject list; the
  // message is learned as junk.
  void BlacklistSender(model::MailMessage* message, bool wholeDomain);
  // Teaches the learning filter the lesson alone (from the decoded parts,
  // made again when a judged message has let them go).
  void Teach(model::MailMessage& message, MailLearning::Lesson lesson);

 private:
  enum class Outcome { Stop, Finish };
  enum class Blocklists { Ask, Leave };
  int ClassifyStep(model::MailMessage* message, std::unique_lock<std::mutex>& lock, Blocklists blocklists);
  // The step of a tag.
  void TagStep(model::MailMessage* message, std::unique_lock<std::mutex>& lock) {
    ClassifyStep(message, lock, Blocklists::Leave);
  }
  Outcome Step(model::MailMessage& message, std::unique_lock<std::mutex>& lock);
  Outcome BlocklistStep(model::MailMessage& message, std::unique_lock<std::mutex>& lock);
  Outcome ContentTests(model::MailMessage& message);
  // No content test fired: the blocklists come next, unless they are done.
  static Outcome ContentPassed(model::MailMessage& message);
  // Mail of the friend list or the whitelist is good mail for the learning
  // filter, counted once.
  void LearnGoodOnce(const model::MailMessage& message);
  // The body analysis; a checksum of 0 (no line entered it) becomes -1, and
  // the store files the record under its checksum.
  void AnalyzeBody(model::MailMessage& message);
  // Marks the message "Spam" for the reason given.
  Outcome Spam(model::MailMessage& message, const std::string& reason);
  void Finish(model::MailMessage& message);
  void ForgetJunkLearning(model::MailMessage& message);
  // What the user's junk decision teaches: the message marked, its sender
  // rejected, its links listed unless good mail has them too, its relays
  // counted, and the learning filter.
  void TeachJunk(model::MailMessage& message, const std::string& category);
  // The normalised links of the messages the user holds for good: accepted,
  // from friends or whitelisted; `except` left out.
  std::unordered_set<std::string> GoodMailLinks(const model::MailMessage& except);

  model::ListStore& store_;
  FilterServices services_;
};

}  // namespace sorvane::filter
