/*
 * Builds the HTML view of a mail message and writes it to disk. RenderMessageHtml takes the last
 * text/html part, or else a page made from the text parts, and appends the text of each
 * message/rfc822 part. It then turns script tags into comments, adds the escaped attachment names
 * and passes the page through NeutraliseRemoteContent and WithPagePolicy. WriteMessageHtml writes
 * that page to a temporary file and renames it to message.html, returning the path or an empty
 * string on any failure.
 */
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/TextUtil.h"
#include "parse/BodyAnalyzer.h"
#include "parse/MessageRenderer.h"
#include "parse/PageSafety.h"
#include "parse/PartText.h"

namespace sorvane::parse {
namespace {

// Every "<SCRIPT", in any case, becomes "<!-----": the script turns into a comment.
std::string CommentOutScripts(const std::string& page) {
  std::string out;
  out.reserve(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '<' && common::StartsWithNoCase(std::string_view(page).substr(i), "<SCRIPT")) {
      out += "<!-----";
      // Together with the loop's ++i this skips all seven characters of "<SCRIPT": "<script
      // src=x>" becomes "<!----- src=x>".
      i += 6;
    } else {
      out += page[i];
    }
  }
  return out;
}

std::string Preformatted(const std::string& text) { return "<pre>" + EscapeHtml(text) + "</pre>"; }

// The page from the message's text when it has no HTML part.
std::string TextPage(const model::MailMessage& message) {
  // With no parts, an "<HTML>" span in the body text is the page, up to and including "</HTML>" (7
  // characters, hence +7), or to the end when that is missing.
  if (message.parts.empty()) {
    const std::string upper = common::ToUpper(message.bodyText);
    const size_t start = upper.find("<HTML>");
    if (start != std::string::npos) {
      const size_t end = upper.find("</HTML>", start);
      return message.bodyText.substr(start, end == std::string::npos ? std::string::npos : end + 7 - start);
    }
  }
  std::string page;
  bool found = false;
  for (const model::MimePart& part : message.parts) {
    if (part.contentType != "text/plain") continue;
    page += Preformatted(PartText(part));
    found = true;
  }
  // With no text/plain part, every unnamed part is shown; if there is none either, the whole body
  // text is.
  if (!found) {
    for (const model::MimePart& part : message.parts) {
      if (!part.name.empty()) continue;
      page += Preformatted(PartText(part));
      found = true;
    }
  }
  return found ? page : Preformatted(message.bodyText);
}

}  // namespace

std::string RenderMessageHtml(const model::MailMessage& message) {
  if (message.analysisReleased) {
    // The parts the analysis let go are made again for the view.
    model::MailMessage withParts = message;
    withParts.parts = MessageParts(message);
    withParts.analysisReleased = 0;
    // The copy has analysisReleased set to 0, so this call renders directly and does not recurse
    // again.
    return RenderMessageHtml(withParts);
  }
  std::string page;
  bool haveHtml = false;
  std::string names;
  for (const model::MimePart& part : message.parts) {
    if (part.contentType == "text/html") {
      // A later HTML part replaces an earlier one.
      page = PartText(part);
      // The check is case-sensitive, so a page holding only a lower-case "<html" is wrapped as
      // well.
      if (page.find("<HTML") == std::string::npos) page = "<HTML>" + page + "</HTML>";
      haveHtml = true;
    }
    AddName(names, part.name);
  }
  if (!haveHtml) page = TextPage(message);
  for (const model::MimePart& part : message.parts) {
    if (part.contentType != "message/rfc822") continue;
    page += "\r\n";
    page += part.text;
  }
  page = CommentOutScripts(page);
  if (!names.empty()) page += kAttachmentsLabel + EscapeHtml(names);
  // Neutralising runs before the policy is added; otherwise the policy's own http-equiv would be
  // renamed.
  return WithPagePolicy(NeutraliseRemoteContent(page));
}

std::string WriteMessageHtml(const model::MailMessage& message, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target = fs::absolute(fs::path(folder) / "message.html", error);
  if (error) return {};
  // The temporary file sits beside the target, and the rename replaces message.html in one step,
  // so the file is written whole or not at all.
  const fs::path temporary = fs::path(target).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return {};
    const std::string page = RenderMessageHtml(message);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    // Checking after close also catches write errors that surface only when the data is flushed.
    if (!out) {
      fs::remove(temporary, error);
      return {};
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return {};
  }
  return target.string();
}

}  // namespace sorvane::parse
