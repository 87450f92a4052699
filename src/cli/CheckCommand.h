#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

struct CheckCommandOptions {
  bool deleteTagged = false;  // then Remove Deleted and wait for it
  bool verbose = false;       // every account's status as it changes
  bool header = false;        // a line of field names first
  // A server that sends nothing for this long is given up on.
  std::chrono::seconds timeout{120};
  std::string dictionaryFolder;       // empty: the data folder
  std::chrono::minutes deadline{30};  // for the check and the classification
};

// `sorvane-cli check`: loads everything from the current folder, checks every
// enabled account, waits until every worker is idle and every record is
// classified, optionally removes the tagged mail, saves as at exit and
// prints the record table to `out`; with deletion, every message the check
// saw, each marked "deleted" or "kept" (PrintDeletionTable). Errors go to
// `err` as they come, then one summary line per account (SummaryLine); with
// `verbose` the accounts' status lines as well. Ctrl-C stops the check, saves
// and says on `err` what was saved.
// Exit code: 0 when every enabled account was checked (and with deletion
// every tagged message deleted) and everything was saved; 130 when
// interrupted; 1 otherwise.
int RunCheck(const CheckCommandOptions& options, std::ostream& out, std::ostream& err);

// The command with its arguments: [--delete] [--verbose] [--header] [--timeout SECONDS].
int RunCheckCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
