#pragma once

#include <QString>

#include <string>

namespace sorvane::platform {

// Display text for decoded message bytes (a header value or a text part), as
// common::ToUtf8 makes it: decoded from `charset` when the system knows that
// character set (invalid sequences show as U+FFFD); with no or an unknown
// character set, as UTF-8 when the bytes are valid UTF-8, else as Latin-1,
// which shows every byte.
QString DisplayText(const std::string& bytes, const std::string& charset);

}  // namespace sorvane::platform
