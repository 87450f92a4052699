#pragma once

#include <atomic>
#include <string>

#include "app/AccountResults.h"
#include "app/ServerTotals.h"
#include "app/UserInterface.h"
#include "model/StatusSink.h"

namespace sorvane::app {

// Where the sessions and the engine report: forwards what is shown to the
// interface, and keeps what the engine reads back (the accounts' results,
// the servers' totals, the list-changed flag, the deletions not yet taken
// off the tray's seen total). Callable from any thread; never takes the
// store lock.
class StatusRelay : public model::StatusSink {
 public:
  explicit StatusRelay(UserInterface& ui) : ui_(ui) {}

  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override;
  void SetProgress(int percent) override { ui_.SetProgress(percent); }
  void SetStatusLine(const std::string& text) override { ui_.SetStatusLine(text); }
  void SetListChanged() override;
  void MessagesListed(int messages) override { totals.Listed(messages); }
  void DeletingMessage() override;
  void MessageDeleted() override;

  AccountResults results;
  ServerTotals totals;
  std::atomic<bool> changed{false};
  std::atomic<int> deletions{0};

 private:
  UserInterface& ui_;
};

}  // namespace sorvane::app
