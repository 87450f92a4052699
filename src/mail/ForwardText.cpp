/*
 * Composes the text of a forwarded message and the send time stamped into it.
 */
#include "mail/ForwardText.h"

#include <locale.h>
#include <time.h>

#include <algorithm>

namespace sorvane::mail {

namespace {

// Header fields must fit on one line; a CR or LF in a name or subject would otherwise start a new
// header line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

std::string BuildForwardText(const model::MailMessage& message, const ForwardIdentity& identity,
                             const std::string& to, const std::string& date) {
  std::string head;
  head += "From: \"" + OneLine(identity.fromName) + "\" <" + OneLine(identity.fromAddress) + ">\r\n";
  head += "To: " + OneLine(to) + "\r\n";
  head += "Date: " + OneLine(date) + "\r\n";
  head += "Subject: Fwd: " + OneLine(message.subject) + "\r\n";
  // The first CR LF pair ends the header; the extra blank lines set the quoted block apart from
  // the top of the body.
  head += "\r\n\r\n\r\n---- Original Message ----\r\nFrom: " + OneLine(message.fromName) + " [" +
          OneLine(message.fromAddress) + "]\r\n";
  if (!message.toList.empty()) head += "To: " + OneLine(message.toList) + "\r\n";
  head += "Subject: " + OneLine(message.subject) + "\r\n";
  head += "Sent: " + OneLine(message.dateDisplay) + "\r\n\r\n";
  return head + message.bodyText;
}

std::string ForwardDateNow() {
  // Built once from the environment's LC_TIME; if newlocale fails, a fixed year-month-day format
  // is used instead.
  static const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char buffer[128];
  size_t length = locale != static_cast<locale_t>(0)
                      ? strftime_l(buffer, sizeof buffer, "%x %H:%M:%S", &local, locale)
                      : strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buffer, length);
}

}  // namespace sorvane::mail
