#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/ErrorReporter.h"

namespace sorvane::app {

// The command line's configuration commands. Each works in the current
// folder (the data folder): it loads everything as at start-up, changes the
// configuration and saves everything as at exit. Bad input (an unknown key,
// a number that is not one, a missing or unknown name) is named on `err`
// with exit code 2 and changes nothing; 1 when the data could not be loaded
// or saved; 0 otherwise. Passwords come from the first line of `in`, never
// from the command line. Problems of the data files go to `errors`.
struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// account add --name NAME --server SERVER --user USER [--address ADDR] [--disabled]
// account list
// account remove NAME
int RunAccountCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                      const std::string& dictionaryFolder);

// set KEY VALUE (AuthPasswd: set AuthPasswd, the password on `in`)
int RunSetCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                  const std::string& dictionaryFolder);

// dnsbl add ZONE / dnsbl remove ZONE
int RunDnsblCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                    const std::string& dictionaryFolder);

}  // namespace sorvane::app
