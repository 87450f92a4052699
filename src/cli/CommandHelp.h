#pragma once

#include <optional>
#include <string>

namespace sorvane::cli {

// The usage of the whole program: the commands, the options that go
// anywhere on the line, the exit status and the status letters.
const std::string& ProgramUsage();

// The usage of one command, or of one of its subcommands (`subcommand` may
// be empty, or any word: an unknown one gives the command's usage). None for
// an unknown command.
std::optional<std::string> CommandUsage(const std::string& command, const std::string& subcommand = {});

}  // namespace sorvane::cli
