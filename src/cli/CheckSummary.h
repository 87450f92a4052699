#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/RecordTable.h"
#include "model/ListStore.h"

namespace sorvane::app {
class Engine;
}

namespace sorvane::cli {

// What a check did for one account.
struct AccountSummary {
  std::string account;
  bool checked = false;     // its check completed without an error
  std::string lastStatus;   // the account's last status text
  int messages = 0;         // held after the check
  int fresh = 0;            // of those, not seen by an earlier check
  int junk = 0;             // of those, judged junk
  int deleted = 0;          // taken off the server by the deletion
  int quarantined = 0;      // copies saved before deleting
  int tagged = 0;           // tagged for deletion and still on the server
  int errors = 0;           // times its status turned to an error
};

// The counts of every account in `accounts`: `seen` the rows after the
// check (before any deletion), `known` the uids an earlier check saw,
// `deleting` whether the tagged mail was removed. Reads the records still
// in the store (withdrawn ones included, so before a refresh); the caller
// holds the store lock.
std::vector<AccountSummary> CountAccounts(const std::vector<std::string>& accounts, const std::vector<RecordRow>& seen,
                                          const model::ListStore& store, const std::set<std::string>& known,
                                          bool deleting);

// Adds how each account's check ended, as the engine's result for it says
// once its worker has ended.
void AddOutcomes(std::vector<AccountSummary>& summaries, const app::Engine& engine);

// "Home: checked, 13 messages, 3 new, 2 junk, 2 deleted, 2 quarantined, 0 errors",
// or "Home: not checked (Error Connecting), ..." when its check did not complete.
std::string SummaryLine(const AccountSummary& summary);

}  // namespace sorvane::cli
