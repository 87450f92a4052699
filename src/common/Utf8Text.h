#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::common {

// Text for people is UTF-8. These helpers turn message and file bytes into
// it; the bytes themselves stay as they are everywhere else.

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no
// surrogates, at most U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view bytes, size_t at);

// Whether the bytes are well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

// Bytes in no declared character set: the bytes themselves when they are
// valid UTF-8, else every byte read as Latin-1 (each one a character).
std::string Utf8OrLatin1(std::string_view bytes);

// Bytes in `charset` (a MIME name such as "iso-8859-1"; an RFC 2231
// language suffix "*en" is ignored): converted when the system knows the
// character set, each sequence invalid in it shown as U+FFFD. With no
// character set, US-ASCII (which 8-bit text often claims wrongly), or a name
// the system does not know: Utf8OrLatin1. The result is always valid UTF-8;
// the work is linear in the input.
std::string ToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace sorvane::common
