#pragma once

#include <string>
#include <string_view>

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
// message's body text as fetched. The composed lines are dot-stuffed and
// carry no line breaks of their fields; the body keeps the server's
// stuffing. `date` is the time of sending, "%x %H:%M:%S".
std::string BuildForwardText(const model::MailMessage& message, const ForwardIdentity& identity,
                             const std::string& to, const std::string& date);

// A line that starts with "." gets another in front (SMTP data).
std::string DotStuff(std::string_view text);

// The local time now as "%x %H:%M:%S" in the user's locale.
std::string ForwardDateNow();

}  // namespace sorvane::mail
