#pragma once

#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

#include "app/UserInterface.h"

namespace sorvane::cli {

// Status and errors for a program without a window: text lines on a stream
// (stderr unless told otherwise). Callable from any thread.
//
// Errors (ReportError, and boxes titled "Sorvane Error") are appended to the
// error log once LogErrorsTo names it, with the program's own texts, and
// written as one line each in the command line's words (ConsoleWording);
// boxes titled "Error" are written too. Account status lines
// ("<account>: <text>", when the text changed) and other boxes only when
// verbose. Questions are answered at once: No for the Yes/No types, OK
// otherwise.
class ConsoleUi : public app::UserInterface {
 public:
  explicit ConsoleUi(bool verbose);
  ConsoleUi(bool verbose, std::ostream& out);

  // Appends every reported error to the log at `path` ("ErrorLog.txt" in the
  // data folder); none is logged before.
  void LogErrorsTo(const std::string& path);

  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override;
  void SetProgress(int percent) override;
  void SetStatusLine(const std::string& text) override;
  void SetListChanged() override;

  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override;

  // The last values reported; empty / 0 when none came. (How an account's
  // check ended is the engine's accountResult.)
  std::string AccountStatus(const std::string& account) const;
  int progress() const;
  std::string statusLine() const;
  bool listChanged() const;
  // Errors reported, error boxes ("Sorvane Error") included.
  int errorCount() const;
  // Errors and boxes titled "Error" (a file not read or not written, ...).
  int failureCount() const;
  std::string lastError() const;

 private:
  // Writes one line; the caller holds mutex_.
  void WriteLine(const std::string& text);
  // Logs an error's text and writes its console form; the caller holds mutex_.
  void ShowError(const std::string& text, const std::string& console);

  bool verbose_;
  std::ostream& out_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> accounts_;  // the last status text of each
  int progress_ = 0;
  std::string statusLine_;
  bool listChanged_ = false;
  int errorCount_ = 0;
  int failureCount_ = 0;
  std::string lastError_;
  std::string logPath_;
};

// How the command line words an error the engine reports with its own
// texts (`message`, `code` and `detail` as ReportError takes them): one line
// without the "Acct:" line (the account's name leads instead) or a leading
// "Error: ", the system's text for the code instead of its number, and the
// socket errors' titles in plain words ("Acct:Home\r\nPop Socket Error" with
// ECONNREFUSED becomes "Home: POP3 connection failed: Connection refused").
std::string ConsoleWording(const std::string& message, int code, const std::string& detail);

}  // namespace sorvane::cli
