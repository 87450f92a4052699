#include <algorithm>
#include <iterator>

#include "common/TextUtil.h"
#include "parse/BodySteps.h"

namespace sorvane::parse {

void CollectLinks(std::string_view text, std::vector<model::AddressEntry>& urls) {
  constexpr std::string_view kTerminators = "\n \"<>";
  constexpr size_t npos = std::string_view::npos;
  std::vector<model::AddressEntry> found;
  size_t bytes = 0;
  size_t http = text.find("http:");
  size_t www = text.find("www.");
  size_t terminator = 0;
  bool terminatorKnown = false;
  // Every start is searched again one character further on, so a link inside
  // a link is found too; the positions found are reused while still ahead,
  // which keeps the whole walk linear.
  size_t from = 0;
  while (found.size() < kMaxLinks && bytes < kMaxLinkText) {
    if (http != npos && http < from) http = text.find("http:", from);
    if (www != npos && www < from) www = text.find("www.", from);
    const size_t start = std::min(http, www);
    if (start == npos) break;
    if (!terminatorKnown || terminator < start) {
      terminator = text.find_first_of(kTerminators, start);
      terminatorKnown = true;
    }
    if (terminator == npos) break;  // every later link runs to the end as well
    found.emplace_back();
    found.back().text = common::Trimmed(text.substr(start, terminator - start));
    bytes += found.back().text.size();
    from = start + 1;
  }
  urls.insert(urls.begin(), std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
}

}  // namespace sorvane::parse
