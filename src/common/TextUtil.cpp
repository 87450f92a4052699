#include "common/TextUtil.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sorvane::common {
namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string ToUpper(std::string_view text) {
  std::string out;
  ToUpperInto(text, out);
  return out;
}

void ToUpperInto(std::string_view text, std::string& out) {
  out.assign(text);
  // Eight bytes at a time, as the filter maps whole headers and texts: in
  // each byte below 0x80, adding to its low seven bits sets the high bit
  // from 'a' on and from past 'z' on, without a carry into the next byte;
  // a byte with the first and not the second loses 0x20.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x80 * kOnes;
  char* bytes = out.data();
  size_t at = 0;
  for (; at + 8 <= out.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    const uint64_t low = word & ~kHighBits;
    const uint64_t fromA = low + (0x80 - 'a') * kOnes;
    const uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
    word -= (fromA & ~pastZ & ~word & kHighBits) >> 2;
    std::memcpy(bytes + at, &word, 8);
  }
  for (; at < out.size(); ++at) bytes[at] = Upper(bytes[at]);
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimmedView(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Trimmed(std::string_view text) { return std::string(TrimmedView(text)); }

std::string TrimBoth(std::string& text) {
  text = Trimmed(text);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

long ParseLong(std::string_view text) {
  std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

}  // namespace sorvane::common
