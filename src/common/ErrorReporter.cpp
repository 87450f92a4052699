/*
 * Builds the text that ReportError reports and turns every bare LF into CR LF so line breaks are
 * uniform.
 */
#include "common/ErrorReporter.h"

#include <cstring>

#include "common/SocketError.h"
#include "common/TextUtil.h"

namespace sorvane::common {

std::string FormatErrorText(const std::string& message, int code, const std::string& detail) {
  std::string text = message;
  // A failed name look-up adds only the detail on a new line, with no "Error N" part.
  if (code == socket_error::kHostNotFound) {
    text = message + "\r\n" + detail;
  } else if (code != 0) {
    std::string system = detail.empty() ? std::string(std::strerror(code)) : detail;
    // With message "Connect failed", code 111 and no detail, this gives "Connect failed Error
    // 111\r\n" followed by strerror(111).
    text = Format("%s Error %d\r\n%s", message.c_str(), code, system.c_str());
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already follows a CR is left alone, so existing CR LF pairs are not doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace sorvane::common
