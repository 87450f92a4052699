#pragma once

#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

// sorvane-cli list show LIST | add LIST ENTRY | remove LIST ENTRY, LIST one
// of reject, friend, white, contact. Changes go through the filter's list
// operations (a sender added to one of reject, friend and white leaves the
// other two; removing an address a wildcard covers records its exception)
// and are saved as at exit. Prints what happened; bad input, or a change the
// list refuses, is named with exit code 2 and changes nothing.
int RunListCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
