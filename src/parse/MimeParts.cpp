#include <algorithm>

#include "common/TextUtil.h"
#include "parse/BodyAnalyzer.h"
#include "parse/PartSplitter.h"

namespace sorvane::parse {
namespace {

// The message's boundary from its header text: after "boundary" (or, when
// that is missing or opens the text, "BOUNDARY") and its "=", without
// quotes, up to the line end. False when the header names none.
bool HeaderBoundary(const std::string& header, std::string& boundary) {
  size_t at = header.find("boundary");
  if (at == std::string::npos || at == 0) at = header.find("BOUNDARY");
  if (at == std::string::npos) return false;
  std::string value = common::Trimmed(at + 9 < header.size() ? std::string_view(header).substr(at + 9) : "");
  if (!value.empty() && value[0] == '"') value.erase(0, 1);
  value.resize(std::min(value.find_first_of("\r\n\""), value.size()));
  // Blanks at the end of the header line are no part of it.
  boundary = common::Trimmed(value);
  return true;
}

}  // namespace

void SplitParts(model::MailMessage& message) {
  message.parts.clear();
  message.boundaries.clear();
  PartSplitter splitter(message.rawText.size());
  std::string boundary;
  if (HeaderBoundary(message.headerText, boundary)) {
    splitter.AddBoundary(boundary);
    splitter.Split(message.rawText, boundary, 0);
    splitter.Commit(message);
    return;
  }
  model::MimePart whole;
  whole.text = message.rawText;
  whole.decodedLength = static_cast<int32_t>(std::min<size_t>(whole.text.size(), INT32_MAX));
  splitter.Decode(whole, true, 0);
  if (whole.headers.size() > message.headerText.size()) message.headerText = whole.headers;
  // The whole text was made first, so it goes behind anything nested in it.
  message.parts.push_back(std::move(whole));
  splitter.Commit(message);
}

bool SplitByBoundary(model::MailMessage& message, const std::string& text, const std::string& boundary) {
  PartSplitter splitter(text.size());
  const bool madeOne = splitter.Split(text, boundary, 0);
  splitter.Commit(message);
  return madeOne;
}

void DecodePart(model::MailMessage& message, model::MimePart& part) {
  PartSplitter splitter(part.text.size());
  splitter.Decode(part, part.text == message.rawText, 0);
  splitter.Commit(message);
}

}  // namespace sorvane::parse
