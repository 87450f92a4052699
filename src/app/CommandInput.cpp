/*
 * Checks and reads command-line input: a configuration value is trimmed and limited to one line of
 * at most kLongestField bytes, a password comes from the first line of a stream, and a bounded
 * decimal number is parsed with std::from_chars.
 */
#include "app/CommandInput.h"

#include <charconv>

#include "common/TextUtil.h"

namespace sorvane::app {

namespace {
// The file's lines hold 1023 bytes, the key or the TABs in front included.
constexpr size_t kLongestField = 1000;
}  // namespace

std::optional<std::string> ConfigField(const std::string& what, const std::string& value, bool mayBeEmpty,
                                       std::string& problem) {
  const std::string text = common::Trimmed(value);
  // The explicit length of 3 keeps the NUL byte in the search set; a plain literal would end at
  // it.
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    problem = what + " must be one line of text";
  } else if (text.size() > kLongestField) {
    problem = what + " is longer than " + std::to_string(kLongestField) + " characters";
  } else if (text.empty() && !mayBeEmpty) {
    problem = what + " must not be empty";
  } else {
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> ReadSecretLine(std::istream& in) {
  std::string line;
  // getline fails at end of input, but a last line with no line end still counts because its text
  // is not empty.
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<int32_t> WholeNumber(const std::string& text, int32_t low, int32_t high) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A check of stop != end rejects trailing text, so "12x" gives none; from_chars also takes no
  // '+' and no leading space.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace sorvane::app
