#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

struct HtmlText {
  std::string text;         // the text without its title, script and style blocks and tags, trimmed
  bool imageFound = false;  // an "<img" tag was seen
};

// Markup removal for the content tests: drops title, script and style blocks
// (all-lower or all-upper spellings), then every tag except "<http..." links.
// Opening tags beyond the first kHtmlScanLimit characters are not looked at.
// Character entities stay as they are.
inline constexpr size_t kHtmlScanLimit = 102400;
HtmlText HtmlToText(std::string_view html);

}  // namespace sorvane::parse
