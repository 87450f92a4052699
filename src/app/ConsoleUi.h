#pragma once

#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

#include "app/UserInterface.h"
#include "common/ErrorReporter.h"
#include "model/StatusSink.h"
#include "store/ErrorLog.h"

namespace sorvane::app {

// Status and errors for a program without a window: text lines on a stream
// (stderr unless told otherwise). Callable from any thread.
//
// Account status lines read "<account>: <text>" and are written only when the
// account's text changed. Errors go through the program's error reporter
// (logged to ErrorLog.txt once LogErrorsTo names it) and are always written,
// as are message boxes titled "Error"; everything else only when verbose.
// Message boxes are answered at once: No for the Yes/No types, OK otherwise.
class ConsoleUi : public UserInterface {
 public:
  explicit ConsoleUi(bool verbose);
  ConsoleUi(bool verbose, std::ostream& out);

  // Appends every reported error to the log at `path` ("ErrorLog.txt" in the
  // data folder); none is logged before.
  void LogErrorsTo(const std::string& path);

  void ShowAccountStatus(const std::string& account, const std::string& text, long code) override;
  void SetProgress(int percent) override;
  void SetStatusLine(const std::string& text) override;
  void SetListChanged() override;

  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  int ShowAppMessage(const std::string& text, const std::string& caption, int type) override;

  // The last values reported; empty / 0 when none came.
  std::string AccountStatus(const std::string& account) const;
  long AccountStatusCode(const std::string& account) const;
  int progress() const;
  std::string statusLine() const;
  bool listChanged() const;
  int errorCount() const;
  std::string lastError() const;

 private:
  struct Row {
    std::string text;
    long code = 0;
  };

  // Writes one line; CR LF and LF inside the text become line breaks, every
  // other control byte (a bare CR included) a visible escape.
  void WriteLine(const std::string& text);

  // The error reporter's box: a line on the stream, followed by the errors
  // collected while it is written.
  class ConsoleBox : public store::MessageBoxView {
   public:
    explicit ConsoleBox(ConsoleUi& ui) : ui_(ui) {}
    int Show(const std::string& text, const std::string& caption, int type, int timeoutTicks) override;

   private:
    ConsoleUi& ui_;
  };

  bool verbose_;
  std::ostream& out_;
  mutable std::mutex mutex_;
  std::map<std::string, Row> accounts_;
  int progress_ = 0;
  std::string statusLine_;
  bool listChanged_ = false;
  int errorCount_ = 0;
  std::string lastError_;
  ConsoleBox box_{*this};
  store::AppErrorReporter reporter_{box_, ""};
};

}  // namespace sorvane::app
