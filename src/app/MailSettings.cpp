/*
 * Copies the configuration's quarantine, SMTP and certificate keys into the structs the mail and
 * transport code take; each integer switch counts as on when it is nonzero, and every other field
 * is copied as it stands.
 */
#include "app/MailSettings.h"

namespace sorvane::app {

mail::QuarantineSettings QuarantineSettingsOf(const store::AppConfig& config) {
  mail::QuarantineSettings settings;
  settings.enabled = config.quarantine != 0;
  settings.path = config.quarantinePath;
  settings.days = config.quarantineDays;
  settings.skipVirus = config.skipVirusQuarantine != 0;
  return settings;
}

mail::SmtpSettings SmtpSettingsOf(const store::AppConfig& config) {
  mail::SmtpSettings settings;
  settings.server = config.smtpServer;
  settings.authenticate = config.authenticate != 0;
  settings.user = config.authLogin;
  settings.password = config.authPasswd;
  return settings;
}

// Only the extra certificate file is set; every other option keeps the default a new
// TransportOptions has.
platform::TransportOptions TransportOptionsOf(const store::AppConfig& config) {
  platform::TransportOptions options;
  options.extraCaFile = config.trustedCertificates;
  return options;
}

}  // namespace sorvane::app
