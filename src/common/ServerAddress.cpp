/*
 * Turns an account's server text into host, port and TLS mode using a ServerScheme. An optional
 * scheme prefix picks the TLS mode and its default port. A bracketed or bare host follows, and an
 * optional ":port" overrides the default. Any failure gives nullopt, never a partly filled
 * address.
 */
#include "common/ServerAddress.h"

#include "common/TextUtil.h"

namespace sorvane::common {
namespace {

// A host name or address never holds a blank, a control byte or a '/'.
bool IsHostText(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '/') return false;
  }
  return true;
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view text, const ServerScheme& scheme) {
  std::string rest = Trimmed(text);
  ServerAddress address;
  address.port = scheme.plainPort;
  size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string::npos) {
    std::string name = ToLower(rest.substr(0, schemeEnd));
    if (name == scheme.implicitTls) {
      address.tls = TlsMode::Implicit;
      address.port = scheme.implicitPort;
    } else if (name == scheme.startTls) {
      address.tls = TlsMode::StartTls;
      address.port = scheme.startTlsPort;
    } else {
      return std::nullopt;
    }
    rest.erase(0, schemeEnd + 3);
  }
  // Only one trailing '/' is dropped, so "host//" keeps a '/' that IsHostText then refuses.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();

  std::string portText;
  // Brackets keep an IPv6 literal's colons from splitting off a port: "[::1]:1100" gives host
  // "::1" and port 1100, while "[::1]x" is refused.
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    address.host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    // The first colon splits, so "a:b:c" leaves port text "b:c", which fails the digit check.
    size_t colon = rest.find(':');
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty()) return std::nullopt;
    }
  }
  if (!IsHostText(address.host)) return std::nullopt;
  if (!portText.empty()) {
    // At most five digits keeps ParseLong from overflowing; "0" and "99999" pass here and fail the
    // range check.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    long port = ParseLong(portText);
    if (port < 1 || port > 65535) return std::nullopt;
    address.port = static_cast<int>(port);
  }
  return address;
}

}  // namespace sorvane::common
