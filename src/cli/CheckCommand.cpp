#include "cli/CheckCommand.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <set>
#include <sstream>

#include "app/Engine.h"
#include "app/StartupFolders.h"
#include "cli/CheckSummary.h"
#include "cli/CommandArgs.h"
#include "cli/CommandInput.h"
#include "cli/ConsoleInterrupt.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/ExitCodes.h"
#include "cli/RecordTable.h"
#include "store/ErrorLog.h"

namespace sorvane::cli {
namespace {

// The longest --timeout: an hour of silence.
constexpr int32_t kLongestTimeoutSeconds = 3600;
// How long a session that has sent QUIT may wait for the server's reply.
constexpr int kQuitGraceMs = 5000;

// No pauses: nothing else shares the processor with the engine here.
filter::ClassifierWorker::Pauses BriskPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(0), milliseconds(0), milliseconds(100)};
}

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// The one line after Ctrl-C: what is on the disk now and what is not.
std::string InterruptedLine(const std::vector<AccountSummary>& summaries, bool saved) {
  int copies = 0;
  int deleted = 0;
  std::vector<std::string> unfinished;
  for (const AccountSummary& s : summaries) {
    copies += s.quarantined;
    deleted += s.deleted;
    if (!s.checked) unfinished.push_back(s.account);
  }
  std::string line = "interrupted: ";
  line += saved ? "the settings and lists were saved" : "the settings and lists could not all be saved (see above)";
  if (copies > 0) line += ", " + std::to_string(copies) + " quarantine cop" + (copies == 1 ? "y" : "ies");
  if (deleted > 0) line += " (" + std::to_string(deleted) + " deleted on the server)";
  line += unfinished.empty() ? "; nothing was left unfinished"
                             : "; not finished: the check of " + Names(unfinished) +
                                   " (what it had not fetched or deleted is still on the server)";
  return line;
}

// A worker is idle once its session has sent QUIT; the session's end (the
// account's "Completed" status, the records of messages gone from the
// server withdrawn) comes with the server's reply. Waits a short grace for
// every account's status to show how its session ended.
void AwaitSessionEnds(const app::Engine& engine, const std::vector<std::string>& accounts,
                      const std::function<bool()>& giveUp) {
  const auto ended = [&] {
    for (const std::string& account : accounts) {
      const model::AccountState state = engine.accountResult(account).state;
      if (state != model::AccountState::Completed && state != model::AccountState::Failed) return false;
    }
    return true;
  };
  QDeadlineTimer grace(kQuitGraceMs);
  while (!ended() && !grace.hasExpired() && !giveUp()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

}  // namespace

int RunCheck(const CheckCommandOptions& options, std::ostream& out, std::ostream& err) {
  ConsoleInterrupt interrupt;
  ConsoleUi ui(options.verbose, err);
  ui.LogErrorsTo(store::kErrorLogFileName);
  app::EngineOptions engineOptions;
  engineOptions.dictionaryFolder = options.dictionaryFolder;
  engineOptions.classifierPauses = BriskPauses();
  engineOptions.transport.inactivityTimeoutMs = static_cast<int>(options.timeout.count()) * 1000;
  app::Engine engine(ui, engineOptions);
  if (!engine.Load()) return kExitFailed;
  app::PrepareFolders(engine.config(), ui);
  engine.Start();

  std::vector<std::string> accounts;
  std::set<std::string> known;
  {
    auto lock = engine.store().Lock();
    for (const model::MailAccount& account : engine.store().accounts)
      if (!account.disabled) accounts.push_back(account.name);
    for (const model::StatusEntry& entry : engine.store().statusList) known.insert(entry.key);
  }
  if (accounts.empty()) {
    err << "sorvane-cli: no enabled account; add one with 'sorvane-cli account add'\n";
    engine.Shutdown();
    return kExitFailed;
  }

  const auto interrupted = [&] { return interrupt.requested(); };
  bool settled = false;
  if (!interrupted()) {
    engine.CheckMail();
    settled = engine.WaitUntilSettled(options.deadline, interrupted);
  }
  if (settled) AwaitSessionEnds(engine, accounts, interrupted);
  std::vector<RecordRow> seen;
  {
    auto lock = engine.store().Lock();
    seen = RecordRows(engine.store());
  }
  if (options.deleteTagged && settled && !interrupted()) {
    engine.RemoveDeleted();
    settled = engine.WaitUntilSettled(options.deadline, interrupted);
    if (settled) AwaitSessionEnds(engine, accounts, interrupted);
  }
  if (interrupted()) {
    engine.Stop();
  } else if (!settled) {
    err << "sorvane-cli: the check did not finish within " << options.deadline.count() << " minutes\n";
  }

  // The table and the summary are taken before the refresh, which destroys
  // the records of deleted messages and may clear all of them to check again
  // when the counts are out of step.
  std::ostringstream table;
  std::vector<AccountSummary> summaries;
  {
    auto lock = engine.store().Lock();
    if (options.header) table << RecordTableHeader(options.deleteTagged);
    if (options.deleteTagged) {
      PrintDeletionTable(seen, engine.store(), table);
    } else {
      PrintRecordTable(engine.store(), table);
    }
    summaries = CountAccounts(accounts, seen, engine.store(), known, options.deleteTagged);
  }
  engine.Refresh();
  const int failuresBeforeSave = ui.failureCount();
  engine.Shutdown();
  const bool saved = ui.failureCount() == failuresBeforeSave;
  // Once the workers have ended: an interrupted account's last status is
  // then "Interrupted".
  AddOutcomes(summaries, engine);
  out << table.str() << std::flush;

  bool allDone = settled && ui.failureCount() == 0;
  for (const AccountSummary& summary : summaries) {
    err << SummaryLine(summary) << "\n";
    if (summary.tagged > 0)
      err << ConsoleText("sorvane-cli: " + summary.account + ": " + std::to_string(summary.tagged) +
                         " tagged message" + (summary.tagged == 1 ? " was" : "s were") + " not deleted")
          << "\n";
    allDone = allDone && summary.checked && summary.tagged == 0;
  }
  if (interrupted()) {
    err << "sorvane-cli: " << InterruptedLine(summaries, saved) << "\n";
    return kExitInterrupted;
  }
  return allDone ? kExitOk : kExitFailed;
}

int RunCheckCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed =
      ParseCommandArgs(args, {{"--delete", "--verbose", "--header"}, {"--timeout"}}, "check", problem);
  if (!parsed) return UsageError(context, "check", problem);
  if (!parsed->operands.empty()) return UsageError(context, "check", "check takes no arguments: " + parsed->operands[0]);
  CheckCommandOptions options;
  options.deleteTagged = parsed->Has("--delete");
  options.verbose = parsed->Has("--verbose");
  options.header = parsed->Has("--header");
  if (std::optional<std::string> timeout = parsed->Value("--timeout")) {
    const std::optional<int32_t> seconds = WholeNumber(*timeout, 1, kLongestTimeoutSeconds);
    if (!seconds)
      return UsageError(context, "check",
                        "--timeout takes seconds from 1 to " + std::to_string(kLongestTimeoutSeconds) + ", not '" +
                            *timeout + "'");
    options.timeout = std::chrono::seconds(*seconds);
  }
  if (!EnterCommandFolder(context, FolderUse::Write, options.dictionaryFolder)) return kExitFailed;
  return RunCheck(options, context.io.out, context.io.err);
}

}  // namespace sorvane::cli
