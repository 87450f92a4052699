#include "parse/HeaderParser.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "common/TextUtil.h"
#include "parse/Decoders.h"
#include "parse/HeaderDisplay.h"
#include "parse/TextSearch.h"

namespace sorvane::parse {
namespace {

using common::StartsWithNoCase;
using common::Trimmed;

// Header lines are looked at in pieces of at most this many characters; the
// rest of a longer line counts as the next line.
constexpr size_t kMaxLineLength = 1023;
// Bounds on the recipient list, whose duplicate test looks through the whole
// list for every To line: a hostile header could otherwise make it quadratic.
constexpr size_t kMaxRecipientLines = 1000;
constexpr size_t kMaxRecipientText = 16384;

constexpr std::string_view kLoopback = "127.0.0.1";

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// The first CR or LF at or after `from`, or the size (find_first_of would
// call memchr once a byte).
size_t NextLineBreak(std::string_view text, size_t from) {
  while (from < text.size() && text[from] != '\r' && text[from] != '\n') ++from;
  return std::min(from, text.size());
}

std::string_view After(std::string_view text, size_t position) {
  return position < text.size() ? text.substr(position) : std::string_view();
}

class HeaderReader {
 public:
  explicit HeaderReader(model::MailMessage& message) : message_(message) {}

  // Runs every header line through the rules and finishes the record.
  void Read(const std::string& header) {
    size_t position = 0;
    size_t lineBreak = 0;  // next CR or LF at or after `position`, reused across cut pieces
    bool breakKnown = false;
    while (position < header.size()) {
      if (!breakKnown || lineBreak < position) {
        lineBreak = NextLineBreak(header, position);
        breakKnown = true;
      }
      size_t end = lineBreak;
      size_t next = end + 1;
      if (end - position > kMaxLineLength) {
        end = position + kMaxLineLength;
        next = end;
      }
      ReadLine(std::string_view(header).substr(position, end - position));
      position = next;
    }
    Finish();
  }

 private:
  void ReadLine(std::string_view line) {
    if (subjectContinues_ && !line.empty()) {
      subjectContinues_ = false;
      // One folded line joins the subject.
      if (line[0] == ' ' || line[0] == '\t') {
        message_.subject += " " + DecodeEncodedWord(Trimmed(line));
        subjectValue_ += " " + Trimmed(line);
      }
    }
    ApplyRules(SkipBlanks(line));
  }

  // The first rule whose prefix matches decides; a Content-Type line and a
  // line with "boundary=" inside go on from a later point of the same line.
  void ApplyRules(std::string_view text) {
    while (true) {
      if (StartsWithNoCase(text, "Received")) {
        ReadReceived(text);
      } else if (StartsWithNoCase(text, "Date:")) {
        message_.dateHeader = std::string(text.substr(5));
        message_.dateDisplay = FormatHeaderDate(message_.dateHeader);
      } else if (StartsWithNoCase(text, "From")) {
        if (message_.fromField.empty()) ReadFrom(After(text, 5));
      } else if (StartsWithNoCase(text, "X-Envelope-From:")) {
        if (message_.fromField.empty()) ReadFrom(After(text, 16));
      } else if (StartsWithNoCase(text, "To:") || StartsWithNoCase(text, "X-Envelope-To:")) {
        ReadRecipient(After(text, text.find(':') + 1));
      } else if (StartsWithNoCase(text, "Subject:")) {
        subjectValue_ = Trimmed(text.substr(8));
        message_.subject = DecodeEncodedWord(subjectValue_);
        subjectContinues_ = true;
      } else if (StartsWithNoCase(text, "boundary=")) {
        ReadBoundary(text.substr(9));
      } else if (StartsWithNoCase(text, "Content")) {
        const size_t colon = text.find(':');
        const std::string_view name = text.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        if (common::EqualsNoCase(name, "Content-Type")) {
          const size_t semicolon = value.find(';');
          if (semicolon != std::string_view::npos) {
            text = SkipBlanks(value.substr(semicolon + 1));
            continue;
          }
        } else if (StartsWithNoCase(name, "Content-Transfer-Encoding")) {
          message_.transferEncoding = common::ToUpper(Trimmed(value));
        }
      } else if (const size_t at = text.find("boundary="); at != std::string_view::npos) {
        text = text.substr(at);
        continue;
      }
      return;
    }
  }

  void ReadReceived(std::string_view line) {
    const size_t open = line.find('[');
    if (open == std::string_view::npos) return;
    const std::string_view inside = line.substr(open + 1);
    const size_t close = inside.find(']');
    if (close != std::string_view::npos && close > 0) relays_.emplace_back(inside.substr(0, close));
  }

  void ReadFrom(std::string_view value) {
    model::MailMessage& m = message_;
    m.fromField = Trimmed(value);
    const size_t open = m.fromField.find('<');
    if (open != std::string::npos) {
      std::string name = Trimmed(std::string_view(m.fromField).substr(0, open));
      const size_t close = m.fromField.find('>', open + 1);
      if (close != std::string::npos) m.fromAddress = m.fromField.substr(open + 1, close - open - 1);
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      m.fromName = DecodeEncodedWord(Trimmed(name));
      m.fromNameDisplay = HeaderDisplayText(Trimmed(name));
    } else {
      m.fromAddress = m.fromField;
    }
    m.fromAddress = Trimmed(common::ToLower(m.fromAddress));
  }

  void ReadRecipient(std::string_view value) {
    std::string& list = message_.toList;
    if (++recipientLines_ > kMaxRecipientLines || list.size() >= kMaxRecipientText) return;
    const std::string text = Trimmed(value);
    if (PatternFinder(common::ToLower(text)).FindIn(common::ToLower(list)) == std::string::npos) {
      if (!list.empty()) list += ", ";
      list += text;
      if (recipientValues_.size() < kMaxRecipientText) {
        if (!recipientValues_.empty()) recipientValues_ += ", ";
        recipientValues_ += text;
      }
    }
    common::TrimBoth(list);
    list = DecodeEncodedWord(list);
  }

  void ReadBoundary(std::string_view value) {
    if (boundarySeen_) return;  // the message's own boundary is the first one
    boundarySeen_ = true;
    const size_t open = value.find('"');
    if (open != std::string_view::npos) {
      value = value.substr(open + 1);
      value = value.substr(0, value.find('"'));
    }
    message_.boundary = common::ToUpper(value);
  }

  void Finish() {
    // Each address goes to the front as AddRelayIp puts it, so the lowest
    // (oldest) Received line ends up first; built in one go to stay linear.
    std::vector<model::AddressEntry> entries;
    for (auto it = relays_.rbegin(); it != relays_.rend(); ++it) {
      if (it->empty() || *it == kLoopback) continue;
      entries.emplace_back();
      entries.back().text = *it;
    }
    message_.relayIps.insert(message_.relayIps.begin(), std::make_move_iterator(entries.begin()),
                             std::make_move_iterator(entries.end()));
    message_.subjectDisplay = HeaderDisplayText(subjectValue_);
    message_.toListDisplay = HeaderDisplayText(recipientValues_);
    if (message_.transferEncoding == "BASE64") message_.bodyText = CutAtNul(DecodeBase64(message_.bodyText));
    message_.headersParsed = 1;
  }

  model::MailMessage& message_;
  std::vector<std::string> relays_;
  // The raw values behind the display texts: the subject with its folded
  // line, the distinct recipient values joined with ", ".
  std::string subjectValue_;
  std::string recipientValues_;
  bool subjectContinues_ = false;
  bool boundarySeen_ = false;
  size_t recipientLines_ = 0;
};

}  // namespace

void ParseHeaders(model::MailMessage& message) {
  if (!message.hasHeaders || message.withdrawn) return;
  message.subject.clear();
  message.toList.clear();
  message.fromField.clear();
  message.fromName.clear();
  message.fromAddress.clear();
  message.subjectDisplay.clear();
  message.fromNameDisplay.clear();
  message.toListDisplay.clear();
  message.dateHeader.clear();
  message.dateDisplay.clear();
  message.boundary.clear();
  message.transferEncoding.clear();
  message.relayIps.clear();
  HeaderReader(message).Read(message.headerText);
}

void AddRelayIp(model::MailMessage& message, const std::string& address) {
  if (address.empty() || address == kLoopback) return;
  model::AddressEntry entry;
  entry.text = address;
  message.relayIps.insert(message.relayIps.begin(), std::move(entry));
}

}  // namespace sorvane::parse
