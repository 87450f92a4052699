#include "mail/QuarantineIndex.h"

#include <algorithm>

#include "common/ControlBytes.h"
#include "common/TextUtil.h"

namespace sorvane::mail {

namespace {

// The markers the reader looks for, spelled as it matches them.
constexpr std::string_view kFieldMarkers[] = {"Acct:", "From:", "Subject:"};

std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// A value a message supplies, made safe for its place in the line: control
// bytes become blanks and the field markers are removed, so that a Date or
// a subject cannot name the account a restore goes to. A marker is taken off
// as soon as it appears at the end of the text built so far, so removing one
// never joins the text around it into another, and the work stays linear.
std::string IndexValue(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (char c : text) {
    value += common::IsControlByte(c) ? ' ' : c;
    for (std::string_view marker : kFieldMarkers) {
      if (value.ends_with(marker)) {
        value.resize(value.size() - marker.size());
        break;
      }
    }
  }
  return value;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// A double quote inside would end a quoted field early (and one in front
// would make an unquoted field read to the next quote), so none is kept.
std::string CategoryField(const std::string& category) {
  std::string text = IndexValue(category);
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  if (text.find(' ') == std::string::npos) return OrDash(text);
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
  return IndexValue(f.date) + " \"" + OneLine(f.path) + "\" " + CategoryField(f.category) + " " +
         IndexValue(f.dateDisplay) + " Acct:" + OrDash(IndexValue(f.accountAddress)) +
         " From:" + IndexValue(f.fromField) + " Subject:" + IndexValue(f.subject) + "\r\n";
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
