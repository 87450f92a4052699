#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::parse {

// Finds one pattern in texts in time linear in text and pattern (Knuth-
// Morris-Pratt), for patterns that come from the message itself, such as a
// boundary or a recipient, where a plain search could be made quadratic.
class PatternFinder {
 public:
  explicit PatternFinder(std::string_view pattern);

  // Position of the first occurrence at or after `from`; npos when none. An
  // empty pattern is found at `from` (when from <= text.size()).
  size_t FindIn(std::string_view text, size_t from = 0) const;

 private:
  std::string pattern_;
  std::vector<size_t> fallback_;  // length of the longest proper border of each prefix
};

}  // namespace sorvane::parse
