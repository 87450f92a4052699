#include "common/TextUtil.h"
#include "parse/Decoders.h"

namespace sorvane::parse {

std::string DecodeEncodedWord(const std::string& input) {
  if (input.size() <= 2) return input;
  const std::string text = common::Trimmed(input);
  // Only ISO character sets are looked for inside the text; any other word
  // must open the text.
  size_t start = text.find("?iso");
  if (start == std::string::npos) start = text.find("?ISO");
  if (start == std::string::npos) {
    if (text.rfind("=?", 0) != 0) return input;
    start = 1;
  }
  const size_t charsetEnd = text.find('?', start + 1);
  if (charsetEnd == std::string::npos) return text.substr(start + 1);
  const size_t letterAt = charsetEnd + 1;
  const char letter = letterAt < text.size() ? text[letterAt] : '\0';
  const size_t letterEnd = letterAt < text.size() ? text.find('?', letterAt + 1) : std::string::npos;
  const size_t dataStart = letterEnd == std::string::npos ? std::min(letterAt + 1, text.size()) : letterEnd + 1;
  size_t dataEnd = text.find('?', dataStart);
  if (dataEnd == std::string::npos) dataEnd = text.size();
  const std::string encoded = text.substr(dataStart, dataEnd - dataStart);
  // The decoded word is header text: a NUL byte ends it.
  if (letter == 'B' || letter == 'b') return CutAtNul(DecodeBase64(encoded));
  return CutAtNul(DecodeQuotedPrintable(encoded));
}

}  // namespace sorvane::parse
