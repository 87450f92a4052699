#pragma once

#include <ostream>
#include <string>

namespace sorvane::app {

// `sorvane-cli parse FILE`: reads one whole message, takes it as "TOP n 500"
// would have fetched it, parses its headers and body, and prints one
// "key: value" line per field (bytes as they are), one "url:" line per link
// and one "part:" line per MIME part (content type, name, encoding and
// decoded length, tab-separated), all in list order. Returns 0, or 2 with a
// message on `err` when the file cannot be read.
int RunParseCommand(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace sorvane::app
