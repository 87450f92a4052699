#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "common/ErrorReporter.h"

namespace sorvane::cli {

struct ClassifyOptions {
  // Message files, and folders whose files are taken in name order.
  std::vector<std::string> paths;
  // Where relative paths start (the paths are printed as given); empty: the
  // current folder.
  std::string inputFolder;
  // Write the lists back at the end, as at exit.
  bool save = false;
  // Print a line of field names first.
  bool header = false;
  // Where "dictionary.dat" and its word files are; empty: the data folder.
  std::string dictionaryFolder;
};

// `sorvane-cli classify`: loads everything from the current folder (the data
// folder) as at start-up, rules included; takes each file as a "TOP n 500"
// fetch would give it; classifies the messages in input order, each to the
// end (DNS blocklists included), with the real engine, which learns from
// its junk verdicts as it does in the program (re-marking the messages
// before); then prints one tab-separated line per file in input
// order: file, category ("" when none), reason, status letters ("-" when
// none), the learning filter's score with two decimals ("-" when it gave
// none). Files that cannot be read are named on `err` and skipped, as are
// the files of a folder that do not start with a message header. Returns
// 0; 1 when a file could not be read, or the data could not be loaded or
// (with `save`) saved.
int ClassifyFiles(const ClassifyOptions& options, std::ostream& out, std::ostream& err, common::ErrorReporter& errors);

// The command with its arguments: [--save] [--header] PATH...
int RunClassifyCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
