#pragma once

#include <string>

namespace sorvane::mail {

// The SMTP settings of the configuration (SMTPServer, Authenticate,
// AuthLogin, AuthPasswd). The password is clear text in memory.
struct SmtpSettings {
  // "host[:port]" (plain, port 25), "smtps://host[:port]" (implicit TLS,
  // 465) or "smtp+starttls://host[:port]" (STARTTLS, 587).
  std::string server;
  bool authenticate = false;
  std::string user;
  std::string password;
};

}  // namespace sorvane::mail
