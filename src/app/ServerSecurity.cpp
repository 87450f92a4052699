/*
 * Converts between a typed server text and a host part plus its security, using the scheme names
 * the caller passes in. SplitServer tries the implicit-TLS scheme, then the STARTTLS one, and
 * otherwise keeps the whole trimmed text as a plain host; JoinServer rebuilds the text from the
 * same schemes.
 */
#include "app/ServerSecurity.h"

#include "common/TextUtil.h"

namespace sorvane::app {
namespace {

bool StartsWithScheme(const std::string& text, const char* scheme, std::string& rest) {
  const std::string prefix = std::string(scheme) + "://";
  if (common::ToLower(text.substr(0, prefix.size())) != prefix) return false;
  rest = text.substr(prefix.size());
  return true;
}

}  // namespace

ServerChoice SplitServer(const std::string& text, const common::ServerScheme& scheme) {
  const std::string trimmed = common::Trimmed(text);
  ServerChoice choice;
  if (trimmed.empty()) return choice;
  if (StartsWithScheme(trimmed, scheme.implicitTls, choice.hostPort)) {
    choice.security = ConnectionSecurity::Tls;
  } else if (StartsWithScheme(trimmed, scheme.startTls, choice.hostPort)) {
    choice.security = ConnectionSecurity::StartTls;
  } else {
    choice.hostPort = trimmed;
    choice.security = ConnectionSecurity::None;
  }
  return choice;
}

std::string JoinServer(const ServerChoice& choice, const common::ServerScheme& scheme) {
  const std::string host = common::Trimmed(choice.hostPort);
  if (host.empty()) return {};
  switch (choice.security) {
    case ConnectionSecurity::Tls:
      return std::string(scheme.implicitTls) + "://" + host;
    case ConnectionSecurity::StartTls:
      return std::string(scheme.startTls) + "://" + host;
    case ConnectionSecurity::None:
      break;
  }
  return host;
}

}  // namespace sorvane::app
