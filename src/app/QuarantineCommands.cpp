/*
 * Provides the console commands over the quarantine index: printing its entries newest first, and
 * restoring chosen files by path through a Qt SMTP sender. RunQuarantineCommand and
 * RunRestoreCommand check their arguments and load the configuration, then hand over to
 * PrintQuarantine or RestoreFiles. Those two build a QuarantineStore on the configured folder and
 * read its entries. RestoreFiles matches every given path against the index before sending, then
 * sends only the matched entries in one RestoreSelected call. Exit code 1 marks any path not
 * restored, and 2 a usage error.
 */
#include "app/QuarantineCommands.h"

#include <ostream>

#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
#include "app/MailSettings.h"
#include "app/QtSmtpSender.h"
#include "common/Utf8Text.h"
#include "mail/QuarantineStore.h"
#include "mail/RestoreMessages.h"

namespace sorvane::app {

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The restore's progress texts are not shown: each file's outcome is printed.
class QuietStatus : public model::StatusSink {
 public:
  void ShowAccountStatus(const std::string&, const std::string&, long) override {}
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
  // A value outside the three listed cases is reported as failed.
  return "failed";
}
}  // namespace

int PrintQuarantine(const mail::QuarantineSettings& quarantine, std::ostream& out) {
  mail::QuarantineStore store(quarantine.path);
  std::vector<mail::QuarantineEntry> entries = store.ReadEntries();
  // The index holds the newest entry last; walking it backwards prints the newest first.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    // The name and subject go through Utf8OrLatin1, while every other field is printed as stored.
    out << TabSeparatedLine({entry->quarantined, entry->path, entry->category, entry->date, entry->account,
                             common::Utf8OrLatin1(entry->fromName), entry->address,
                             common::Utf8OrLatin1(entry->subject)});
  }
  return kExitOk;
}

int RestoreFiles(const std::vector<std::string>& paths, const mail::QuarantineSettings& quarantine,
                 const mail::SmtpSettings& smtp, const std::vector<std::string>& accountAddresses,
                 model::StatusSink& status, common::ErrorReporter& errors, std::ostream& out,
                 const platform::TransportOptions& options) {
  mail::QuarantineStore store(quarantine.path);
  const std::vector<mail::QuarantineEntry> entries = store.ReadEntries();
  std::vector<mail::QuarantineEntry> selected;
  std::vector<std::string> selectedPaths;
  int result = kExitOk;
  for (const std::string& path : paths) {
    const mail::QuarantineEntry* found = nullptr;
    // There is no break, so when the index lists a path more than once, the last matching entry is
    // used.
    for (const mail::QuarantineEntry& entry : entries)
      if (entry.path == path) found = &entry;
    // An unknown path sets exit code 1 but does not stop the remaining paths from being restored.
    if (found == nullptr) {
      out << TabSeparatedLine({path, "not in the quarantine index"});
      result = kExitFailed;
      continue;
    }
    selected.push_back(*found);
    selectedPaths.push_back(path);
  }
  // When no path matched, no SMTP session is made; the result is 0 only for an empty `paths`.
  if (selected.empty()) return result;

  // The same store that was just read is passed to the sender, which marks restored entries in it.
  QtSmtpSender sender(smtp, status, errors, &store, options);
  mail::CommandWindow window;
  std::vector<mail::RestoreOutcome> outcomes =
      mail::RestoreSelected(selected, accountAddresses, smtp.server, sender, errors, window);
  for (size_t i = 0; i < selected.size(); ++i) {
    // Outcomes are taken by position. A shorter vector leaves the remaining files counted as not
    // sent: three selected with two outcomes prints "not sent" for the third and returns 1.
    const mail::RestoreOutcome outcome = i < outcomes.size() ? outcomes[i] : mail::RestoreOutcome::NotSent;
    out << TabSeparatedLine({selectedPaths[i], OutcomeText(outcome)});
    if (outcome != mail::RestoreOutcome::Restored) result = kExitFailed;
  }
  return result;
}

int RunQuarantineCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                         const std::string& dictionaryFolder) {
  if (!args.empty()) {
    io.err << "sorvane-cli: quarantine takes no arguments\n";
    return kExitUsage;
  }
  ConsoleStore data(errors, dictionaryFolder);
  // A failed load gives exit code 1, with nothing further printed here.
  if (!data.Load()) return kExitFailed;
  return PrintQuarantine(QuarantineSettingsOf(data.config), io.out);
}

int RunRestoreCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                      const std::string& dictionaryFolder) {
  if (args.empty()) {
    io.err << "sorvane-cli: restore needs the paths of quarantined files (see 'sorvane-cli quarantine')\n";
    return kExitUsage;
  }
  ConsoleStore data(errors, dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  // This check runs before any path is matched, so a missing server fails the whole command, even
  // for paths the index lacks.
  if (data.config.smtpServer.empty()) {
    io.err << "sorvane-cli: no SMTP server set; set one with 'sorvane-cli set SMTPServer HOST'\n";
    return kExitFailed;
  }
  std::vector<std::string> addresses;
  // One address is taken per configured account; these are the only targets RestoreSelected is
  // given.
  for (const model::MailAccount& account : data.store.accounts) addresses.push_back(account.address);
  QuietStatus status;
  return RestoreFiles(args, QuarantineSettingsOf(data.config), SmtpSettingsOf(data.config), addresses, status, errors,
                      io.out);
}

}  // namespace sorvane::app
