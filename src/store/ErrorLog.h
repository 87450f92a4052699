#pragma once

#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "common/ErrorReporter.h"
#include "store/MessageBoxView.h"

namespace sorvane::store {

inline constexpr const char* kErrorLogFileName = "ErrorLog.txt";
// The caption that marks a message as an error: only these are logged and collected.
inline constexpr const char* kErrorCaption = "Sorvane Error";
// Ten seconds of 100 ms ticks.
inline constexpr int kErrorBoxTicks = 100;
// A collection longer than this starts afresh.
inline constexpr size_t kPendingErrorsLimit = 1000;

// One ErrorLog.txt entry: "%s Error: %s\r\n" with the local time `when` as
// "%x %H:%M" (the user's short date) and the text, whose control bytes but
// its line breaks are escaped (common::EscapeControlBytes), every line
// ending in CR LF. A text that starts with "Error: " does not repeat it.
std::string FormatErrorLogEntry(std::time_t when, const std::string& text);

// Appends an entry to the log at `path`, creating it private to the user
// (0600); false when it could be neither opened nor created (the entry is
// then lost, silently).
bool AppendErrorLog(const std::string& path, std::time_t when, const std::string& text);

// "Clear Error Log": asks "Clear Error Log?" (Yes/No); on Yes empties the log
// and says "Error Log Cleared.". Returns whether the log was emptied; when it
// cannot be opened for writing nothing more is said.
bool ClearErrorLog(common::ErrorReporter& ui, const std::string& path = kErrorLogFileName);

// The one error reporter: forms the text (the system's explanation of the
// code added, CR before every bare LF), appends it to ErrorLog.txt and shows
// it in a box that closes itself after ten seconds. While such a box is
// open, further errors open no box: they are collected into
// PendingErrors(), which the open box follows. Callable from any thread:
// log appends and the collection are guarded.
class AppErrorReporter : public common::ErrorReporter {
 public:
  // `logPath` empty: nothing is logged.
  explicit AppErrorReporter(MessageBoxView& view, std::string logPath = kErrorLogFileName);

  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  // A box with `caption`. An error box ("Sorvane Error") is logged, and when
  // another error box is open its text is only added to the collection
  // (returns Ok at once).
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override;

  // The text the open error box should show: its own and every error
  // collected since, separated by CR LF; empty when no error box is open.
  std::string PendingErrors() const;
  void SetLogPath(std::string path);
  // The clock of the log entries; for tests.
  void SetClock(std::function<std::time_t()> clock);

 private:
  MessageBoxView& view_;
  mutable std::mutex mutex_;
  std::string logPath_;
  std::function<std::time_t()> clock_;
  std::string pendingErrors_;
};

}  // namespace sorvane::store
