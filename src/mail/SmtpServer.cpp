#include "mail/SmtpServer.h"

namespace sorvane::mail {

namespace {
// The same names, with the submission port as the default for STARTTLS.
constexpr common::ServerScheme kSubmissionDefaults{common::kSmtpScheme.implicitTls, common::kSmtpScheme.startTls,
                                                   587, common::kSmtpScheme.implicitPort};
}  // namespace

std::optional<common::ServerAddress> ParseSmtpServer(std::string_view text) {
  std::optional<common::ServerAddress> address = common::ParseServerAddress(text, common::kSmtpScheme);
  if (address && address->tls == common::TlsMode::StartTls)
    address = common::ParseServerAddress(text, kSubmissionDefaults);
  return address;
}

}  // namespace sorvane::mail
