#include "parse/HtmlToText.h"

#include "common/TextUtil.h"

namespace sorvane::parse {
namespace {

struct Block {
  std::string_view open;
  std::string_view close;
};

constexpr Block kBlocks[] = {
    {"<title", "</title"},   {"<TITLE", "</TITLE"}, {"<SCRIPT", "</SCRIPT"},
    {"<script", "</script"}, {"<STYLE", "</STYLE"}, {"<style", "</style"},
};

// Removes every block of one kind, from its opening tag up to (not
// including) the closing tag, which later goes as an ordinary tag. Positions
// count in the text as it is after earlier removals.
std::string RemoveBlocks(const std::string& text, const Block& block) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t open = text.find(block.open);
  while (open != std::string::npos && out.size() + (open - copied) < kHtmlScanLimit) {
    const size_t close = text.find(block.close, open + block.open.size());
    if (close == std::string::npos) break;
    out.append(text, copied, open - copied);
    copied = close;
    open = text.find(block.open, close);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

bool IsImageTag(std::string_view text, size_t lessThan) {
  return text.size() - lessThan - 1 >= 7 && common::EqualsNoCase(text.substr(lessThan + 1, 3), "IMG");
}

// Removes the tags; `imageFound` is set for an "<img" tag.
std::string RemoveTags(const std::string& text, bool& imageFound) {
  std::string out;
  out.reserve(text.size());
  size_t position = 0;  // in `text`; what lies before it is in `out`
  while (true) {
    const size_t lessThan = text.find('<', position);
    if (lessThan == std::string::npos) break;
    out.append(text, position, lessThan - position);
    position = lessThan;
    // `out.size()` is where this "<" stands in the text as changed so far.
    if (out.size() >= kHtmlScanLimit) break;
    // The characters after "<" are those of the changed text too: what
    // follows this position has not been touched.
    if (IsImageTag(std::string_view(text).substr(position), 0)) imageFound = true;
    if (position + 1 < text.size() && text[position + 1] == '<') {
      out += '<';  // one "<" of a run: kept, the last one may open a tag
      ++position;
      continue;
    }
    if (text.compare(position + 1, 4, "http") == 0) {
      out += '<';  // an angle-bracketed link stays
      ++position;
      continue;
    }
    const size_t greaterThan = text.find('>', position);
    if (greaterThan == std::string::npos) break;
    position = greaterThan + 1;
  }
  out.append(text, position, std::string::npos);
  return out;
}

}  // namespace

HtmlText HtmlToText(std::string_view html) {
  HtmlText result;
  std::string text(html);
  for (const Block& block : kBlocks) text = RemoveBlocks(text, block);
  result.text = common::Trimmed(RemoveTags(text, result.imageFound));
  return result;
}

}  // namespace sorvane::parse
