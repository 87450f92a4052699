#include "cli/DemoCommand.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/Engine.h"
#include "app/StartupFolders.h"
#include "cli/CommandArgs.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/ExitCodes.h"
#include "cli/RecordTable.h"
#include "demo/DemoDataFolder.h"
#include "demo/DemoServer.h"

namespace sorvane::cli {
namespace {

namespace fs = std::filesystem;
// The longest wait for the engine to settle after the check starts; past it, the demo fails with a
// timeout message.
constexpr std::chrono::seconds kDemoDeadline{120};
// How many folders above the executable's own are searched for data/demo.
constexpr int kParentsSearched = 4;

// A data folder of its own for one run, the current folder meanwhile.
class TemporaryDataFolder {
 public:
  // On every failure path ok() stays false; the current folder changes only once the unique folder
  // exists.
  TemporaryDataFolder() {
    std::error_code error;
    previous_ = fs::current_path(error);
    std::string pattern = (fs::temp_directory_path(error) / "sorvane-demo-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the folder it
    // created.
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    fs::current_path(path_, error);
    // If the folder cannot be entered, path_ is cleared and ok() reports failure.
    if (error) path_.clear();
  }
  // Returns to the folder that was current at construction before deleting the temporary one, so
  // the process never stays inside a removed folder.
  ~TemporaryDataFolder() {
    std::error_code error;
    if (!previous_.empty()) fs::current_path(previous_, error);
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  bool ok() const { return !path_.empty(); }

 private:
  fs::path previous_;
  fs::path path_;
};

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// data/demo under the current folder, then beside the executable or up to
// four folders above it (a build tree), then in the installation's data.
std::optional<std::string> FindDemoMailbox(const std::string& installData, std::vector<std::string>& searched) {
  const fs::path relative = "data/demo";
  std::error_code error;
  // Candidates in search order. The first existing folder wins, and every path tried up to and
  // including it is recorded in searched for the error message.
  std::vector<fs::path> candidates = {fs::current_path(error) / relative};
  // The executable's folder via /proc/self/exe; if that link cannot be read, dir is empty and the
  // loop adds nothing.
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  // Levels 0 to kParentsSearched, stopping early at the root. For /opt/b/bin/x this adds
  // /opt/b/bin/data/demo, /opt/b/data/demo, /opt/data/demo and /data/demo, then stops because / is
  // its own parent.
  for (int level = 0; level <= kParentsSearched && !dir.empty(); ++level) {
    candidates.push_back(dir / relative);
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  candidates.push_back(fs::path(installData) / "demo");
  for (const fs::path& candidate : candidates) {
    // The normalized form is both what is recorded and what is returned.
    searched.push_back(candidate.lexically_normal().string());
    if (IsFolder(candidate)) return searched.back();
  }
  return std::nullopt;
}

}  // namespace

DemoResult RunDemo(const std::string& mailboxFolder, const std::string& dictionaryFolder, bool verbose, bool header,
                   std::ostream& out) {
  DemoResult result;
  std::vector<demo::DemoServer::Message> mailbox;
  if (!demo::DemoServer::LoadMailbox(mailboxFolder, mailbox, result.error)) return result;
  demo::DemoServer server(std::move(mailbox), demo::kDemoUser, demo::kDemoPassword);
  if (!server.Start()) {
    result.error = "cannot listen on 127.0.0.1: " + server.errorText();
    return result;
  }
  // The port the server actually obtained; the demo configuration below is written with it.
  const std::string serverText = "127.0.0.1:" + std::to_string(server.port());
  if (verbose)
    std::cerr << ConsoleText("Serving " + std::to_string(server.mailbox().size()) + " messages from " + mailboxFolder +
                             " on " + serverText)
              << "\n";

  // Made absolute before the current folder changes to the temporary one, where a relative path
  // would point elsewhere.
  const std::string dictionaries = fs::absolute(dictionaryFolder).string();
  TemporaryDataFolder folder;
  if (!folder.ok()) {
    result.error = "cannot make a temporary data folder";
    return result;
  }
  ConsoleUi ui(verbose);
  if (!demo::WriteDemoDataFolder(serverText)) {
    result.error = "cannot write sorvane.cfg in the temporary data folder";
    return result;
  }

  app::EngineOptions options;
  options.dictionaryFolder = dictionaries;
  options.classifierPauses = {std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                              std::chrono::milliseconds(20)};
  app::Engine engine(ui, options);
  if (!engine.Load()) {
    result.error = "the engine could not load its data";
    return result;
  }
  app::PrepareFolders(engine.config(), ui);
  engine.Start();
  engine.CheckMail();
  // Waits at most kDemoDeadline; the table is printed even when the wait ran out.
  const bool settled = engine.WaitUntilSettled(kDemoDeadline);
  std::ostringstream table;
  int listed = 0;
  {
    // The store is read under its lock while the engine is still running; the text goes out only
    // after Shutdown.
    auto lock = engine.store().Lock();
    if (header) table << RecordTableHeader(false);
    listed = PrintRecordTable(engine.store(), table);
  }
  engine.Shutdown();
  out << table.str() << std::flush;
  // The count goes to stderr, so out carries only the table.
  std::cerr << listed << " messages from the demo mailbox checked and classified\n";

  if (!settled) {
    result.error = "the check of the demo server " + serverText + " did not finish within " +
                   std::to_string(kDemoDeadline.count()) + " s";
  } else if (engine.accountResult("Demo").state == model::AccountState::Failed) {
    result.error = "the check of the demo server " + serverText + " ended in an error";
  } else {
    result.ok = true;
  }
  return result;
}

int RunDemoCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed =
      ParseCommandArgs(args, {{"--verbose", "--header"}, {"--mailbox"}}, "demo", problem);
  if (!parsed) return UsageError(context, "demo", problem);
  if (!parsed->operands.empty()) return UsageError(context, "demo", "demo takes no arguments");

  std::string folder;
  if (std::optional<std::string> mailbox = parsed->Value("--mailbox")) {
    folder = *mailbox;
  } else {
    std::vector<std::string> searched;
    std::optional<std::string> found = FindDemoMailbox(context.installData, searched);
    if (!found) {
      std::string list;
      for (const std::string& path : searched) list += "\n  " + path;
      return Failure(context, "no demo mailbox folder found; looked in:" + list + "\nGive one with --mailbox DIR.");
    }
    folder = *found;
  }
  // The installation's dictionaries sit beside the demo mailbox.
  std::string dictionaries = fs::path(folder).parent_path().string();
  // Falls back to the installation's data when no dictionary.dat sits beside the mailbox; with
  // --mailbox /tmp/box, /tmp/dictionary.dat is checked first.
  if (!fs::exists(fs::path(dictionaries) / "dictionary.dat")) dictionaries = context.installData;
  const DemoResult result =
      RunDemo(folder, dictionaries, parsed->Has("--verbose"), parsed->Has("--header"), context.io.out);
  // A failed run reports the reason held in result.error.
  return result.ok ? kExitOk : Failure(context, result.error);
}

}  // namespace sorvane::cli
