/*
 * Escapes control bytes in text bound for the terminal. Listings join their escaped fields with
 * TAB and end with LF, while free text keeps its line breaks.
 */
#include "cli/ConsoleText.h"

#include "common/ControlBytes.h"

namespace sorvane::cli {

std::string TabSeparatedLine(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += '\t';
    first = false;
    line += common::EscapeControlBytes(field);
  }
  return line + '\n';
}

std::string ConsoleText(std::string_view text) { return common::EscapeControlBytes(text, common::LineBreaks::Keep); }

}  // namespace sorvane::cli
