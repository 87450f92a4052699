#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// Replaces the named character entities of the text view ("&nbsp;", "&amp;",
// "&gt;", "&lt;", "&quot;" and a set of Latin-1 letters and signs) and
// decimal references "&#NNN;" by single Latin-1 bytes, in one pass: a
// replaced character is never read again, so "&amp;lt;" gives "&lt;". At most
// kMaxNumericReferences decimal references are replaced; references to 0 or
// to codes above 255, which have no Latin-1 byte, stay as they are.
inline constexpr int kMaxNumericReferences = 4000;
std::string DecodeEntities(std::string_view text);

}  // namespace sorvane::parse
