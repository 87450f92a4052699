/*
 * Implements the quarantine and restore commands over the index that QuarantineStore reads.
 * PrintQuarantine prints the index entries in reverse order as tab-separated lines. RestoreFiles
 * matches each requested path against the index, refuses unknown paths and entries restored
 * already unless SendAgain allows them, then sends the rest with one SMTP sender through
 * RestoreSelected and prints one outcome line per path. The Run functions parse arguments, load
 * the data folder (read-only to list, writable to restore) and derive settings from its config.
 */
#include "cli/QuarantineCommands.h"

#include <ostream>
#include <utility>

#include "app/MailSettings.h"
#include "app/QtSmtpSender.h"
#include "cli/CommandArgs.h"
#include "cli/CommandInput.h"
#include "cli/ConsoleStore.h"
#include "cli/ConsoleText.h"
#include "cli/ExitCodes.h"
#include "common/Utf8Text.h"
#include "mail/QuarantineStore.h"
#include "mail/RestoreMessages.h"

namespace sorvane::cli {

namespace {

// The category an entry gets once restored.
constexpr const char* kRestored = "Restored";

// The restore's progress texts are not shown: each file's outcome is printed.
class QuietStatus : public model::StatusSink {
 public:
  // Each of these four overrides discards its arguments.
  void ShowAccountStatus(const std::string&, const std::string&, model::AccountState) override {}
  void SetProgress(int) override {}
  void SetStatusLine(const std::string&) override {}
  void SetListChanged() override {}
};

const char* OutcomeText(mail::RestoreOutcome outcome) {
  switch (outcome) {
    case mail::RestoreOutcome::Restored:
      return "restored";
    case mail::RestoreOutcome::Failed:
      return "failed";
    case mail::RestoreOutcome::NotSent:
      return "not sent";
  }
  // Covers a value outside the three named outcomes.
  return "failed";
}
}  // namespace

int PrintQuarantine(const mail::QuarantineSettings& quarantine, bool header, std::ostream& out) {
  mail::QuarantineStore store(quarantine.path);
  std::vector<mail::QuarantineEntry> entries = store.ReadEntries();
  if (header)
    out << TabSeparatedLine({"quarantined", "path", "category", "date", "account", "from", "address", "subject"});
  // Walks the index from its last entry to its first; the name and subject go through Utf8OrLatin1
  // before printing.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    out << TabSeparatedLine({entry->quarantined, entry->path, entry->category, entry->date, entry->account,
                             common::Utf8OrLatin1(entry->fromName), entry->address,
                             common::Utf8OrLatin1(entry->subject)});
  }
  return kExitOk;
}

int RestoreFiles(const std::vector<std::string>& paths, const mail::QuarantineSettings& quarantine,
                 const mail::SmtpSettings& smtp, const std::vector<std::string>& accountAddresses,
                 model::StatusSink& status, common::ErrorReporter& errors, std::ostream& out,
                 const platform::TransportOptions& options, const SendAgain& sendAgain) {
  mail::QuarantineStore store(quarantine.path);
  const std::vector<mail::QuarantineEntry> entries = store.ReadEntries();
  std::vector<mail::QuarantineEntry> selected;
  std::vector<std::string> selectedPaths;
  int result = kExitOk;
  for (const std::string& path : paths) {
    const mail::QuarantineEntry* found = nullptr;
    // No break: when a path appears more than once, the last matching entry is taken.
    for (const mail::QuarantineEntry& entry : entries)
      if (entry.path == path) found = &entry;
    if (found == nullptr) {
      out << TabSeparatedLine({path, "not in the quarantine index"});
      result = kExitFailed;
      continue;
    }
    // Sending a message twice puts it twice into the mailbox.
    if (found->category == kRestored && !(sendAgain && sendAgain(*found))) {
      out << TabSeparatedLine({path, "restored already"});
      result = kExitFailed;
      continue;
    }
    selected.push_back(*found);
    selectedPaths.push_back(path);
  }
  // Returns before building the sender, so no SMTP connection is made when nothing was selected.
  if (selected.empty()) return result;

  app::QtSmtpSender sender(smtp, status, errors, &store, options);
  mail::CommandWindow window;
  std::vector<mail::RestoreOutcome> outcomes =
      mail::RestoreSelected(selected, accountAddresses, smtp.server, sender, errors, window);
  for (size_t i = 0; i < selected.size(); ++i) {
    // An outcome list shorter than the selection counts the missing ones as NotSent, so every
    // selected path still gets a line.
    const mail::RestoreOutcome outcome = i < outcomes.size() ? outcomes[i] : mail::RestoreOutcome::NotSent;
    out << TabSeparatedLine({selectedPaths[i], OutcomeText(outcome)});
    // Any path not restored makes the whole run exit with kExitFailed, while the others still
    // print their outcomes.
    if (outcome != mail::RestoreOutcome::Restored) result = kExitFailed;
  }
  return result;
}

int RunQuarantineCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed = ParseCommandArgs(args, {{"--header"}, {}}, "quarantine", problem);
  if (!parsed) return UsageError(context, "quarantine", problem);
  if (!parsed->operands.empty()) return UsageError(context, "quarantine", "quarantine takes no arguments");
  CommandStore run(context);
  if (!run.Load(FolderUse::Read)) return kExitFailed;
  return PrintQuarantine(app::QuarantineSettingsOf(run.data().config), parsed->Has("--header"), context.io.out);
}

int RunRestoreCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed = ParseCommandArgs(args, {{"--again"}, {}}, "restore", problem);
  if (!parsed) return UsageError(context, "restore", problem);
  if (parsed->operands.empty())
    return UsageError(context, "restore", "restore needs the paths of quarantined files (see 'sorvane-cli quarantine')");
  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  const store::AppConfig& config = run.data().config;
  // Checked before the quarantine index is read, so nothing is sent or changed.
  if (config.smtpServer.empty())
    return Failure(context, "no SMTP server set; set one with 'sorvane-cli set SMTPServer HOST'");
  std::vector<std::string> addresses;
  for (const model::MailAccount& account : run.data().store.accounts) addresses.push_back(account.address);
  const bool again = parsed->Has("--again");
  bool told = false;
  // Asked only for entries restored already: --again allows all, an interactive run asks for each,
  // and otherwise each is refused.
  const SendAgain sendAgain = [&](const mail::QuarantineEntry& entry) {
    if (again) return true;
    if (context.interactive) return Confirm(context, "'" + entry.path + "' was restored already; send it again?");
    // std::exchange returns the old value, so the notice is printed once per run however many
    // entries are refused.
    if (!std::exchange(told, true))
      context.io.err << "sorvane-cli: a message restored already is sent again only with --again\n";
    return false;
  };
  QuietStatus status;
  return RestoreFiles(parsed->operands, app::QuarantineSettingsOf(config), app::SmtpSettingsOf(config), addresses, status,
                      run.ui(), context.io.out, app::TransportOptionsOf(config), sendAgain);
}

}  // namespace sorvane::cli
