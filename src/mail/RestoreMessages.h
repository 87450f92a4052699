#pragma once

#include <string>
#include <vector>

#include "common/ErrorReporter.h"
#include "mail/CommandWindow.h"
#include "mail/QuarantineIndex.h"
#include "mail/SmtpSender.h"

namespace sorvane::mail {

enum class RestoreOutcome {
  Restored,  // the server accepted it (its index entry now says "Restored")
  Failed,    // not accepted, or a row that cannot be sent
  NotSent,   // not tried: an earlier row could not be sent
};

// Mails each selected quarantine row, in order, back to the address of the
// account it came from (the row's account field). Only the address of a
// configured account is a destination (`accountAddresses`, compared without
// regard to case; the configured spelling is used): an index line names it,
// and an index line is text a message once helped to write. A row without
// an account ("-") shows "No valid account to send to", one whose address
// no account has "Not restored: no account has the address '...'", and one
// whose file cannot be read "Could not open Message"; each stops the rows
// after it. Without an SMTP server nothing is sent and the "No SMTP Server
// Defined" error is reported. Returns one outcome per row (none when nothing
// was tried).
std::vector<RestoreOutcome> RestoreSelected(const std::vector<QuarantineEntry>& selected,
                                            const std::vector<std::string>& accountAddresses,
                                            const std::string& smtpServer, MessageSender& sender,
                                            common::ErrorReporter& errors, CommandWindow& window);

// The "No SMTP Server Defined" report shared by restore, forward and redirect.
void ReportNoSmtpServer(common::ErrorReporter& errors);

}  // namespace sorvane::mail
