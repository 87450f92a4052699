/*
 * Makes bytes printable by walking the input once. ASCII bytes are judged one at a time; for a
 * higher byte, the UTF-8 sequence length decides whether a whole sequence is copied or the byte is
 * handled alone.
 */
#include "common/ControlBytes.h"

#include "common/Utf8Text.h"

namespace sorvane::common {
namespace {

// Writes a backslash, an x and two lower-case hex digits; 0x1B, for example, becomes "\x1b".
void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string EscapeControlBytes(std::string_view bytes, LineBreaks lineBreaks) {
  const bool keepLines = lineBreaks == LineBreaks::Keep;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (keepLines && byte == '\n') {
      out += '\n';
      ++i;
    } else if (keepLines && byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\r\n";
      i += 2;
    } else if (IsControlByte(bytes[i])) {
      AppendEscape(out, byte);
      ++i;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else if (const size_t length = Utf8SequenceLength(bytes, i); length == 0) {
      // A lone 0x80-0x9F is a C1 control to a terminal that reads 8-bit bytes.
      if (byte <= 0x9F) {
        AppendEscape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
    } else if (byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
      AppendEscape(out, byte);
      AppendEscape(out, static_cast<unsigned char>(bytes[i + 1]));
      i += 2;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace sorvane::common
