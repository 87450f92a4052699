// sorvane-cli: the engine without a window.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CheckCommand.h"
#include "app/ClassifyCommand.h"
#include "app/ConfigCommands.h"
#include "app/ConsoleApplication.h"
#include "app/ConsoleText.h"
#include "app/ConsoleUi.h"
#include "app/DataFolder.h"
#include "app/Demo.h"
#include "app/LearnCommand.h"
#include "app/ParseCommand.h"
#include "app/QuarantineCommands.h"
#include "common/PrivateFiles.h"
#include "platform/ProgramFiles.h"

namespace {

using namespace sorvane;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// How many folders above the executable's own are searched for data/demo.
constexpr int kParentsSearched = 4;

const char* const kUsage =
    "Usage: sorvane-cli [--data-dir DIR] <command> [options]\n"
    "\n"
    "Commands:\n"
    "  check [--delete]  check every account, classify every message (DNS step included),\n"
    "                    with --delete then remove the tagged mail; save as at exit and print\n"
    "                    account, uid, from, subject, category, reason, status letters (with\n"
    "                    --delete every message seen, and 'deleted' or 'kept')\n"
    "  demo              serve a sample mailbox from a POP3 server on a loopback port,\n"
    "                    check it and list its messages (uid, size, From and Subject lines)\n"
    "  parse FILE        read one message file (LF or CR LF line ends) as \"TOP n 500\" would\n"
    "                    fetch it, parse it and print its fields, links and MIME parts\n"
    "  classify [--save] PATH...\n"
    "                    classify message files (a folder's files in name order) offline with\n"
    "                    everything the data folder holds and print file, category, reason and\n"
    "                    status letters and the learning filter's score ('-' when it gave none);\n"
    "                    with --save write the learned lists back\n"
    "  learn --junk|--ham PATH...\n"
    "                    take message files (a folder's files in name order) as tagged Junk or\n"
    "                    Accept: the learning filter and the lists learn from them; save\n"
    "  learn --forget    empty the learning filter\n"
    "  account add --name NAME --server SERVER --user USER [--address ADDR] [--disabled]\n"
    "                    add a POP3 account; its password is read from standard input\n"
    "  account list      print name, address, server, user and enabled/disabled per account\n"
    "  account remove NAME\n"
    "  set KEY VALUE     change a setting of sorvane.cfg: CheckMail, Quarantine, QuarantineDays,\n"
    "                    QuarantinePath, SMTPServer, Authenticate, AuthLogin, AutoDelete,\n"
    "                    ShowTextOnly or LearningFilter; 'set AuthPasswd' reads the password\n"
    "                    from standard input; 'set MessageCache 0' stops keeping messages\n"
    "                    between runs (1: keep)\n"
    "  dnsbl add ZONE    use a DNS blocklist zone; 'dnsbl remove ZONE' stops using it\n"
  "  quarantine        list the quarantined messages, newest first: quarantined date, path,\n"
  "                    category, date, account, from name, address, subject\n"
  "  restore PATH...   send quarantined messages (paths as 'quarantine' lists them) back to\n"
  "                    their accounts' addresses through the SMTP server; print each outcome\n"
    "\n"
    "Options of demo:\n"
    "  --mailbox DIR     the folder of *.eml files to serve (default: data/demo)\n"
    "  --verbose         show the account's status lines as well as errors\n"
    "\n"
    "  --data-dir DIR    the data folder (default: $SORVANE_DATA_DIR, the program's folder\n"
    "                    when it holds sorvane.cfg, else ~/.local/share/sorvane-voravovi)\n"
    "  --help            show this text\n"
    "  --version         show the program's version\n";

int Usage(const std::string& problem) {
  std::cerr << app::ConsoleText("sorvane-cli: " + problem) << "\n\n" << kUsage;
  return kExitUsage;
}

int Fail(const std::string& problem) {
  std::cerr << app::ConsoleText("sorvane-cli: " + problem) << "\n";
  return kExitFailed;
}

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// data/demo under the current folder, then beside the executable or up to
// four folders above it (a build tree), then in the source tree's data folder.
std::optional<std::string> FindDemoMailbox(std::vector<std::string>& searched) {
  const fs::path relative = "data/demo";
  std::error_code error;
  std::vector<fs::path> candidates = {fs::current_path(error) / relative};
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  for (int level = 0; level <= kParentsSearched && !dir.empty(); ++level) {
    candidates.push_back(dir / relative);
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  candidates.push_back(platform::ProgramDataFolder() / "demo");
  for (const fs::path& candidate : candidates) {
    searched.push_back(candidate.lexically_normal().string());
    if (IsFolder(candidate)) return searched.back();
  }
  return std::nullopt;
}

int RunDemo(const std::vector<std::string>& args) {
  std::optional<std::string> mailboxOption;
  bool verbose = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--verbose" || arg == "-v") {
      verbose = true;
    } else if (arg == "--mailbox") {
      if (i + 1 >= args.size()) return Usage("--mailbox needs a folder");
      mailboxOption = args[++i];
    } else if (arg.rfind("--mailbox=", 0) == 0) {
      mailboxOption = arg.substr(10);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else {
      return Usage("unknown option for demo: " + arg);
    }
  }

  std::string folder;
  if (mailboxOption) {
    folder = *mailboxOption;
  } else {
    std::vector<std::string> searched;
    auto found = FindDemoMailbox(searched);
    if (!found) {
      std::string list;
      for (const std::string& path : searched) list += "\n  " + path;
      return Fail("no demo mailbox folder found; looked in:" + list + "\nGive one with --mailbox DIR.");
    }
    folder = *found;
  }

  // The installation's dictionaries sit beside the demo mailbox.
  std::string dictionaries = std::filesystem::path(folder).parent_path().string();
  if (!std::filesystem::exists(std::filesystem::path(dictionaries) / "dictionary.dat"))
    dictionaries = platform::ProgramDataFolder().string();
  app::DemoResult result = app::RunDemo(folder, dictionaries, verbose, std::cout);
  return result.ok ? kExitOk : Fail(result.error);
}

int RunCheck(const std::string& dataDir, const std::vector<std::string>& args) {
  app::CheckCommandOptions options;
  for (const std::string& arg : args) {
    if (arg == "--delete") {
      options.deleteTagged = true;
    } else {
      return Usage("unknown option for check: " + arg);
    }
  }
  std::string error;
  if (app::EnterDataFolder(dataDir, error).empty()) return Fail(error);
  // A data folder without dictionaries uses the installation's.
  if (!fs::exists("dictionary.dat")) options.dictionaryFolder = platform::ProgramDataFolder().string();
  return app::RunCheckCommand(options, std::cout);
}

// Enters the data folder for a configuration or classify command and picks
// the dictionaries: the installation's when the data folder holds none.
bool EnterStoreFolder(const std::string& dataDir, std::string& dictionaryFolder, int& exitCode) {
  std::string error;
  if (app::EnterDataFolder(dataDir, error).empty()) {
    exitCode = Fail(error);
    return false;
  }
  if (!fs::exists("dictionary.dat")) dictionaryFolder = platform::ProgramDataFolder().string();
  return true;
}

using ConfigCommand = int (*)(const std::vector<std::string>&, app::CommandStreams, common::ErrorReporter&,
                              const std::string&);

int RunConfigCommand(ConfigCommand command, const std::string& dataDir, const std::vector<std::string>& args) {
  std::string dictionaries;
  int exitCode = kExitOk;
  if (!EnterStoreFolder(dataDir, dictionaries, exitCode)) return exitCode;
  app::ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  return command(args, app::CommandStreams{std::cin, std::cout, std::cerr}, ui, dictionaries);
}

int RunClassify(const std::string& dataDir, const std::vector<std::string>& args) {
  app::ClassifyOptions options;
  for (const std::string& arg : args) {
    if (arg == "--save") {
      options.save = true;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option for classify: " + arg);
    } else {
      options.paths.push_back(arg);
    }
  }
  if (options.paths.empty()) return Usage("classify needs message files or folders");
  // Relative paths start from the folder we were started in, not the data folder.
  std::error_code error;
  options.inputFolder = fs::current_path(error).string();
  int exitCode = kExitOk;
  if (!EnterStoreFolder(dataDir, options.dictionaryFolder, exitCode)) return exitCode;
  app::ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  return app::RunClassifyCommand(options, std::cout, std::cerr, ui);
}

int RunLearn(const std::string& dataDir, const std::vector<std::string>& args) {
  app::LearnOptions options;
  int lessons = 0;
  for (const std::string& arg : args) {
    if (arg == "--junk" || arg == "--ham" || arg == "--forget") {
      ++lessons;
      options.lesson = arg == "--junk"  ? app::LearnOptions::Lesson::Junk
                       : arg == "--ham" ? app::LearnOptions::Lesson::Good
                                        : app::LearnOptions::Lesson::Forget;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option for learn: " + arg);
    } else {
      options.paths.push_back(arg);
    }
  }
  if (lessons != 1) return Usage("learn needs one of --junk, --ham or --forget");
  const bool forget = options.lesson == app::LearnOptions::Lesson::Forget;
  if (forget && !options.paths.empty()) return Usage("learn --forget takes no files");
  if (!forget && options.paths.empty()) return Usage("learn needs message files or folders");
  // Relative paths start from the folder we were started in, not the data folder.
  std::error_code error;
  options.inputFolder = fs::current_path(error).string();
  int exitCode = kExitOk;
  if (!EnterStoreFolder(dataDir, options.dictionaryFolder, exitCode)) return exitCode;
  app::ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  return app::RunLearnCommand(options, std::cout, std::cerr, ui);
}

int RunParse(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (args.size() != 1) return Usage("parse needs exactly one message file");
  return app::RunParseCommand(args[0], std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  common::KeepNewFilesPrivate();
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ConsoleApplication application(argc, argv, "sorvane-cli", SORVANE_VERSION);

  std::string dataDir;
  if (!args.empty() && (args[0] == "--data-dir" || args[0].rfind("--data-dir=", 0) == 0)) {
    if (args[0] == "--data-dir") {
      if (args.size() < 2) return Usage("--data-dir needs a folder");
      dataDir = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else {
      dataDir = args[0].substr(11);
      args.erase(args.begin());
    }
    if (dataDir.empty()) return Usage("--data-dir needs a folder");
  }
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << "sorvane-cli " << SORVANE_VERSION << "\n";
    return kExitOk;
  }
  if (command == "demo") return RunDemo(std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "parse") return RunParse(std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "check") return RunCheck(dataDir, std::vector<std::string>(args.begin() + 1, args.end()));
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "classify") return RunClassify(dataDir, rest);
  if (command == "learn") return RunLearn(dataDir, rest);
  if (command == "account") return RunConfigCommand(app::RunAccountCommand, dataDir, rest);
  if (command == "set") return RunConfigCommand(app::RunSetCommand, dataDir, rest);
  if (command == "dnsbl") return RunConfigCommand(app::RunDnsblCommand, dataDir, rest);
  if (command == "quarantine") return RunConfigCommand(app::RunQuarantineCommand, dataDir, rest);
  if (command == "restore") return RunConfigCommand(app::RunRestoreCommand, dataDir, rest);
  return Usage("unknown command: " + command);
}
