#include "mail/QuarantineIndex.h"

#include <algorithm>

#include "common/TextUtil.h"

namespace sorvane::mail {

namespace {

std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

std::string CategoryField(const std::string& category) {
  std::string text = OneLine(category);
  if (text.find_first_of(" \t") == std::string::npos) return OrDash(text);
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return "\"" + text + "\"";
}

std::string WithoutLineEnd(std::string_view line) {
  size_t end = line.find_first_of("\r\n");
  return std::string(line.substr(0, end));
}

// text[from, to), with `to` npos meaning the end.
std::string Between(const std::string& text, size_t from, size_t to) {
  if (from == std::string::npos || from > text.size()) return {};
  if (to == std::string::npos || to < from) to = text.size();
  return text.substr(from, to - from);
}

}  // namespace

std::string FormatIndexLine(const IndexFields& f) {
  return OneLine(f.date) + " \"" + OneLine(f.path) + "\" " + CategoryField(f.category) + " " +
         OneLine(f.dateDisplay) + " Acct:" + OrDash(OneLine(f.accountAddress)) + " From:" + OneLine(f.fromField) +
         " Subject:" + OneLine(f.subject) + "\r\n";
}

Field TakeField(std::string_view text) {
  Field field;
  if (!text.empty() && text.front() == '"') {
    size_t close = text.find('"', 1);
    field.value = std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    field.rest = close == std::string_view::npos ? std::string() : std::string(text.substr(close + 1));
    return field;
  }
  size_t blank = text.find(' ');
  field.value = std::string(text.substr(0, blank));
  field.rest = blank == std::string_view::npos ? std::string() : std::string(text.substr(blank));
  return field;
}

IndexHead SplitIndexHead(std::string_view line) {
  IndexHead head;
  const std::string text = WithoutLineEnd(line);
  size_t blank = text.find(' ');
  head.hasBlank = blank != std::string::npos;
  head.date = text.substr(0, blank);
  if (!head.hasBlank) return head;
  Field path = TakeField(common::Trimmed(text.substr(blank + 1)));
  head.path = path.value;
  head.afterPath = path.rest;
  return head;
}

QuarantineEntry ParseIndexLine(std::string_view line) {
  QuarantineEntry entry;
  IndexHead head = SplitIndexHead(line);
  entry.quarantined = head.date;
  entry.path = head.path;
  Field category = TakeField(common::Trimmed(head.afterPath));
  entry.category = category.value == "-" ? std::string() : category.value;
  const std::string rest = category.rest;

  size_t acct = rest.find("Acct:");
  size_t from = rest.find("From:", acct == std::string::npos ? 0 : acct);
  size_t subject = rest.find("Subject:", from == std::string::npos ? 0 : from);
  if (acct != std::string::npos) {
    entry.date = common::Trimmed(Between(rest, 0, acct));
    entry.account = common::Trimmed(Between(rest, acct + 5, from));
  } else {
    entry.date = common::Trimmed(Between(rest, 0, from));
  }
  if (from != std::string::npos) {
    std::string sender = common::Trimmed(Between(rest, from + 5, subject));
    size_t open = sender.find('<');
    if (open != std::string::npos) {
      size_t close = sender.find('>', open);
      entry.address = Between(sender, open + 1, close);
      std::string name = common::Trimmed(sender.substr(0, open));
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      entry.fromName = name;
    } else {
      entry.fromName = sender;
      entry.address = sender;
    }
    entry.address = common::ToLower(entry.address);
  }
  if (subject != std::string::npos) entry.subject = common::Trimmed(rest.substr(subject + 8));
  return entry;
}

}  // namespace sorvane::mail
