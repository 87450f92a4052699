#include "parse/UrlNormalizer.h"

#include <algorithm>

#include "common/TextUtil.h"
#include "parse/Decoders.h"

namespace sorvane::parse {
namespace {

constexpr std::string_view kScheme = "http://";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void CutAt(std::string& text, char c) { text.resize(std::min(text.find(c), text.size())); }

std::string DecodePercentEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string NormalizeUrl(std::string_view url) {
  if (url.empty()) return {};
  // Decoded as a C string: a NUL byte ends the link.
  std::string text = CutAtNul(DecodeQuotedPrintableBytes(common::ToLower(url)));
  if (const size_t star = text.find('*'); star != std::string::npos) text.erase(0, star + 1);
  const bool hadScheme = text.rfind(kScheme, 0) == 0;
  if (hadScheme) text.erase(0, kScheme.size());

  // A user part ("name@") before the host goes.
  const size_t at = text.find('@');
  if (at != std::string::npos && at < text.find('/')) text.erase(0, at + 1);
  const size_t slash = text.find('/');
  std::string host = text.substr(0, slash);
  std::string kept = slash == std::string::npos ? text : text.substr(0, text.rfind('/'));

  std::string result = hadScheme ? std::string(kScheme) + kept : kept;
  // From the first "." after the host on, the path goes (".../a.b/" keeps "/a").
  if (const size_t dot = kept.find('.', host.size()); dot != std::string::npos) {
    result.resize((hadScheme ? kScheme.size() : 0) + dot);
  }
  CutAt(result, '?');
  CutAt(result, '&');
  CutAt(host, '?');
  CutAt(host, '&');
  if (!result.empty()) result += '/';
  result = CutAtNul(DecodePercentEscapes(result));

  // Only the host's last two labels stay, in the host and in the result.
  if (result.rfind(kScheme, 0) == 0) result.erase(0, kScheme.size());
  const size_t lastDot = host.rfind('.');
  if (lastDot != std::string::npos && lastDot > 0) {
    const size_t dropDot = host.rfind('.', lastDot - 1);
    if (dropDot != std::string::npos) result.erase(0, std::min(dropDot + 1, result.size()));
  }
  if (!result.empty() && result.rfind(kScheme, 0) != 0) result.insert(0, kScheme);
  return result;
}

}  // namespace sorvane::parse
