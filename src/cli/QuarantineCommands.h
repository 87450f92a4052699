#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "common/ErrorReporter.h"
#include "mail/QuarantineIndex.h"
#include "mail/QuarantineSettings.h"
#include "mail/SmtpSettings.h"
#include "model/StatusSink.h"
#include "platform/QtTransport.h"

namespace sorvane::cli {

// `sorvane-cli quarantine`: the index as the viewer lists it, newest first,
// one tab-separated line per entry: quarantined date, path, category, date,
// account, from name, address, subject; a line of field names first with
// `header`. Returns the exit code (0).
int PrintQuarantine(const mail::QuarantineSettings& quarantine, bool header, std::ostream& out);

// Whether to send again a message the index shows as restored already.
using SendAgain = std::function<bool(const mail::QuarantineEntry& entry)>;

// `sorvane-cli restore PATH...`: restores the quarantined files named by
// their paths in the index to their accounts' addresses, in the order given,
// and prints "restored", "failed" or "not sent" with each path ("not in the
// quarantine index" for a path the index does not list, "restored already"
// for one restored before that `sendAgain` does not want sent again; none:
// none is). Only the addresses of the configured accounts
// (`accountAddresses`) are restored to. Exit code 1 when any was not
// restored. Needs a QCoreApplication.
int RestoreFiles(const std::vector<std::string>& paths, const mail::QuarantineSettings& quarantine,
                 const mail::SmtpSettings& smtp, const std::vector<std::string>& accountAddresses,
                 model::StatusSink& status, common::ErrorReporter& errors, std::ostream& out,
                 const platform::TransportOptions& options = {}, const SendAgain& sendAgain = {});

// The two commands over the data folder's configuration (loaded as at
// start-up), with the arguments after the command word.
// quarantine [--header]
int RunQuarantineCommand(const std::vector<std::string>& args, const CommandContext& context);
// restore [--again] PATH...
int RunRestoreCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
