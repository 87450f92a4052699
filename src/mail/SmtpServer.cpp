/*
 * Reads the SMTP server setting with the shared address parser.
 */
#include "mail/SmtpServer.h"

namespace sorvane::mail {

std::optional<common::ServerAddress> ParseSmtpServer(std::string_view text) {
  return common::ParseServerAddress(text, common::kSmtpScheme);
}

}  // namespace sorvane::mail
