#pragma once

#include <string>

#include "common/ServerAddress.h"

namespace sorvane::app {

// How a connection to a mail server is protected, as the account and
// options windows offer it.
enum class ConnectionSecurity { Tls, StartTls, None };

struct ServerChoice {
  std::string hostPort;  // "host" or "host:port", as typed
  ConnectionSecurity security = ConnectionSecurity::Tls;
};

// Splits a server text ("pop3s://host", "smtp+starttls://host:587",
// "host") into the host part and its security. An empty text is TLS, the
// choice offered first; an unknown scheme stays in the host part, so that
// the check of the whole text names it.
ServerChoice SplitServer(const std::string& text, const common::ServerScheme& scheme);
// The server text for a choice; empty when the host part is empty.
std::string JoinServer(const ServerChoice& choice, const common::ServerScheme& scheme);

}  // namespace sorvane::app
