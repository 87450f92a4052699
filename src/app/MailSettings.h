#pragma once

#include "mail/QuarantineSettings.h"
#include "mail/SmtpSettings.h"
#include "store/AppConfig.h"

namespace sorvane::app {

// The mail code's view of the configuration's quarantine and SMTP keys.
mail::QuarantineSettings QuarantineSettingsOf(const store::AppConfig& config);
mail::SmtpSettings SmtpSettingsOf(const store::AppConfig& config);

}  // namespace sorvane::app
