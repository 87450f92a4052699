#pragma once

#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

#include "app/UserInterface.h"
#include "common/ErrorReporter.h"
#include "model/StatusSink.h"

namespace sorvane::app {

// Status and errors for a program without a window: text lines on a stream
// (stderr unless told otherwise). Callable from any thread.
//
// Account status lines read "<account>: <text>" and are written only when the
// account's text changed. Errors are always written; everything else only
// when verbose. Message boxes are answered at once: No for the Yes/No types,
// OK otherwise.
class ConsoleUi : public UserInterface {
 public:
  explicit ConsoleUi(bool verbose);
  ConsoleUi(bool verbose, std::ostream& out);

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

  // Writes one line; CR LF and bare CR inside the text become line breaks.
  void WriteLine(const std::string& text);

  bool verbose_;
  std::ostream& out_;
  mutable std::mutex mutex_;
  std::map<std::string, Row> accounts_;
  int progress_ = 0;
  std::string statusLine_;
  bool listChanged_ = false;
  int errorCount_ = 0;
  std::string lastError_;
};

}  // namespace sorvane::app
