/*
 * Keeps named settings in memory in file order and converts them to and from a line-based text
 * form: text values are quoted with backslash escapes, and binary values are written as hex after
 * a "hex:" prefix. Load clears the values, reads the whole file and parses it; Save formats the
 * values and writes the file atomically. Parsing and every setter go through Set, so a repeated
 * name overwrites the earlier value in place and keeps its first position.
 */
#include "store/SettingsFile.h"

#include "common/TextUtil.h"
#include "store/LineReader.h"

namespace sorvane::store {
namespace {

// Gives the value of one hex digit in either case, or -1 for any other character, which callers
// take as a reason to reject the whole value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHex[] = "0123456789abcdef";

// An odd length or any non-hex character rejects the value, and empty text decodes to empty bytes;
// e.g. "0aFF" gives the two bytes 0x0a and 0xff.
std::optional<std::string> DecodeHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// The text between the quotes of `"..."`, escapes resolved; none when the
// quotes or an escape are broken.
std::optional<std::string> DecodeQuoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An unescaped quote inside the outer pair is broken quoting, so the line is dropped.
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Two characters must follow the x, so i + 2 must still be an index into the text.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexDigit(text[i + 1]);
        int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string EncodeQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control bytes and DEL get \xHH with lowercase digits, e.g. byte 1 becomes \x01;
        // bytes 0x80 and up are written unchanged.
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

int SettingsFile::Load(const std::string& path) {
  std::string bytes;
  // The values are cleared before reading, so a failed load leaves none from before.
  values_.clear();
  if (int error = ReadWholeFile(path, bytes)) return error;
  Parse(bytes);
  return 0;
}

int SettingsFile::Save(const std::string& path, const BeforeReplace& beforeReplace) const {
  return WriteFileAtomically(path, Format(), beforeReplace);
}

void SettingsFile::Parse(std::string_view bytes) {
  values_.clear();
  size_t position = 0;
  while (position < bytes.size()) {
    size_t end = bytes.find('\n', position);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line = common::Trimmed(bytes.substr(position, end - position));
    // Moves past the LF; on a last line without one this passes the end and ends the loop.
    position = end + 1;
    const size_t equals = line.find('=');
    // Lines without '=' and lines whose name before it is empty are skipped.
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = common::Trimmed(std::string_view(line).substr(0, equals));
    // The value keeps any blanks after the '=', so a line like name= "x" fails the quote check and
    // is ignored.
    const std::string_view value = std::string_view(line).substr(equals + 1);
    if (value.substr(0, 4) == "hex:") {
      // A value that fails to decode is skipped and leaves any earlier value of that name in
      // place.
      if (auto bytesOfValue = DecodeHex(value.substr(4))) Set(name, true, *bytesOfValue);
    } else if (auto text = DecodeQuoted(value)) {
      Set(name, false, *text);
    }
  }
}

std::string SettingsFile::Format() const {
  std::string out;
  for (const Value& value : values_) {
    out += value.name + "=";
    if (value.binary) {
      out += "hex:";
      for (char c : value.bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      }
    } else {
      out += EncodeQuoted(value.bytes);
    }
    out += "\r\n";
  }
  return out;
}

// A linear search that does not report the kind, so a number comes back as its 4 raw bytes.
std::optional<std::string> SettingsFile::Get(std::string_view name) const {
  for (const Value& value : values_)
    if (value.name == name) return value.bytes;
  return std::nullopt;
}

// An existing name gets its kind and bytes replaced in place, keeping its order in the output;
// only a new name is appended.
void SettingsFile::Set(std::string_view name, bool binary, std::string_view bytes) {
  for (Value& value : values_) {
    if (value.name == name) {
      value.binary = binary;
      value.bytes = bytes;
      return;
    }
  }
  values_.push_back({std::string(name), binary, std::string(bytes)});
}

void SettingsFile::SetText(std::string_view name, std::string_view text) { Set(name, false, text); }

void SettingsFile::SetBinary(std::string_view name, std::string_view bytes) { Set(name, true, bytes); }

// Stores the two's-complement bits least significant byte first, e.g. -1 gives ff ff ff ff and 258
// gives 02 01 00 00.
void SettingsFile::SetNumber(std::string_view name, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                         static_cast<char>((bits >> 16) & 0xff), static_cast<char>((bits >> 24) & 0xff)};
  SetBinary(name, std::string_view(bytes, 4));
}

}  // namespace sorvane::store
