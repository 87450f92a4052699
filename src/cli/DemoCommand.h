#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

struct DemoResult {
  bool ok = false;
  std::string error;  // why not, naming the folder or server at fault
};

// Serves the *.eml files of `mailboxFolder` from a POP3 responder on a free
// loopback port and runs the whole engine on it in a temporary data folder,
// with the dictionaries of `dictionaryFolder`: check, classification to the
// end, save. Writes the record table (as `sorvane-cli check` does) to `out`,
// after a line of field names with `header`. Needs a ConsoleApplication.
DemoResult RunDemo(const std::string& mailboxFolder, const std::string& dictionaryFolder, bool verbose, bool header,
                   std::ostream& out);

// The command with its arguments: [--mailbox DIR] [--verbose] [--header].
// Without --mailbox it serves data/demo of the current folder, of the
// program's folder or a folder up to four above it (a build tree), or of the
// installation's data.
int RunDemoCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
