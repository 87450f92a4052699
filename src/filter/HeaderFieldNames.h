#pragma once

#include <algorithm>
#include <string_view>

namespace sorvane::filter {

// Calls visit(name) with the name of each field of a header text, in order:
// the text before the colon of each line that does not begin with a blank.
// Stops early when visit returns true; returns whether it did.
template <typename Visit>
bool AnyFieldName(std::string_view header, Visit visit) {
  size_t position = 0;
  while (position < header.size()) {
    const size_t end = std::min(header.find('\n', position), header.size());
    const std::string_view line = header.substr(position, end - position);
    position = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || line[0] == ' ' || line[0] == '\t') continue;
    if (visit(line.substr(0, colon))) return true;
  }
  return false;
}

}  // namespace sorvane::filter
