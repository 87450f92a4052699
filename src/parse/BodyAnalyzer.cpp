#include "parse/BodyAnalyzer.h"

#include "parse/BodySteps.h"

namespace sorvane::parse {

std::string RemoveMarkup(std::string_view text, int& lineCount) {
  std::string out;
  out.reserve(text.size());
  bool inTag = false;
  size_t tagStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    if (c == '\n' && (i + 1 >= text.size() || text[i + 1] != '\n')) ++lineCount;
    if (c == '<') {
      inTag = true;
      tagStart = i;
    } else {
      out += c;
    }
  }
  if (inTag) out.append(text.substr(tagStart));  // an unclosed "<" keeps the rest
  return out;
}

void AnalyzeBody(model::MailMessage& message) {
  SplitParts(message);
  message.urls.clear();
  message.urlKeys.clear();  // made again from the new urls on first use
  message.checkText.clear();
  message.attachmentName.clear();
  message.checksum = 0;

  std::string work = message.bodyText;
  // The data of an attachment is not analysed: the text ends with the line
  // that announces it.
  const size_t attachment = work.find("CONTENT-DISPOSITION: ATTACHMENT;");
  if (attachment != std::string::npos) {
    const size_t lineEnd = work.find('\n', attachment);
    if (lineEnd != std::string::npos) work.resize(lineEnd + 1);
  }
  CollectLinks(work, message.urls);
  int lineCount = 0;
  message.workText = RemoveMarkup(work, lineCount);
  ComputeBodyChecksum(message, lineCount);
  // The results live as long as the record: no spare capacity.
  message.workText.shrink_to_fit();
  message.checkText.shrink_to_fit();
  for (model::MimePart& part : message.parts) {
    part.text.shrink_to_fit();
    part.decoded.shrink_to_fit();
  }
  message.analysisReleased = 0;
}

void ReleaseBodyAnalysis(model::MailMessage& message) {
  // Swapped with empty ones: clear() would keep the memory.
  std::vector<model::MimePart>().swap(message.parts);
  std::vector<std::string>().swap(message.boundaries);
  std::string().swap(message.workText);
  std::string().swap(message.checkText);
  message.analysisReleased = 1;
}

std::vector<model::MimePart> MessageParts(const model::MailMessage& message) {
  if (!message.analysisReleased) return message.parts;
  model::MailMessage pieces;
  pieces.rawText = message.rawText;
  pieces.headerText = message.headerText;
  SplitParts(pieces);
  return std::move(pieces.parts);
}

}  // namespace sorvane::parse
