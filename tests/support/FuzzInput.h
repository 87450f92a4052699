#pragma once

#include <string_view>
#include <vector>

namespace sorvane::test {

// The pieces of a fuzz input between separators (rows, values), the empty
// ones included.
inline std::vector<std::string_view> SplitFuzzInput(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

}  // namespace sorvane::test
