#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "common/ErrorReporter.h"

namespace sorvane::cli {

struct LearnOptions {
  enum class Lesson { Junk, Good, Forget };
  Lesson lesson = Lesson::Junk;
  // Message files, and folders whose files are taken in name order (none
  // for Forget).
  std::vector<std::string> paths;
  // Where relative paths start (the paths are printed as given); empty: the
  // current folder.
  std::string inputFolder;
  // Where "dictionary.dat" and its word files are; empty: the data folder.
  std::string dictionaryFolder;
};

// `sorvane-cli learn --junk|--ham PATH...`: loads everything from the current
// folder (the data folder) as at start-up; takes each file as a "TOP n 500"
// fetch would give it and classifies it (without the DNS blocklists), then
// tags it as the user would: Junk (which teaches the lists and the learning
// filter) or Accept (good mail). `learn --forget` empties the learning
// filter. Prints one line that says what was learned, and saves everything.
// Files that cannot be read are named on `err` and skipped. Returns 0, or 1
// when a file could not be read or the data could not be loaded or saved.
int LearnFiles(const LearnOptions& options, std::ostream& out, std::ostream& err, common::ErrorReporter& errors);

// The command with its arguments: --junk PATH..., --ham PATH... or --forget.
int RunLearnCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
