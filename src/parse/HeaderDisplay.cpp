#include "parse/HeaderDisplay.h"

#include <optional>

#include "common/TextUtil.h"
#include "common/Utf8Text.h"
#include "parse/Decoders.h"

namespace sorvane::parse {
namespace {

// A character set name longer than this does not open an encoded word; it
// bounds the look-ahead at every "=?".
constexpr size_t kMaxCharsetLength = 64;

bool IsFoldingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The Q encoding of RFC 2047: "_" is a blank, "=XX" a byte (hex digits of
// either case); anything else, a stray "=" included, is copied.
std::string DecodeQ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct EncodedWord {
  std::string_view charset;
  std::string bytes;  // decoded, still in `charset`
  size_t end = 0;     // just after its "?="
};

// Finds the encoded words of one value. The search for a word's closing
// "?=" is remembered, so trying every "=?" of a hostile value stays linear.
class WordReader {
 public:
  explicit WordReader(std::string_view value) : value_(value) {}

  // The encoded word that starts at `at` (which holds "=?"), if one does.
  std::optional<EncodedWord> At(size_t at) {
    const size_t charsetStart = at + 2;
    const size_t limit = std::min(value_.size(), charsetStart + kMaxCharsetLength + 1);
    size_t i = charsetStart;
    while (i < limit && value_[i] != '?' && !IsFoldingBlank(value_[i])) ++i;
    if (i == charsetStart || i + 2 >= value_.size() || value_[i] != '?' || value_[i + 2] != '?') return std::nullopt;
    const char encoding = value_[i + 1];
    const bool base64 = encoding == 'B' || encoding == 'b';
    if (!base64 && encoding != 'Q' && encoding != 'q') return std::nullopt;
    const size_t textStart = i + 3;
    const size_t close = CloseAtOrAfter(textStart);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view text = value_.substr(textStart, close - textStart);
    return EncodedWord{value_.substr(charsetStart, i - charsetStart), base64 ? DecodeBase64(text) : DecodeQ(text),
                       close + 2};
  }

 private:
  size_t CloseAtOrAfter(size_t from) {
    if (!closeKnown_ || (close_ != std::string_view::npos && close_ < from)) {
      close_ = value_.find("?=", from);
      closeKnown_ = true;
    }
    return close_;
  }

  std::string_view value_;
  size_t close_ = 0;
  bool closeKnown_ = false;
};

// Builds the display text: plain text as it comes, encoded words gathered
// into runs of one character set.
class DisplayBuilder {
 public:
  void AddPlain(std::string_view text) {
    EndRun();
    out_ += common::Utf8OrLatin1(text);
  }
  void AddWord(EncodedWord word) {
    if (inRun_ && !common::EqualsNoCase(runCharset_, word.charset)) EndRun();
    inRun_ = true;
    runCharset_ = word.charset;
    runBytes_ += word.bytes;
  }
  std::string Finish() {
    EndRun();
    return std::move(out_);
  }

 private:
  void EndRun() {
    if (!inRun_) return;
    out_ += common::ToUtf8(runBytes_, runCharset_);
    runBytes_.clear();
    inRun_ = false;
  }

  std::string out_;
  bool inRun_ = false;
  std::string_view runCharset_;
  std::string runBytes_;
};

bool AllFoldingBlanks(std::string_view text) {
  for (char c : text)
    if (!IsFoldingBlank(c)) return false;
  return true;
}

}  // namespace

std::string HeaderDisplayText(std::string_view value) {
  WordReader reader(value);
  DisplayBuilder display;
  size_t plainStart = 0;  // where the text after the last word begins
  bool afterWord = false;
  for (size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at + 1)) {
    std::optional<EncodedWord> word = reader.At(at);
    if (!word) continue;
    const std::string_view between = value.substr(plainStart, at - plainStart);
    // Blanks between two encoded words only fold the header: they go.
    if (!(afterWord && AllFoldingBlanks(between))) display.AddPlain(between);
    plainStart = word->end;
    display.AddWord(std::move(*word));
    afterWord = true;
    at = plainStart - 1;
  }
  display.AddPlain(value.substr(plainStart));
  return display.Finish();
}

}  // namespace sorvane::parse
