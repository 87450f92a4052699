#pragma once

#include <string>
#include <string_view>

namespace sorvane::ui {

// The body of a reply holds at most this many characters of the message's text.
inline constexpr size_t kReplyQuoteLength = 750;

// Bytes 'A' (0x41) to 'z' (0x7A) stay as they are; every other byte becomes
// "%" and two upper-case hexadecimal digits.
std::string UrlEscape(std::string_view bytes);

// The "mailto:" link of a reply: to the sender, subject "RE:" and the
// message's subject, and a body that quotes the first kReplyQuoteLength
// characters of its plain text under a "--- This is in Reply to: ---" line;
// "%A0" (a no-break space) becomes "%20". Every byte of the address outside
// letters, digits and ".@_+-" is escaped too, so that a sender address
// cannot add recipients or headers of its own to the reply.
std::string ReplyLink(const std::string& fromAddress, const std::string& subject, const std::string& plainText);

}  // namespace sorvane::ui
