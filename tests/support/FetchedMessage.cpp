#include "support/FetchedMessage.h"

namespace sorvane::test {

model::MailMessage& AddFetchedMessage(model::ListStore& store, const std::string& uid, const std::string& text,
                                      const std::string& account) {
  model::MailMessage& message = *store.FindOrAddMessage(uid, account);
  bool inBody = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r'))
      line.insert(line.size() - 1, "\r");
    start = end;
    message.rawText += line;
    if (!inBody && (line == "\r\n" || line == "\n")) {
      inBody = true;
      continue;
    }
    (inBody ? message.bodyText : message.headerText) += line;
  }
  message.size = static_cast<int>(message.rawText.size());
  message.hasHeaders = 1;
  return message;
}

}  // namespace sorvane::test
