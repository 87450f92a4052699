#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"

namespace sorvane::cli {

// `sorvane-cli parse FILE`: reads one whole message, takes it as "TOP n 500"
// would have fetched it, parses its headers and body, and prints one
// "key: value" line per field (bytes as they are), one "url:" line per link
// and one "part:" line per MIME part (content type, name, encoding and
// decoded length, tab-separated), all in list order. Returns 0, or 1 with a
// message on `err` when the file cannot be read.
int PrintParsedMessage(const std::string& path, std::ostream& out, std::ostream& err);

// The command with its arguments: FILE.
int RunParseCommand(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace sorvane::cli
