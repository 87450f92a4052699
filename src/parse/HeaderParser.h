#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::parse {

// Fills the header fields of a fetched record from its headerText: sender,
// display name and address, recipients, subject, date, MIME boundary,
// transfer encoding and the relay addresses of its Received lines; decodes a
// Base64 single-part bodyText in place and sets headersParsed. Does nothing
// unless hasHeaders is set and withdrawn is clear. Never fails: a missing
// header leaves its field empty. The fields it writes are cleared first, so
// parsing the same header text again gives the same fields.
void ParseHeaders(model::MailMessage& message);

// Puts `address` at the front of message.relayIps (count 0, null dates);
// ignores "" and "127.0.0.1". No duplicate check.
void AddRelayIp(model::MailMessage& message, const std::string& address);

// A Date header's value for display: the user's short date for the day it
// names, a blank, and the time and zone text that followed the year. A text
// with no blank after the day comes back trimmed.
std::string FormatHeaderDate(const std::string& text);

}  // namespace sorvane::parse
