#include "parse/TopFetch.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/TextUtil.h"

namespace sorvane::parse {
namespace {

// The line socket keeps at most this much of one line.
constexpr size_t kMaxLineLength = 1 << 20;

// The first two blank-separated words of a received line (which holds a
// line feed only at its end), as the session's tokens.
void FirstTwoWords(std::string_view line, std::string_view& first, std::string_view& second) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  line = line.substr(0, line.find('\r'));
  const std::string_view rest = common::TrimmedView(line);
  const size_t blank = std::min(rest.find(' '), rest.size());
  first = rest.substr(0, blank);
  const std::string_view after = common::TrimmedView(rest.substr(blank));
  second = after.substr(0, std::min(after.find(' '), after.size()));
}

// One received line into `out` (whose room is used again line after line):
// the bytes before a NUL (and at most kMaxLineLength of them), then the LF
// if the line had one. Lines are searched for a NUL only when the message
// holds one.
void AsReceived(std::string_view line, bool mayHoldNul, std::string& out) {
  const bool endsWithLineFeed = !line.empty() && line.back() == '\n';
  std::string_view content = endsWithLineFeed ? line.substr(0, line.size() - 1) : line;
  if (mayHoldNul) content = content.substr(0, content.find('\0'));
  content = content.substr(0, kMaxLineLength);
  out.assign(content);
  if (endsWithLineFeed) out += '\n';
}

}  // namespace

model::MailMessage FetchAsTop(std::string_view whole, int bodyLines) {
  model::MailMessage message;
  message.size = static_cast<int>(std::min<size_t>(whole.size(), std::numeric_limits<int>::max()));
  bool serverInBody = false;
  int bodyLinesSent = 0;
  bool inBody = false;
  bool stopCollecting = false;
  long long bytesReceived = 0;
  std::string line;
  std::string_view first;
  std::string_view second;
  size_t position = 0;
  const bool mayHoldNul = whole.find('\0') != std::string_view::npos;
  while (position < whole.size()) {
    if (serverInBody && bodyLinesSent >= bodyLines) break;
    const size_t lineFeed = whole.find('\n', position);
    const size_t next = lineFeed == std::string_view::npos ? whole.size() : lineFeed + 1;
    const std::string_view sent = whole.substr(position, next - position);
    position = next;
    if (serverInBody) {
      ++bodyLinesSent;
    } else if (sent == "\r\n" || sent == "\n") {
      serverInBody = true;
    }

    AsReceived(sent, mayHoldNul, line);
    FirstTwoWords(line, first, second);
    if (common::EqualsNoCase(first, "+OK")) continue;
    bytesReceived += static_cast<long long>(line.size());
    if (bytesReceived < kRawTextLimit) message.rawText += line;
    if (stopCollecting) continue;
    if (first.empty() && !inBody && !message.headerText.empty()) {
      inBody = true;
      continue;
    }
    if (inBody) {
      if (message.hasAttachment) {
        stopCollecting = true;
      } else if (common::EqualsNoCase(first, "CONTENT-DISPOSITION:") && common::EqualsNoCase(second, "ATTACHMENT;")) {
        message.hasAttachment = 1;
        if (line.find('"', 1) != std::string::npos) stopCollecting = true;
      }
    }
    message.bytesReceived += static_cast<int>(line.size());
    (inBody ? message.bodyText : message.headerText) += line;
  }
  message.textComplete = bytesReceived == static_cast<long long>(whole.size()) ? 1 : 0;
  message.hasHeaders = 1;
  return message;
}

}  // namespace sorvane::parse
