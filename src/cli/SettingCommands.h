#pragma once

#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

// The settings commands, each with the words after its name. They work in
// the data folder: load everything as at start-up and, when they change
// something, save everything as at exit. Bad input is named with exit code
// 2 and changes nothing; 1 when the data could not be loaded or saved.

// show: every setting `set` changes, one "KEY VALUE" line each; passwords
// are never printed.
int RunShowCommand(const std::vector<std::string>& args, const CommandContext& context);

// set KEY VALUE (set AuthPasswd: the password from standard input)
int RunSetCommand(const std::vector<std::string>& args, const CommandContext& context);

// dnsbl add ZONE | remove ZONE | list [--header]
int RunDnsblCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
