#pragma once

#include "mail/QuarantineSettings.h"
#include "mail/SmtpSettings.h"
#include "platform/QtTransport.h"
#include "store/AppConfig.h"

namespace sorvane::app {

// The mail code's view of the configuration's quarantine and SMTP keys.
mail::QuarantineSettings QuarantineSettingsOf(const store::AppConfig& config);
mail::SmtpSettings SmtpSettingsOf(const store::AppConfig& config);
// The connections' options: the certificates trusted besides the system's.
platform::TransportOptions TransportOptionsOf(const store::AppConfig& config);

}  // namespace sorvane::app
