#pragma once

#include <string>
#include <string_view>

namespace sorvane::common {

// C0 (0x00-0x1F, TAB, CR and LF included) or DEL (0x7F).
inline bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// What EscapeControlBytes does with line breaks.
enum class LineBreaks {
  Escape,  // every CR and LF is escaped: the text stays on one line (a field)
  Keep,    // CR LF and LF stay line breaks; a bare CR is escaped
};

// The bytes as they may go to a terminal, a log or a tab-separated line:
// every control byte becomes the visible escape "\xHH" (two lower-case hex
// digits): C0 (0x00-0x1F, TAB, CR and LF included), DEL (0x7F), and the C1
// controls U+0080-U+009F, written as UTF-8 (C2 80 to C2 9F, each byte
// escaped) or as a lone byte 0x80-0x9F outside a valid UTF-8 sequence.
// Everything else is copied as it is: valid UTF-8, other 8-bit bytes (text
// in a legacy character set) and the backslash. Linear in the input.
std::string EscapeControlBytes(std::string_view bytes, LineBreaks lineBreaks = LineBreaks::Escape);

}  // namespace sorvane::common
