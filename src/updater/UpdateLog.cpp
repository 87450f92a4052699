/*
 * Appends dated entries to the log file, opening it in append mode for each entry so no handle
 * stays open between writes. Write stamps the message with the injected clock through FormatEntry
 * and passes it to the view's status only when the append succeeded. If the file cannot be opened,
 * the alert callback is told instead.
 */
#include "updater/UpdateLog.h"

#include <array>
#include <cstdio>
#include <memory>

#include "common/ControlBytes.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater {

UpdateLog::UpdateLog(std::filesystem::path file, Alert alert, Clock clock)
    : file_(std::move(file)), alert_(std::move(alert)), clock_(std::move(clock)) {
  // An empty std::function is replaced by the system clock here, so Write can call clock_ without
  // a check.
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

std::string UpdateLog::FormatEntry(std::time_t when, const std::string& message) {
  std::tm local{};
  localtime_r(&when, &local);
  std::array<char, 128> stamp{};
  // strftime returns 0 when the stamp does not fit in 128 bytes, and the buffer is then
  // unspecified; clearing it makes the entry start with " - ".
  if (std::strftime(stamp.data(), stamp.size(), "%x %H:%M:%S", &local) == 0) stamp[0] = '\0';
  // Listed names come from the server: their control bytes are escaped.
  return std::string(stamp.data()) + " - " + common::EscapeControlBytes(message, common::LineBreaks::Keep) + "\r\n";
}

bool UpdateLog::Append(const std::string& text) {
  // Binary mode keeps the entry's CR LF as written. The unique_ptr closes the file on every
  // return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file_.c_str(), "ab"), &std::fclose);
  if (!out) {
    if (alert_) alert_("Unable to open Update.log for writing", "Error");
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), out.get());
  return true;
}

void UpdateLog::Write(const std::string& message) {
  // The view's status changes only after the entry reached the file.
  if (Append(FormatEntry(clock_(), message)) && view_) view_->SetStatusText(message);
}

void UpdateLog::WriteSeparator() { Append(kSeparator); }

}  // namespace sorvane::updater
