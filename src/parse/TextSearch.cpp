/*
 * Finds a fixed pattern in text by prefix matching: the constructor builds a fallback table once,
 * and FindIn scans forward from a position without ever stepping back.
 */
#include "parse/TextSearch.h"

#include <cstring>

namespace sorvane::parse {

// fallback_[i] is the length of the longest proper prefix of pattern[0..i] that is also its
// suffix: "--b--" gives 0,1,0,1,2.
PatternFinder::PatternFinder(std::string_view pattern) : pattern_(pattern), fallback_(pattern.size(), 0) {
  size_t border = 0;
  for (size_t i = 1; i < pattern_.size(); ++i) {
    while (border > 0 && pattern_[i] != pattern_[border]) border = fallback_[border - 1];
    if (pattern_[i] == pattern_[border]) ++border;
    fallback_[i] = border;
  }
}

size_t PatternFinder::FindIn(std::string_view text, size_t from) const {
  if (from > text.size()) return std::string_view::npos;
  if (pattern_.empty()) return from;
  size_t matched = 0;
  size_t i = from;
  while (i < text.size()) {
    if (matched == 0) {
      // Nothing matched yet: jump straight to the next possible start.
      const void* start = std::memchr(text.data() + i, pattern_[0], text.size() - i);
      if (start == nullptr) return std::string_view::npos;
      i = static_cast<size_t>(static_cast<const char*>(start) - text.data());
    }
    while (matched > 0 && text[i] != pattern_[matched]) matched = fallback_[matched - 1];
    if (text[i] == pattern_[matched]) ++matched;
    ++i;
    if (matched == pattern_.size()) return i - matched;
  }
  return std::string_view::npos;
}

}  // namespace sorvane::parse
