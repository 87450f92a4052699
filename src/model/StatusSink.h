#pragma once

#include <string>

namespace sorvane::model {

// Where an account's session stands, as its status row says.
enum class AccountState {
  Working,      // connecting, checking, fetching or deleting
  Completed,    // the session ended as it should
  Failed,       // it ended in an error (the row shows red)
  Interrupted,  // it was stopped before it ended
};

// What the main window offers the engine for showing progress. Callable from
// any thread; implementations never take the store lock.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Sets the account's status row.
  virtual void ShowAccountStatus(const std::string& account, const std::string& text, AccountState state) = 0;
  virtual void SetProgress(int percent) = 0;
  // A one-shot status text shown on the window's next timer tick.
  virtual void SetStatusLine(const std::string& text) = 0;
  // Records changed: the next refresh redraws the list.
  virtual void SetListChanged() = 0;
  // A check's listing of the account's server ended with `messages` there.
  virtual void MessagesListed(int /*messages*/) {}
  // A tagged message is about to be deleted from its server.
  virtual void DeletingMessage() {}
  // A message was deleted from its server.
  virtual void MessageDeleted() {}
};

}  // namespace sorvane::model
