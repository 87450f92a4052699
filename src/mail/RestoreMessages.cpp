/*
 * Restores quarantined copies by mailing each selected row through a MessageSender to the
 * configured address that matches the row's account field. Rows are tried in order. A row that
 * cannot even be sent is marked Failed and stops the loop, so the rows after it stay NotSent. A
 * send the server refuses marks only its own row Failed, and the loop goes on. A wait cursor shows
 * while rows are sent, and the quarantine list is reloaded afterwards.
 */
#include "mail/RestoreMessages.h"

#include <cstdio>
#include <optional>

#include "common/TextUtil.h"

namespace sorvane::mail {

namespace {

// Reads in 8192-byte chunks appended to `text`. Returns false only when the file cannot be opened
// or a read error was flagged; an empty file reads as success with nothing appended.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  // fread returns 0 both at end of file and on error, so ferror is what tells them apart.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// The configured address that `account` names, if any.
std::optional<std::string> ConfiguredAddress(const std::string& account,
                                             const std::vector<std::string>& accountAddresses) {
  const std::string wanted = common::ToLower(account);
  for (const std::string& address : accountAddresses) {
    const std::string configured = common::Trimmed(address);
    if (!configured.empty() && common::ToLower(configured) == wanted) return configured;
  }
  return std::nullopt;
}

}  // namespace

void ReportNoSmtpServer(common::ErrorReporter& errors) {
  errors.ReportError(
      "No SMTP Server Defined.\r\nCannot Restore Message.\r\n\r\nGo to Options, and define an SMTP\r\n Server under "
      "the quarantine section.",
      0);
}

std::vector<RestoreOutcome> RestoreSelected(const std::vector<QuarantineEntry>& selected,
                                            const std::vector<std::string>& accountAddresses,
                                            const std::string& smtpServer, MessageSender& sender,
                                            common::ErrorReporter& errors, CommandWindow& window) {
  std::vector<RestoreOutcome> outcomes;
  // Nothing selected returns an empty result without touching the cursor or the list.
  if (selected.empty()) return outcomes;
  if (common::Trimmed(smtpServer).empty()) {
    ReportNoSmtpServer(errors);
    return outcomes;
  }
  window.ShowWaitCursor(true);
  // Every row starts as NotSent. For three rows where the second has account "-", the outcomes end
  // as Restored, Failed, NotSent.
  outcomes.assign(selected.size(), RestoreOutcome::NotSent);
  for (size_t row = 0; row < selected.size(); ++row) {
    const std::string path = common::Trimmed(selected[row].path);
    const std::string account = common::Trimmed(selected[row].account);
    if (account == "-" || account.empty()) {
      errors.ShowAppMessage("No valid account to send to", "Error", common::BoxButtons::Ok);
      outcomes[row] = RestoreOutcome::Failed;
      break;
    }
    const std::optional<std::string> recipient = ConfiguredAddress(account, accountAddresses);
    if (!recipient) {
      errors.ShowAppMessage("Not restored: no account has the address '" + account + "'", "Error",
                            common::BoxButtons::Ok);
      outcomes[row] = RestoreOutcome::Failed;
      break;
    }
    OutgoingMessage message;
    if (!ReadWholeFile(path, message.text)) {
      errors.ShowAppMessage("Could not open Message", "Error", common::BoxButtons::Ok);
      outcomes[row] = RestoreOutcome::Failed;
      break;
    }
    message.recipient = *recipient;
    message.quarantinePath = path;
    // An empty mode makes the send a restore.
    outcomes[row] = sender.Send(message, "") ? RestoreOutcome::Restored : RestoreOutcome::Failed;
  }
  // Reloaded also after a break, so entries updated by earlier successful sends show.
  window.ReloadQuarantineList();
  window.ShowWaitCursor(false);
  return outcomes;
}

}  // namespace sorvane::mail
