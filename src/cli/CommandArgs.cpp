/*
 * Sorts a command's words in one left-to-right pass. Plain words become operands in order, known
 * flags go into a set, and valued options take the text after '=' or the next word. An unknown
 * option, a value on a flag, a missing value or a repeat ends the pass with `problem` set and no
 * result.
 */
#include "cli/CommandArgs.h"

#include <algorithm>

namespace sorvane::cli {

namespace {
bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

std::optional<std::string> CommandArgs::Value(const std::string& option) const {
  auto found = values.find(option);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::optional<CommandArgs> ParseCommandArgs(const std::vector<std::string>& args, const KnownOptions& known,
                                            const std::string& command, std::string& problem) {
  CommandArgs parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone is an operand, as standard input is for many programs.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    // Only the first "--" ends the options; a later one is an operand.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // "--save=1" has the name "--save" but also an '=', so it fails below with "takes no value".
    if (Listed(known.flags, name) && equals == std::string::npos) {
      if (!parsed.flags.insert(name).second) {
        problem = command + ": " + name + " is given twice";
        return std::nullopt;
      }
      continue;
    }
    if (!Listed(known.valued, name)) {
      problem = Listed(known.flags, name) ? command + ": " + name + " takes no value"
                                         : "unknown option for " + command + ": " + arg;
      return std::nullopt;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      problem = command + ": " + name + " needs a value";
      return std::nullopt;
    }
    if (!parsed.values.emplace(name, value).second) {
      problem = command + ": " + name + " is given twice";
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace sorvane::cli
