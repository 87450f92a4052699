#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::model {

// The status letters of a message, in their fixed order: A accepted,
// D delete, F friend, J junk, B junk bin, U restored, K keep, R opened,
// > forwarded, < redirected, N a new-junk category.
std::string StatusFlags(const MailMessage& message);
// Applies saved letters (each searched anywhere in `flags`); "N" makes the
// message "Spam" and classified.
void ApplyStatusFlags(MailMessage& message, const std::string& flags);

}  // namespace sorvane::model
