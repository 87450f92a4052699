#pragma once

#include <string>
#include <string_view>

namespace sorvane::common {

// ASCII-only helpers: text is 8-bit bytes; only A-Z/a-z change case.
std::string ToUpper(std::string_view text);
// ToUpper into `out`, whose room is used again call after call.
void ToUpperInto(std::string_view text, std::string& out);
std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Removes blanks, tabs, CR, LF, VT and FF at both ends in place; returns a copy.
std::string TrimBoth(std::string& text);
std::string Trimmed(std::string_view text);
// The same without a copy: a view into `text`.
std::string_view TrimmedView(std::string_view text);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Leading decimal integer as atoi reads it (0 when none).
long ParseLong(std::string_view text);

}  // namespace sorvane::common
