#include "parse/BodyAnalyzer.h"
#include "parse/Entities.h"
#include "parse/HtmlToText.h"
#include "parse/MessageRenderer.h"
#include "parse/PartText.h"

namespace sorvane::parse {
namespace {

constexpr size_t kMaxTextLength = 65536;

// The line-breaking tags of an HTML part become CR LF before its markup goes.
std::string BreakLines(const std::string& html) {
  static constexpr std::string_view kBreaks[] = {"<BR>", "<br>", "<TR>", "<tr>", "<P>", "<p>"};
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    bool replaced = false;
    if (html[i] == '<') {
      for (std::string_view tag : kBreaks) {
        if (std::string_view(html).substr(i, tag.size()) != tag) continue;
        out += "\r\n";
        i += tag.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += html[i];
  }
  return out;
}

// Text parts are shown as they are; a part with neither type nor name is
// plain text too (the MIME default).
bool IsPlainText(const model::MimePart& part) {
  const std::string& type = part.contentType;
  return type == "text/plain" || type == "text/enriched" || type == "text" || (type.empty() && part.name.empty());
}

void AppendPiece(std::string& text, const std::string& piece) {
  if (!text.empty()) text += "\r\n";
  text += piece;
}

}  // namespace

std::string RenderMessageText(const model::MailMessage& message) {
  if (message.analysisReleased) {
    // The parts the analysis let go are made again for the view.
    model::MailMessage withParts = message;
    withParts.parts = MessageParts(message);
    withParts.analysisReleased = 0;
    return RenderMessageText(withParts);
  }
  std::string text;
  std::string names;
  for (const model::MimePart& part : message.parts) {
    if (IsPlainText(part)) {
      AppendPiece(text, PartText(part));
    } else if (part.contentType == "text/html") {
      AppendPiece(text, HtmlToText(BreakLines(PartText(part))).text);
    } else if (part.contentType == "message/rfc822") {
      text += "\r\n<p>";
      text += HtmlToText(PartText(part)).text;
    }
    AddName(names, part.name);
  }
  if (message.parts.empty()) text = message.bodyText;
  if (!names.empty()) text += kAttachmentsLabel + names;
  if (text.size() > kMaxTextLength) {
    text.resize(kMaxTextLength);
    text += "...";
  }
  return DecodeEntities(text);
}

}  // namespace sorvane::parse
