#pragma once

#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

// sorvane-cli account add | set | password | list | remove, with the words
// after "account". Works in the data folder: loads everything as at
// start-up, changes the accounts, saves everything as at exit. Bad input is
// named with exit code 2 and changes nothing; 1 when the data could not be
// loaded or saved. Passwords come from standard input, never from the line.
int RunAccountCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
