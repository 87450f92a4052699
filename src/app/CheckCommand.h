#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace sorvane::app {

struct CheckCommandOptions {
  bool deleteTagged = false;           // then Remove Deleted and wait for it
  std::string dictionaryFolder;        // empty: the data folder
  std::chrono::minutes deadline{30};   // for the check and the classification
};

// `sorvane-cli check`: loads everything from the current folder, checks every
// account, waits until every worker is idle and every record is classified,
// optionally removes the tagged mail, saves as at exit and prints the record
// table to `out`; with deletion, every message the check saw, each marked
// "deleted" or "kept" (PrintDeletionTable). Progress and errors go to
// stderr. Exit code: 0, or 1 when an account ended in error or nothing could
// be loaded.
int RunCheckCommand(const CheckCommandOptions& options, std::ostream& out);

}  // namespace sorvane::app
