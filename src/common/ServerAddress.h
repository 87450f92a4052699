#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Transport.h"

namespace sorvane::common {

// How a protocol spells its server addresses: "host[:port]" is plain,
// "<implicit>://host[:port]" is TLS from the first byte and
// "<starttls>://host[:port]" upgrades after the greeting.
struct ServerScheme {
  const char* implicitTls;  // "pop3s"
  const char* startTls;     // "pop3+starttls"
  int plainPort;            // 110
  int implicitPort;         // 995
  int startTlsPort;         // 110
};

inline constexpr ServerScheme kPop3Scheme{"pop3s", "pop3+starttls", 110, 995, 110};
// SMTP's STARTTLS default is the submission port.
inline constexpr ServerScheme kSmtpScheme{"smtps", "smtp+starttls", 25, 465, 587};

struct ServerAddress {
  std::string host;
  int port = 0;
  TlsMode tls = TlsMode::Plain;
};

// Parses an account's server text; nullopt for an empty host, a host with a
// blank, a control byte or a '/', an unknown scheme or a bad port. IPv6
// literals are written in brackets.
std::optional<ServerAddress> ParseServerAddress(std::string_view text, const ServerScheme& scheme);

}  // namespace sorvane::common
