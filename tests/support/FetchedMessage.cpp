/*
 * Splits test text into header and body the way a POP3 fetch stores it, with every line end made
 * CR LF.
 */
#include "support/FetchedMessage.h"

namespace sorvane::test {

model::MailMessage& AddFetchedMessage(model::ListStore& store, const std::string& uid, const std::string& text,
                                      const std::string& account) {
  model::MailMessage& message = *store.FindOrAddMessage(uid, account);
  bool inBody = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos) newline = text.size();
    // The line with its end made CR LF; a last line without one stays so.
    std::string line = text.substr(start, newline - start);
    if (newline < text.size()) {
      // A line that already ends in CR keeps it, so LF and CR LF input give equal results; for
      // example, "A\nB" becomes "A\r\n" followed by "B".
      if (line.empty() || line.back() != '\r') line += '\r';
      line += '\n';
    }
    start = newline + 1;
    message.rawText += line;
    // The first blank line only separates the two parts: it is added to rawText but to neither
    // part, while later blank lines go to the body.
    if (!inBody && line == "\r\n") {
      inBody = true;
      continue;
    }
    (inBody ? message.bodyText : message.headerText) += line;
  }
  // Counts the raw bytes after line-end normalisation.
  message.size = static_cast<int>(message.rawText.size());
  message.hasHeaders = 1;
  return message;
}

}  // namespace sorvane::test
