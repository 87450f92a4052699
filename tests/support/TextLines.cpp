/*
 * Test helpers for comparing text output: WithCrLf makes every line end CR LF, TabRows splits LF
 * lines into tab-separated fields, and RawControls lists any control bytes a tab-separated listing
 * should not hold.
 */
#include "support/TextLines.h"

#include <sstream>

#include "common/ControlBytes.h"
#include "common/TextUtil.h"

namespace sorvane::test {

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts as one line end, so "a\r\nb" becomes "a\r\nb\r\n" and not two breaks.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  // Empty input stays empty and gets no line end.
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  return out;
}

std::vector<std::vector<std::string>> TabRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Adjacent tabs give empty fields, so "a\t\tb" gives {"a", "", "b"}; a CR before the LF stays
    // at the end of the last field.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> RawControls(const std::string& text) {
  std::vector<std::string> found;
  for (char c : text) {
    if (common::IsControlByte(c) && c != '\t' && c != '\n')
      found.push_back(common::Format("\\x%02x", static_cast<unsigned char>(c)));
  }
  return found;
}

}  // namespace sorvane::test
