#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::mail {

// The sender shown as coming from in forwarded messages (FromName and
// FromAddress of the settings).
struct ForwardIdentity {
  std::string fromName;
  std::string fromAddress;
};

// The text of a forward: a short header of our own (From, To, Date,
// "Subject: Fwd: ..."), the "---- Original Message ----" block with the
// original sender, To list (when there is one), subject and date, then the
// message's body text as it stands (for a single-part Base64 message, the
// decoded text). The composed lines carry no line breaks of their fields.
// Not dot-stuffed: the SMTP session does that for every text it sends.
// `date` is the time of sending, "%x %H:%M:%S".
std::string BuildForwardText(const model::MailMessage& message, const ForwardIdentity& identity,
                             const std::string& to, const std::string& date);

// The local time now as "%x %H:%M:%S" in the user's locale.
std::string ForwardDateNow();

}  // namespace sorvane::mail
