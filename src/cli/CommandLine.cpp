/*
 * Turns sorvane-cli's argument list into one command run. TakeGlobalOptions first strips
 * --data-dir, --help and --version from anywhere before a "--", keeping every other word in order.
 * RunCommandLine then answers --version, sends help requests to PrintHelp, and looks up the first
 * remaining word in kCommands. Only a command that is found gets the data folder copied into its
 * own context, along with the words after its name. Usage problems go to UsageError before any
 * command runs.
 */
#include "cli/CommandLine.h"

#include <optional>

#include "cli/AccountCommand.h"
#include "cli/CheckCommand.h"
#include "cli/ClassifyCommand.h"
#include "cli/CommandHelp.h"
#include "cli/DemoCommand.h"
#include "cli/ExitCodes.h"
#include "cli/LearnCommand.h"
#include "cli/ListCommand.h"
#include "cli/ParseCommand.h"
#include "cli/QuarantineCommands.h"
#include "cli/SettingCommands.h"

namespace sorvane::cli {
namespace {

using Runner = int (*)(const std::vector<std::string>&, const CommandContext&);

// One dispatch entry: the word that selects it and the function that receives the words after that
// word plus the context, returning the exit code.
struct Command {
  const char* name;
  Runner run;
};

// FindCommand searches this in order with an exact, case-sensitive comparison, so a name listed
// twice would leave its later entry unreachable.
constexpr Command kCommands[] = {
    {"check", RunCheckCommand},     {"classify", RunClassifyCommand},     {"learn", RunLearnCommand},
    {"parse", RunParseCommand},     {"quarantine", RunQuarantineCommand}, {"restore", RunRestoreCommand},
    {"demo", RunDemoCommand},       {"show", RunShowCommand},             {"set", RunSetCommand},
    {"account", RunAccountCommand}, {"dnsbl", RunDnsblCommand},           {"list", RunListCommand},
};

// The line without the options that may stand anywhere.
struct GlobalOptions {
  // Set at most once; a second --data-dir fails the whole parse.
  std::optional<std::string> dataDir;
  bool help = false;
  bool version = false;
  // Every argument not taken as a global option, in the order given, including a "--" and
  // everything after it.
  std::vector<std::string> words;
};

std::optional<GlobalOptions> TakeGlobalOptions(const std::vector<std::string>& args, std::string& problem) {
  GlobalOptions options;
  bool optionsEnded = false;
  // Example: {"--data-dir", "/x", "check"} gives dataDir "/x" and words {"check"}, while {"check",
  // "--", "--help"} keeps "--help" as a word instead of setting help.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded) {
      options.words.push_back(arg);
      continue;
    }
    std::optional<std::string> dataDir;
    if (arg == "--") {
      // Kept: the command's own parser ends its options there too.
      optionsEnded = true;
      options.words.push_back(arg);
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--data-dir") {
      if (i + 1 >= args.size()) {
        problem = "--data-dir needs a folder";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like, so "--data-dir --help" names a folder
      // called "--help".
      dataDir = args[++i];
    } else if (arg.rfind("--data-dir=", 0) == 0) {
      // 11 is the length of "--data-dir=", so "--data-dir=" alone yields an empty folder, which is
      // refused below.
      dataDir = arg.substr(11);
    } else {
      options.words.push_back(arg);
    }
    // Only the two --data-dir forms reach the checks below.
    if (!dataDir) continue;
    if (dataDir->empty()) {
      problem = "--data-dir needs a folder";
      return std::nullopt;
    }
    if (options.dataDir) {
      problem = "--data-dir is given twice";
      return std::nullopt;
    }
    options.dataDir = dataDir;
  }
  return options;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// `help [COMMAND [SUBCOMMAND]]`, or --help after them.
int PrintHelp(const CommandContext& context, const std::vector<std::string>& topic) {
  if (topic.empty()) {
    context.io.out << ProgramUsage();
    return kExitOk;
  }
  // A second topic word selects a subcommand's usage; without one, an empty string is passed.
  const std::optional<std::string> usage = CommandUsage(topic[0], topic.size() > 1 ? topic[1] : "");
  if (!usage) return UsageError(context, "", "unknown command: " + topic[0]);
  context.io.out << *usage;
  return kExitOk;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, CommandContext context, const std::string& version) {
  std::string problem;
  const std::optional<GlobalOptions> options = TakeGlobalOptions(args, problem);
  if (!options) return UsageError(context, "", problem);
  // --version wins over everything else on the line, including help and an unknown command word;
  // only a malformed --data-dir is reported first.
  if (options->version) {
    context.io.out << "sorvane-cli " << version << "\n";
    return kExitOk;
  }
  const std::vector<std::string>& words = options->words;
  // A line of nothing but options, or one whose first word is "--", has no command; --help then
  // prints the program's usage instead of an error.
  if (words.empty() || words[0] == "--") {
    if (options->help) return PrintHelp(context, {});
    return UsageError(context, "", "no command given");
  }
  // With "help" as the command word, the words after it are the topic, and a --help anywhere
  // changes nothing.
  if (words[0] == "help") return PrintHelp(context, std::vector<std::string>(words.begin() + 1, words.end()));
  // --help together with a command word shows that command's usage; an unknown word is reported by
  // PrintHelp.
  if (options->help) return PrintHelp(context, words);
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) return UsageError(context, "", "unknown command: " + words[0]);
  // context is this function's own copy, so the folder override reaches only this command's run.
  if (options->dataDir) context.dataDir = *options->dataDir;
  return command->run(std::vector<std::string>(words.begin() + 1, words.end()), context);
}

}  // namespace sorvane::cli
