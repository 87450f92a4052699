/*
 * Base64 decoding and encoding with the standard alphabet and '=' padding, plus a helper that cuts
 * a string at its first NUL byte.
 */
#include <array>

#include "parse/Decoders.h"

namespace sorvane::parse {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

// Built at compile time: each byte value maps to its 6-bit value, and every other byte to
// kNotInAlphabet.
constexpr std::array<int, 256> MakeValues() {
  std::array<int, 256> values{};
  for (int& value : values) value = kNotInAlphabet;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}

constexpr std::array<int, 256> kValues = MakeValues();

}  // namespace

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  unsigned group = 0;
  int symbols = 0;
  for (char c : text) {
    // The first '=' ends the data; anything after it, even a further encoded block, is ignored.
    if (c == '=') break;
    const int value = kValues[static_cast<unsigned char>(c)];
    // CR, LF, blanks and any other byte outside the alphabet are skipped, so wrapped lines decode
    // as one stream.
    if (value == kNotInAlphabet) continue;
    group = (group << 6) | static_cast<unsigned>(value);
    if (++symbols == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      symbols = 0;
    }
  }
  // A short last group (padded or not): two symbols give one byte, three two.
  if (symbols == 2) {
    // Example: "QQ==" stops at '=' with two symbols, group = 16 << 6 | 16 = 1040, and 1040 >> 4 =
    // 65 gives "A". A single leftover symbol gives no byte.
    out += static_cast<char>((group >> 4) & 0xFF);
  } else if (symbols == 3) {
    out += static_cast<char>((group >> 10) & 0xFF);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}

std::string EncodeBase64(std::string_view text) {
  std::string out;
  // Four symbols per started three bytes, e.g. 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const unsigned group = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) | static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // Either 0, 1 or 2 bytes remain after the whole groups.
  const size_t left = text.size() - i;
  if (left > 0) {
    unsigned group = static_cast<unsigned char>(text[i]) << 16;
    if (left == 2) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // One byte left gives two symbols and "==", two bytes give three symbols and "=".
    out += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Keeps the bytes before the first NUL; text without one comes back unchanged.
std::string CutAtNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace sorvane::parse
