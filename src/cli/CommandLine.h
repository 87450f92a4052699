#pragma once

#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

// sorvane-cli's command line: takes the options that may stand anywhere
// (--data-dir DIR, --help, --version) out of `args`, then runs the command
// the first remaining word names with the rest. Returns the exit code.
// `context.dataDir` is filled from the line.
int RunCommandLine(const std::vector<std::string>& args, CommandContext context, const std::string& version);

}  // namespace sorvane::cli
