#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::cli {

// The options one command (or subcommand) takes after its name.
struct KnownOptions {
  std::vector<std::string> flags;   // "--delete"
  std::vector<std::string> valued;  // "--timeout", given as "--timeout 5" or "--timeout=5"
};

// A command's arguments, sorted.
struct CommandArgs {
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  // Everything that is not an option, in order. After a lone "--" every
  // word is one, so a file may be called "--save".
  std::vector<std::string> operands;

  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> Value(const std::string& option) const;
};

// Sorts `args` by `known`; none, with `problem` naming `command` and the word
// at fault, for an unknown option, an option without its value, or an
// option given twice.
std::optional<CommandArgs> ParseCommandArgs(const std::vector<std::string>& args, const KnownOptions& known,
                                            const std::string& command, std::string& problem);

}  // namespace sorvane::cli
