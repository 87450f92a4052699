#include <algorithm>

#include "parse/Decoders.h"

namespace sorvane::parse {
namespace {

int HexValue(char c, bool upperOnly) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (!upperOnly && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters a numeric reference may carry inside it from line wrapping.
bool IsWrapCharacter(char c) { return c == '=' || c == '\r' || c == '\n'; }

// Length of a soft line break ("=" LF or "=" CR LF) at `at`, 0 when none.
size_t SoftBreakLength(std::string_view text, size_t at) {
  if (at + 1 < text.size() && text[at] == '=' && text[at + 1] == '\n') return 2;
  if (at + 2 < text.size() && text[at] == '=' && text[at + 1] == '\r' && text[at + 2] == '\n') return 3;
  return 0;
}

// Decodes "&#NNN;" starting at the "&" at `at`: up to seven characters before
// the ";" (line-wrap characters inside do not count), the first a digit.
// Returns the position after the ";" and sets `byte`, or 0 when it is no
// such reference.
size_t NumericReference(std::string_view text, size_t at, char& byte) {
  size_t k = at + 1;
  k += SoftBreakLength(text, k);
  if (k >= text.size() || text[k] != '#') return 0;
  ++k;
  std::string digits;
  while (k < text.size() && text[k] != ';' && digits.size() < 7) {
    if (!IsWrapCharacter(text[k])) digits += text[k];
    ++k;
  }
  while (k < text.size() && IsWrapCharacter(text[k])) ++k;
  if (k >= text.size() || text[k] != ';' || digits.empty() || !IsDigit(digits[0])) return 0;
  int value = 0;
  for (size_t i = 0; i < digits.size() && IsDigit(digits[i]); ++i) value = value * 10 + (digits[i] - '0');
  byte = static_cast<char>(value & 0xFF);
  return k + 1;
}

}  // namespace

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '=') {
      out += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) {
      out += '=';
      break;
    }
    const int high = i + 2 < text.size() ? HexValue(text[i + 1], true) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2], true) : -1;
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 3;
    } else {
      // Not an escape: the "=" goes with the (up to) two characters after it.
      i += std::min<size_t>(3, text.size() - i);
    }
  }
  return out;
}

std::string DecodeQuotedPrintableBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '=') {
      if (const size_t soft = SoftBreakLength(text, i)) {
        i += soft;
      } else if (i + 1 < text.size() && text[i + 1] == '\r') {
        i += 2;  // "=" CR without LF: both go
      } else if (i + 2 < text.size() && HexValue(text[i + 1], false) >= 0 && HexValue(text[i + 2], false) >= 0) {
        out += static_cast<char>(HexValue(text[i + 1], false) * 16 + HexValue(text[i + 2], false));
        i += 3;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c == '&') {
      char byte = 0;
      if (const size_t next = NumericReference(text, i, byte)) {
        out += byte;
        i = next;
        continue;
      }
    }
    // The plain run up to the next "=" or "&" in one copy.
    size_t end = i + 1;
    while (end < text.size() && text[end] != '=' && text[end] != '&') ++end;
    out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace sorvane::parse
