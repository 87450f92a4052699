#pragma once

#include <optional>
#include <string>

#include "app/MessageKey.h"
#include "filter/Classifier.h"
#include "model/ListStore.h"

namespace sorvane::app {

// The record with this key that is not withdrawn; null when none. The caller
// holds the store lock.
model::MailMessage* FindRecord(model::ListStore& store, const MessageKey& key);

// What the window shows of a record beside its row: the state of the tag
// buttons and what the questions and links need.
struct RecordState {
  bool hasHeaders = false;
  bool junkTag = false;
  bool friendTag = false;
  bool deleteTag = false;
  std::string category;
  std::string mark;
  std::string fromAddress;
  std::string subject;
};

// A record as the preview and a reply show it.
struct RenderedMessage {
  std::string page;  // the safe HTML page
  std::string text;  // the plain text
};

// The user's commands on one record, each with the learning it triggers.
// Each takes the store lock itself and returns false when the record is gone
// (withdrawn or destroyed since its row was drawn), doing nothing then.
// Used from the window's thread.
class TagCommands {
 public:
  TagCommands(model::ListStore& store, filter::Classifier& classifier) : store_(store), classifier_(classifier) {}

  std::optional<RecordState> State(const MessageKey& key);
  std::optional<RenderedMessage> Render(const MessageKey& key);

  // Junk on or off: the sender rejected and the message learned as junk, or
  // the message taken for good mail and protected from automatic junking.
  bool ToggleJunk(const MessageKey& key);
  // The delete tag on or off; a message taken off the delete list is never
  // tagged for deletion automatically again, one put on it counts as
  // classified.
  bool ToggleDelete(const MessageKey& key);
  bool ToggleAccept(const MessageKey& key);
  // The sender on or off the friend list; a "Restored" category goes.
  bool ToggleFriend(const MessageKey& key);
  // The sender, or with `wholeDomain` every sender of its domain, onto the
  // reject list (learned as junk) or the friend list. `pattern` receives the
  // entry added.
  bool Blacklist(const MessageKey& key, bool wholeDomain, std::string* pattern = nullptr);
  bool AddToFriends(const MessageKey& key, bool wholeDomain, std::string* pattern = nullptr);
  // "Y" becomes empty, anything else "Y".
  bool ToggleRead(const MessageKey& key);
  // The message was opened: "Y" unless it was forwarded or redirected
  // ("F", "R"). Returns whether the mark changed.
  bool MarkOpened(const MessageKey& key);
  // The user replied: "R".
  bool MarkReplied(const MessageKey& key);

 private:
  // Runs `command` on the record under the lock; false when it is gone.
  template <typename Command>
  bool OnRecord(const MessageKey& key, Command command);

  model::ListStore& store_;
  filter::Classifier& classifier_;
};

}  // namespace sorvane::app
