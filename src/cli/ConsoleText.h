#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sorvane::cli {

// One line of the command line's tab-separated listings: the fields with
// their control bytes escaped (common::EscapeControlBytes), so a TAB, CR or
// LF from a message or a server can neither add a field nor a line, and a
// terminal escape never reaches the terminal. Ends with LF.
std::string TabSeparatedLine(std::initializer_list<std::string_view> fields);

// A text for a person on the command line (stderr): control bytes escaped,
// line breaks kept.
std::string ConsoleText(std::string_view text);

}  // namespace sorvane::cli
