/*
 * Builds generated POP3 test messages, each with its own numbered sender, subject, date and
 * Message-ID, with optional "." lines. Also gives the expected TOP text before dot-stuffing and a
 * line count.
 */
#include "integration/TestMail.h"

#include <cstdio>

namespace sorvane::integration {

TestMessage MakeTestMessage(int index, int bodyLines, bool dotLines) {
  char number[8];
  std::snprintf(number, sizeof(number), "%02d", index);
  TestMessage message;
  message.index = index;
  message.bodyLines = bodyLines;
  message.dotLines = dotLines;
  message.from = "From: Sender " + std::string(number) + " <sender" + number + "@example.org>";
  message.subject = "Subject: Test message " + std::string(number) + " with " + std::to_string(bodyLines) + " lines";

  std::string& text = message.text;
  text += "Return-Path: <sender" + std::string(number) + "@example.org>\r\n";
  text += message.from + "\r\n";
  text += "To: User <user@example.net>\r\n";
  text += message.subject + "\r\n";
  text += "Date: Tue, 12 Dec 2023 10:" + std::string(number) + ":00 +0000\r\n";
  text += "Message-ID: <test" + std::string(number) + ".sorvane@example.org>\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=us-ascii\r\n";
  text += "\r\n";
  for (int line = 1; line <= bodyLines; ++line) {
    char body[96];
    if (dotLines && line % 7 == 3) {
      std::snprintf(body, sizeof(body), ".dot-led line %04d of message %s", line, number);
    } else if (dotLines && line == 5) {
      std::snprintf(body, sizeof(body), ".");
    } else {
      std::snprintf(body, sizeof(body), "Line %04d of message %s: filler text for the body.", line, number);
    }
    text += body;
    text += "\r\n";
  }
  return message;
}

// Walks the same way as FakeMailbox::TopData, but does no dot-stuffing. A text with no empty line
// comes back whole.
std::string FirstBodyLines(const std::string& text, int lines) {
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return text;
  end += 4;
  for (int i = 0; i < lines && end < text.size(); ++i) {
    size_t next = text.find("\r\n", end);
    end = next == std::string::npos ? text.size() : next + 2;
  }
  return text.substr(0, end);
}

// Counts LFs plus one for an unterminated last line: "a\nb" gives 2, and "" gives 0.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

}  // namespace sorvane::integration
