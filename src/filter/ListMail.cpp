/*
 * Recognises mailing-list mail by the names of its header fields, and finds a list footer by
 * reading a text's lines from the last one back. The footer search looks only at the last
 * kMaxListFooterBytes and gives up after kMaxListFooterLines non-empty lines without a delimiter.
 */
#include "filter/ListMail.h"

#include <algorithm>
#include <array>

#include "common/TextUtil.h"
#include "filter/HeaderFieldNames.h"

namespace sorvane::filter {
namespace {

constexpr std::array<std::string_view, 5> kListFields = {"list-id", "list-post", "x-beenthere", "mailing-list",
                                                        "x-mailman-version"};

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool IsFooterDelimiter(std::string_view line) { return line == "--" || line.substr(0, 3) == "___"; }

}  // namespace

bool IsListField(std::string_view fieldName) {
  return std::any_of(kListFields.begin(), kListFields.end(),
                     [fieldName](std::string_view listField) { return common::EqualsNoCase(fieldName, listField); });
}

bool IsListMail(std::string_view headerText) { return AnyFieldName(headerText, IsListField); }

size_t ListFooterStart(std::string_view text) {
  constexpr size_t npos = std::string_view::npos;
  // Only the last kMaxListFooterBytes are looked at: a 3000-byte text gives 2000 as the limit, and
  // a 600-byte text gives 0, so the whole text is read.
  const size_t limit = text.size() > kMaxListFooterBytes ? text.size() - kMaxListFooterBytes : 0;
  size_t end = text.size();  // of the line looked at: the lines are read from the last one back
  size_t lines = 0;
  while (end > limit) {
    const size_t newline = text.rfind('\n', end - 1);
    const size_t start = newline == npos ? 0 : newline + 1;
    if (start < limit) break;  // the line begins before the bytes looked at
    const std::string_view line = WithoutLineEnd(text.substr(start, end - start));
    if (IsFooterDelimiter(line)) return start;
    // Blank lines after the delimiter do not count toward kMaxListFooterLines.
    if (!line.empty() && ++lines > kMaxListFooterLines) break;
    if (newline == npos) break;
    end = newline;
  }
  return text.size();
}

}  // namespace sorvane::filter
