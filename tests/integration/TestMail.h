#pragma once

#include <string>
#include <vector>

namespace sorvane::integration {

// A generated message with its own sender, subject and Message-ID.
struct TestMessage {
  int index = 0;
  int bodyLines = 0;
  bool dotLines = false;  // some body lines start with "." (one is just ".")
  std::string from;       // the whole "From: ..." line, without CR LF
  std::string subject;    // the whole "Subject: ..." line, without CR LF
  std::string text;       // the message with CR LF line ends
};

TestMessage MakeTestMessage(int index, int bodyLines, bool dotLines);

// The header block, the empty line and the first `lines` body lines of a CR LF
// text, as "TOP n lines" returns them before dot-stuffing.
std::string FirstBodyLines(const std::string& text, int lines);

// Lines of a text, counting a last line without a line end.
int CountLines(const std::string& text);

}  // namespace sorvane::integration
