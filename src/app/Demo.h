#pragma once

#include <ostream>
#include <string>

namespace sorvane::app {

struct DemoResult {
  bool ok = false;
  std::string error;  // why not, naming the folder or server at fault
};

// Serves the *.eml files of `mailboxFolder` from a POP3 responder on a free
// loopback port and runs the whole engine on it in a temporary data folder,
// with the dictionaries of `dictionaryFolder`: check, classification to the
// end, save. Writes the record table (as `sorvane-cli check` does) to `out`.
// Needs a ConsoleApplication.
DemoResult RunDemo(const std::string& mailboxFolder, const std::string& dictionaryFolder, bool verbose,
                   std::ostream& out);

}  // namespace sorvane::app
