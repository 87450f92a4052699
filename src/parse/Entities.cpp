/*
 * Decodes HTML entities in one left-to-right pass: DecodeEntities copies each byte, and at each
 * "&" tries a decimal reference through NumericReference or a name from kEntities, copying the "&"
 * alone when neither matches so the rest reads as plain text.
 */
#include "parse/Entities.h"

namespace sorvane::parse {
namespace {

struct Entity {
  std::string_view name;  // between "&" and ";"
  char byte;
};

constexpr Entity kEntities[] = {
    {"nbsp", ' '},
    {"amp", '&'},
    {"gt", '>'},
    {"lt", '<'},
    {"reg", '\xAE'},
    {"cent", '\xA2'},
    {"aacute", '\xE1'},
    {"Aacute", '\xC1'},
    {"acirc", '\xE2'},
    {"eacute", '\xE9'},
    {"egrave", '\xE8'},
    {"ecirc", '\xEA'},
    {"euml", '\xEB'},
    {"iacute", '\xED'},
    {"iuml", '\xEF'},
    {"icirc", '\xEE'},
    {"oacute", '\xF3'},
    {"ograve", '\xF2'},
    {"ocirc", '\xF4'},
    {"uacute", '\xFA'},
    {"ugrave", '\xF9'},
    {"ucirc", '\xFB'},
    {"iquest", '\xBF'},
    {"ntilde", '\xF1'},
    {"ordm", '\xBA'},
    {"quot", '\''},
};

// Longest name in the table plus one: no ";" further away can close one.
constexpr size_t kLongestName = 7;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal reference "&#NNN;" at `at`: its length, and its byte in `byte`;
// 0 when there is none or its code has no Latin-1 byte.
size_t NumericReference(std::string_view text, size_t at, char& byte) {
  size_t i = at + 2;
  int code = 0;
  while (i < text.size() && IsDigit(text[i])) {
    code = code * 10 + (text[i] - '0');
    // Stopping above 255 also keeps code from overflowing on long digit runs; "&#256;" returns 0
    // and stays as text.
    if (code > 255) return 0;
    ++i;
  }
  if (i == at + 2 || i >= text.size() || text[i] != ';' || code == 0) return 0;
  byte = static_cast<char>(code);
  // The length counts "&#", the digits and ";": "&#65;" gives i = 4 and length 5.
  return i + 1 - at;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int numericLeft = kMaxNumericReferences;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '#') {
      char byte = 0;
      if (numericLeft > 0) {
        if (const size_t length = NumericReference(text, i, byte)) {
          out += byte;
          --numericLeft;
          // Lands on the ";", and the loop's ++i steps past it.
          i += length - 1;
          continue;
        }
      }
      // Reached when the reference is invalid or the budget of numeric references is spent.
      out += '&';
      continue;
    }
    // Only the next kLongestName characters can hold the ";", so each "&" costs a bounded scan;
    // substr clamps near the end.
    const size_t semicolon = text.substr(i + 1, kLongestName).find(';');
    bool replaced = false;
    if (semicolon != std::string_view::npos) {
      const std::string_view name = text.substr(i + 1, semicolon);
      for (const Entity& entity : kEntities) {
        if (entity.name != name) continue;
        out += entity.byte;
        i += semicolon + 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += '&';
  }
  return out;
}

}  // namespace sorvane::parse
