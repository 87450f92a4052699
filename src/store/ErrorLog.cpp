#include "store/ErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/ControlBytes.h"
#include "common/ShortDate.h"
#include "common/TextUtil.h"

namespace sorvane::store {

namespace {
constexpr const char* kErrorPrefix = "Error: ";
}  // namespace

std::string FormatErrorLogEntry(std::time_t when, const std::string& text) {
  std::tm local{};
  localtime_r(&when, &local);
  const std::string date = common::FormatLocaleShortDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::string stamp = common::Format("%s %02d:%02d", date.c_str(), local.tm_hour, local.tm_min);
  // The entry says "Error: " itself; a text that starts with it (the program's
  // "Error: Configuration File Not Found. ...") would say it twice.
  std::string_view body = text;
  if (body.starts_with(kErrorPrefix)) body.remove_prefix(std::string_view(kErrorPrefix).size());
  // Every line of an entry ends in CR LF, as the file's own lines do.
  std::string lines;
  lines.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) lines += '\r';
    lines += body[i];
  }
  // Server replies and message texts reach the log inside `text`: their
  // control bytes are escaped, its line breaks stay. Format("%s") would
  // also end the text at a NUL.
  return stamp + " " + kErrorPrefix + common::EscapeControlBytes(lines, common::LineBreaks::Keep) + "\r\n";
}

bool AppendErrorLog(const std::string& path, std::time_t when, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string entry = FormatErrorLogEntry(when, text);
  // One write: with O_APPEND, entries of two processes never interleave.
  size_t done = 0;
  bool ok = true;
  while (done < entry.size()) {
    const ssize_t wrote = ::write(fd, entry.data() + done, entry.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  ::close(fd);
  return ok;
}

bool ClearErrorLog(common::ErrorReporter& ui, const std::string& path) {
  if (ui.ShowAppMessage("Clear Error Log?", "Warning", {common::BoxButtons::YesNo, common::BoxIcon::Exclamation}) !=
      common::BoxAnswer::Yes)
    return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ui.ShowAppMessage("Error Log Cleared.", "Message", common::BoxButtons::Ok);
  return true;
}

AppErrorReporter::AppErrorReporter(MessageBoxView& view, std::string logPath)
    : view_(view), logPath_(std::move(logPath)), clock_([] { return std::time(nullptr); }) {}

std::string AppErrorReporter::ReportError(const std::string& message, int code, const std::string& detail) {
  std::string text = common::FormatErrorText(message, code, detail);
  ShowAppMessage(text, kErrorCaption, common::BoxButtons::Ok);
  return text;
}

common::BoxAnswer AppErrorReporter::ShowAppMessage(const std::string& text, const std::string& caption,
                                                   common::BoxKind kind) {
  if (caption != kErrorCaption) return view_.Show(text, caption, kind, 0);
  {
    std::lock_guard lock(mutex_);
    if (!logPath_.empty()) AppendErrorLog(logPath_, clock_(), text);
    if (pendingErrors_.size() > kPendingErrorsLimit) pendingErrors_.clear();
    if (!pendingErrors_.empty()) {
      pendingErrors_ += "\r\n" + text;
      return common::BoxAnswer::Ok;
    }
    pendingErrors_ = text;
  }
  const common::BoxAnswer result = view_.Show(text, caption, kind, kErrorBoxTicks);
  std::lock_guard lock(mutex_);
  pendingErrors_.clear();
  return result;
}

std::string AppErrorReporter::PendingErrors() const {
  std::lock_guard lock(mutex_);
  return pendingErrors_;
}

void AppErrorReporter::SetLogPath(std::string path) {
  std::lock_guard lock(mutex_);
  logPath_ = std::move(path);
}

void AppErrorReporter::SetClock(std::function<std::time_t()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

}  // namespace sorvane::store
