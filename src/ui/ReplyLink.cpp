/*
 * Builds a "mailto:" reply link by percent-escaping the sender address, the subject and a slice of
 * the message text, each with its own set of bytes that stay as they are. AppendEscaped writes
 * every escape, with upper-case hex digits from kHex.
 */
#include "ui/ReplyLink.h"

#include <cctype>

namespace sorvane::ui {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

std::string EscapedAddress(std::string_view address) {
  std::string out;
  for (unsigned char byte : address) {
    // The byte limit keeps high bytes escaped even when the locale counts them as letters.
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (byte == '.' || byte == '@' || byte == '_' || byte == '+' || byte == '-') {
      out += static_cast<char>(byte);
    } else {
      AppendEscaped(out, byte);
    }
  }
  return out;
}

}  // namespace

std::string UrlEscape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    // This is a range check, not a letter test: 'a' stays, while a space (0x20) gives "%20" and
    // the digit '1' (0x31) gives "%31".
    if (byte >= 0x41 && byte <= 0x7A) {
      out += static_cast<char>(byte);
    } else {
      AppendEscaped(out, byte);
    }
  }
  return out;
}

std::string ReplyLink(const std::string& fromAddress, const std::string& subject, const std::string& plainText) {
  std::string link = "mailto:" + EscapedAddress(fromAddress) + "?subject=RE:" + UrlEscape(subject) +
                     "&body=%0D%0A--- This is in Reply to: -------------------------------------%0D%0A" +
                     UrlEscape(std::string_view(plainText).substr(0, kReplyQuoteLength));
  for (size_t at = link.find("%A0"); at != std::string::npos; at = link.find("%A0", at + 3)) link.replace(at, 3, "%20");
  return link;
}

}  // namespace sorvane::ui
