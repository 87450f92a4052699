#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/ConfigCommands.h"
#include "common/ErrorReporter.h"
#include "mail/QuarantineSettings.h"
#include "mail/SmtpSettings.h"
#include "model/StatusSink.h"
#include "platform/QtTransport.h"

namespace sorvane::app {

// `sorvane-cli quarantine`: the index as the viewer lists it, newest first,
// one tab-separated line per entry: quarantined date, path, category, date,
// account, from name, address, subject. Returns the exit code (0).
int PrintQuarantine(const mail::QuarantineSettings& quarantine, std::ostream& out);

// `sorvane-cli restore PATH...`: restores the quarantined files named by
// their paths in the index to their accounts' addresses, in the order given,
// and prints "restored", "failed" or "not sent" with each path ("not in the
// quarantine index" for a path the index does not list). Only the addresses
// of the configured accounts (`accountAddresses`) are restored to. Exit code
// 1 when any was not restored. Needs a QCoreApplication.
int RestoreFiles(const std::vector<std::string>& paths, const mail::QuarantineSettings& quarantine,
                 const mail::SmtpSettings& smtp, const std::vector<std::string>& accountAddresses,
                 model::StatusSink& status, common::ErrorReporter& errors, std::ostream& out,
                 const platform::TransportOptions& options = {});

// The two commands over the data folder's configuration (loaded as at
// start-up), with the arguments after the command word.
// quarantine
int RunQuarantineCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                         const std::string& dictionaryFolder);
// restore PATH...
int RunRestoreCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                      const std::string& dictionaryFolder);

}  // namespace sorvane::app
