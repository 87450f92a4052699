#include "common/Utf8Text.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

#include "common/TextUtil.h"

namespace sorvane::common {
namespace {

// Longer names are no character set (they never reach the converter).
constexpr size_t kMaxCharsetNameLength = 40;
// The converter writes into a buffer of this size at a time.
constexpr size_t kConvertBufferSize = 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Within(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// A name of letters, digits and "-_.:+" only: nothing else reaches the
// system's converter (no paths, no "//" options).
bool IsCharsetName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCharsetNameLength) return false;
  for (char c : name) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && std::string_view("-_.:+").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Names that mail uses for character sets the system knows by another name.
std::string_view SystemName(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"ks_c_5601-1987", "CP949"},
      {"x-sjis", "SHIFT_JIS"},
      {"x-mac-roman", "MACINTOSH"},
  };
  for (const auto& [alias, system] : kAliases)
    if (EqualsNoCase(name, alias)) return system;
  return name;
}

// Valid UTF-8 copied, every byte of an invalid sequence shown as U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (const size_t length = Utf8SequenceLength(bytes, i); length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

class Converter {
 public:
  explicit Converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Every byte is either converted or, where the converter refuses it
  // (invalid, or cut off at the end), skipped with one U+FFFD written.
  std::string Convert(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char buffer[kConvertBufferSize];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char* next = buffer;
      size_t room = sizeof buffer;
      const size_t result = iconv(cd_, &in, &inLeft, &next, &room);
      const int error = errno;
      out.append(buffer, static_cast<size_t>(next - buffer));
      if (result != static_cast<size_t>(-1)) continue;
      // A full buffer after some output goes on; anything else is a refused byte.
      if (error == E2BIG && next != buffer) continue;
      out += kReplacement;
      ++in;
      --inLeft;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a shift state starts afresh
    }
    char* next = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd_, nullptr, nullptr, &next, &room) != static_cast<size_t>(-1))
      out.append(buffer, static_cast<size_t>(next - buffer));
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

size_t Utf8SequenceLength(std::string_view bytes, size_t at) {
  if (at >= bytes.size()) return 0;
  const auto byte = [&](size_t offset) {
    return at + offset < bytes.size() ? static_cast<unsigned char>(bytes[at + offset]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead; the others are 80-BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  size_t length = 0;
  if (Within(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (Within(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (Within(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!Within(byte(1), low, high)) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!Within(byte(i), 0x80, 0xBF)) return 0;
  return length;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Utf8OrLatin1(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
  charset = TrimmedView(charset.substr(0, charset.find('*')));
  if (!IsCharsetName(charset) || EqualsNoCase(charset, "us-ascii") || EqualsNoCase(charset, "ascii"))
    return Utf8OrLatin1(bytes);
  if (EqualsNoCase(charset, "utf-8") || EqualsNoCase(charset, "utf8")) return ReplaceInvalidUtf8(bytes);
  Converter converter{std::string(SystemName(charset))};
  if (!converter.valid()) return Utf8OrLatin1(bytes);
  // The converter's output is UTF-8; checked once more so the promise holds
  // whatever a converter makes of hostile input.
  return ReplaceInvalidUtf8(converter.Convert(bytes));
}

}  // namespace sorvane::common
