#pragma once

#include <string_view>

namespace sorvane::filter {

// The content heuristics of the classification engine. Each works on bytes
// and has no side effects.

// The local part of a sender address (up to "@") has five non-vowel-like
// characters in a row or five of j, k, q, v, w, y, z; addresses holding
// "daemon" never fire.
bool SuspiciousAddress(std::string_view fromAddress);

// Over an upper-cased text (its first 20480 characters): seven one-letter
// words in a row, or one letter from G to Z (not I or W) three times running.
bool LettersPunct(std::string_view upperText);

// A "1" (or else a "0") between two ASCII letters, outside links and not
// after "=" two places back: "V1agra".
bool EmbeddedDigit(std::string_view text);

// 1 for a program extension (scr bat com exe pif cpl vbs cmd hta), 2 for an
// image name like "x.3.gif", 0 otherwise.
int AttachmentRisk(std::string_view name);

// After the first blank-line run "\r\n\r\n\r\n" of the prepared body, more
// than three short lines (under 6 characters, not empty, not markup) in a row.
bool ShortLineFormat(std::string_view workText);

}  // namespace sorvane::filter
