#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace sorvane::updater {

class ProgressView;

// "Updater.log": appended to, never truncated; opened and closed for every
// entry. An entry is the local date in the locale's short form ("%x"), a
// blank, the time ("%H:%M:%S"), " - ", the message and CR LF.
class UpdateLog {
 public:
  using Clock = std::function<std::time_t()>;
  // Shows a message box: (text, caption).
  using Alert = std::function<void(const std::string& text, const std::string& caption)>;

  // `alert` is told when the file cannot be opened; `clock` defaults to the
  // system clock.
  UpdateLog(std::filesystem::path file, Alert alert, Clock clock = {});

  // In verbose mode each written message also becomes the dialog's status.
  void SetView(ProgressView* view) { view_ = view; }

  // Appends one dated entry.
  void Write(const std::string& message);
  // Appends the separator that starts every update check.
  void WriteSeparator();

  // The entry for a message at a time: "%x %H:%M:%S - message\r\n", the
  // message's control bytes but its line breaks escaped.
  static std::string FormatEntry(std::time_t when, const std::string& message);
  static constexpr const char* kSeparator = "=================\r\n";

 private:
  bool Append(const std::string& text);

  std::filesystem::path file_;
  Alert alert_;
  Clock clock_;
  ProgressView* view_ = nullptr;
};

}  // namespace sorvane::updater
