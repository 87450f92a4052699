#include "parse/PartSplitter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "common/TextUtil.h"
#include "parse/Decoders.h"
#include "parse/TextSearch.h"

namespace sorvane::parse {
namespace {

int32_t LengthOf(std::string_view text) {
  return static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
}

// Starts of lines that belong to a part's header block whatever came before;
// the line is given in capitals.
bool HasHeaderPrefix(std::string_view upperLine) {
  static constexpr std::string_view kPrefixes[] = {"MESSAGE-ID", "SUBJECT", "TO:", "CC:", "FROM:", "DATE:", "CONTENT",
                                                   "CHARSET", "RECEIVED", "X-", "MIME", "ID ", "--"};
  for (std::string_view prefix : kPrefixes)
    if (upperLine.starts_with(prefix)) return true;
  return upperLine == "\"";
}

// A nested boundary parameter: quotes, a trailing ";" and a trailing double
// quote removed.
std::string NestedBoundary(std::string_view value) {
  std::string text = common::Trimmed(value);
  if (!text.empty() && text[0] == '"') text.erase(0, 1);
  text.resize(std::min(text.find_first_of("\r\n\""), text.size()));
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

std::string AttachmentName(std::string_view value) {
  std::string name = common::Trimmed(value);
  if (!name.empty() && name[0] == '"') {
    name.erase(0, 1);
    name.resize(std::min(name.find('"'), name.size()));
  }
  return name;
}

// The piece between two delimiters loses the line end before the second one.
std::string_view WithoutLineEnd(std::string_view piece) {
  if (piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n") return piece.substr(0, piece.size() - 2);
  if (!piece.empty() && piece.back() == '\n') return piece.substr(0, piece.size() - 1);
  return piece;
}

}  // namespace

PartSplitter::PartSplitter(size_t textSize)
    : copiedBytesLeft_(
          std::max(kMinCopiedBytes, textSize > SIZE_MAX / kMaxCopiesOfText ? SIZE_MAX : textSize * kMaxCopiesOfText)) {}

bool PartSplitter::Reserve(size_t size) {
  if (made_.size() >= kMaxParts || size > copiedBytesLeft_) capReached_ = true;
  if (capReached_) return false;
  copiedBytesLeft_ -= size;
  return true;
}

bool PartSplitter::Split(std::string_view text, const std::string& boundary, int depth) {
  const std::string delimiter = "--" + boundary;
  const PatternFinder finder(delimiter);
  // A delimiter opens its line and ends there, or goes on with "--" or
  // blanks: a nested boundary that begins with this one ("--b1" in
  // "--b1AA") and the text of a line that merely quotes it split nothing.
  auto delimiterFrom = [&](size_t from) {
    for (size_t at = finder.FindIn(text, from); at != std::string_view::npos; at = finder.FindIn(text, at + 1)) {
      const size_t end = at + delimiter.size();
      const bool opensLine = at == 0 || text[at - 1] == '\n';
      const bool endsWell = end == text.size() || text.compare(end, 2, "--") == 0 ||
                            std::string_view(" \t\r\n").find(text[end]) != std::string_view::npos;
      if (opensLine && endsWell) return at;
    }
    return std::string_view::npos;
  };
  size_t at = capReached_ ? std::string_view::npos : delimiterFrom(0);
  bool madeOne = false;
  while (at != std::string_view::npos) {
    const size_t start = at + delimiter.size();
    const size_t next = delimiterFrom(start);
    std::string_view piece = text.substr(start, (next == std::string_view::npos ? text.size() : next) - start);
    if (next != std::string_view::npos) piece = WithoutLineEnd(piece);
    // "--" alone is the end of the closing delimiter.
    if (common::TrimmedView(piece) != "--") {
      if (!Reserve(piece.size())) break;
      model::MimePart part;
      part.text = std::string(piece);
      part.decodedLength = LengthOf(piece);
      AddPart(std::move(part), depth);
      madeOne = true;
    }
    at = next;
  }
  return madeOne;
}

void PartSplitter::AddPart(model::MimePart part, int depth) {
  // The part is made before the parts nested in it: it keeps its slot.
  const size_t slot = made_.size();
  made_.emplace_back();
  Decode(part, false, depth);
  made_[slot] = std::move(part);
}

bool PartSplitter::ReadHeaderLine(model::MimePart& part, const std::string& line, std::string_view rest, int depth,
                                  HeaderState& state) {
  const std::string upper = common::ToUpper(line);
  bool matched = false;
  size_t at = 0;
  if ((at = upper.find("CONTENT-TRANSFER-ENCODING:")) != std::string::npos) {
    part.encoding = common::ToUpper(common::Trimmed(std::string_view(line).substr(at + 26)));
    matched = true;
  }
  if ((at = upper.find("BOUNDARY=")) != std::string::npos) {
    // Only the first boundary line splits: every further one would cut the
    // same rest again, and again in each part cut out of it.
    if (!state.splitTried && depth < kMaxNesting) {
      state.splitTried = true;
      const std::string boundary = NestedBoundary(std::string_view(line).substr(at + 9));
      boundaries_.push_back(boundary);
      if (Split(rest, boundary, depth + 1)) {
        part.contentType = "Multi";
        state.madeNested = true;
      }
    }
    matched = true;
  }
  if ((at = upper.find("NAME=")) != std::string::npos) {
    part.name = AttachmentName(std::string_view(line).substr(at + 5));
    matched = true;
  }
  if ((at = upper.find("CONTENT-TYPE:")) != std::string::npos || upper.rfind("CONTENT-TYPE", 0) == 0) {
    // A container keeps "Multi".
    if (!state.madeNested) {
      std::string_view value = std::string_view(line).substr(at != std::string::npos ? at + 13 : 12);
      value = value.substr(0, value.find(';'));
      part.contentType = common::ToLower(common::Trimmed(value));
    }
    matched = true;
  }
  return matched || HasHeaderPrefix(upper);
}

void PartSplitter::Decode(model::MimePart& part, bool wholeMessage, int depth) {
  const std::string& text = part.text;
  size_t position = std::min(text.find_first_not_of("\r\n"), text.size());
  size_t bodyStart = text.size();
  size_t emptyLineStart = 0;
  bool afterEmpty = false;
  bool previousEndsWithSemicolon = false;
  HeaderState state;
  while (position < text.size()) {
    const size_t lineFeed = text.find('\n', position);
    const size_t lineEnd = lineFeed == std::string::npos ? text.size() : lineFeed;
    const size_t next = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
    // Trimming also takes off the CR before the LF.
    const std::string line = common::Trimmed(std::string_view(text).substr(position, lineEnd - position));
    if (line.empty()) {
      // A container's own header lines end at its first empty line.
      if (state.madeNested) {
        bodyStart = position;
        break;
      }
      emptyLineStart = position;
      afterEmpty = true;
      position = next;
      continue;
    }
    if (state.madeNested && line.rfind("--", 0) == 0) {
      bodyStart = afterEmpty ? emptyLineStart : position;
      break;
    }
    bool belongs = ReadHeaderLine(part, line, std::string_view(text).substr(next), depth, state);
    if (!belongs && !afterEmpty && (previousEndsWithSemicolon || wholeMessage)) belongs = true;
    if (!belongs) {
      bodyStart = afterEmpty ? emptyLineStart : position;
      break;
    }
    part.headers += line;
    part.headers += '\n';
    previousEndsWithSemicolon = line.back() == ';';
    afterEmpty = false;
    position = next;
  }

  part.text.erase(0, bodyStart);
  if (part.encoding == "BASE64") {
    part.decoded = DecodeBase64(part.text);
    part.decodedLength = LengthOf(part.decoded);
    // The decoded bytes as text: up to the first NUL.
    part.text.assign(part.decoded, 0, part.decoded.find('\0'));
  } else if (part.encoding == "QUOTED-PRINTABLE") {
    part.decoded = DecodeQuotedPrintableBytes(part.text);
    part.decodedLength = LengthOf(part.decoded);
  }
}

void PartSplitter::Commit(model::MailMessage& message) {
  message.parts.insert(message.parts.begin(), std::make_move_iterator(made_.rbegin()),
                       std::make_move_iterator(made_.rend()));
  message.boundaries.insert(message.boundaries.begin(), std::make_move_iterator(boundaries_.rbegin()),
                            std::make_move_iterator(boundaries_.rend()));
  made_.clear();
  boundaries_.clear();
}

}  // namespace sorvane::parse
