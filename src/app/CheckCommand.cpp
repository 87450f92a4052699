/*
 * Runs one full mail check from the command line through the engine, then prints a table and
 * returns an exit code. It starts the engine, collects the enabled accounts, checks mail and waits
 * up to the deadline. With deleteTagged it then removes the tagged mail and waits again. It prints
 * under the store lock, then refreshes and shuts down.
 */
#include "app/CheckCommand.h"

#include <iostream>
#include <sstream>

#include "app/ConsoleUi.h"
#include "app/Engine.h"
#include "app/RecordTable.h"

namespace sorvane::app {
namespace {

// An account whose status code equals this value counts as failed.
constexpr long kErrorColour = 255;

// No pauses: nothing else shares the processor with the engine here.
filter::ClassifierWorker::Pauses BriskPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(0), milliseconds(0), milliseconds(100)};
}

}  // namespace

int RunCheckCommand(const CheckCommandOptions& options, std::ostream& out) {
  ConsoleUi ui(true);
  ui.LogErrorsTo("ErrorLog.txt");
  EngineOptions engineOptions;
  engineOptions.dictionaryFolder = options.dictionaryFolder;
  engineOptions.classifierPauses = BriskPauses();
  Engine engine(ui, engineOptions);
  if (!engine.Start()) return 1;

  std::vector<std::string> accounts;
  {
    auto lock = engine.store().Lock();
    for (const model::MailAccount& account : engine.store().accounts)
      if (!account.disabled) accounts.push_back(account.name);
  }
  if (accounts.empty()) {
    std::cerr << "sorvane-cli: no enabled account; add one with 'sorvane-cli account add'\n";
    engine.Shutdown();
    return 1;
  }
  engine.CheckMail();
  bool settled = engine.WaitUntilSettled(options.deadline);
  std::vector<RecordRow> seen;
  if (options.deleteTagged) {
    {
      auto lock = engine.store().Lock();
      // The rows are taken before Remove Deleted runs, so the deletion table can mark which of
      // them went.
      seen = RecordRows(engine.store());
    }
    // Deletion runs only after a settled check. Otherwise the table lists what was seen and
    // nothing is removed.
    if (settled) {
      engine.RemoveDeleted();
      settled = engine.WaitUntilSettled(options.deadline);
    }
  }
  if (!settled) std::cerr << "sorvane-cli: the check did not finish in time\n";

  // The table is taken before the refresh, which may clear the records to
  // check again when the counts are out of step.
  std::ostringstream table;
  {
    auto lock = engine.store().Lock();
    if (options.deleteTagged) {
      PrintDeletionTable(seen, engine.store(), table);
    } else {
      PrintRecordTable(engine.store(), table);
    }
  }
  engine.Refresh();
  engine.Shutdown();
  out << table.str() << std::flush;

  int failed = 0;
  for (const std::string& account : accounts) failed += ui.AccountStatusCode(account) == kErrorColour;
  // Exit code 1 when either wait ran out, or when any enabled account's status code equals the
  // error code.
  return settled && failed == 0 ? 0 : 1;
}

}  // namespace sorvane::app
