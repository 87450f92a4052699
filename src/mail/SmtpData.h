#pragma once

#include <string>
#include <string_view>

namespace sorvane::mail {

// The body of an SMTP DATA command for any text: every line end (CR LF, a
// bare LF or a bare CR) becomes CR LF, a line that starts with "." gets
// another in front, and the last line gets its CR LF when it has none; then
// the terminating ".\r\n". So nothing a message holds can end the data early
// or be read by the server as a command, and the data ends exactly once.
std::string SmtpDataBlock(std::string_view text);

}  // namespace sorvane::mail
