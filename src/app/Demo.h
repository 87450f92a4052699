#pragma once

#include <ostream>
#include <string>

namespace sorvane::app {

struct DemoResult {
  bool ok = false;
  std::string error;  // why not, naming the folder or server at fault
};

// Serves the *.eml files of `mailboxFolder` from a POP3 responder on a free
// loopback port, checks that mailbox with the real POP3 session and writes
// one tab-separated line per record to `out`: uid, size, the From line and
// the Subject line as received. Needs a ConsoleApplication.
DemoResult RunDemo(const std::string& mailboxFolder, bool verbose, std::ostream& out);

}  // namespace sorvane::app
