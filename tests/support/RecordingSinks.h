#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/ErrorReporter.h"
#include "model/StatusSink.h"

namespace sorvane::test {

// Keeps every account status row a session shows, in order. Thread-safe: a
// session may run on a worker thread.
class RecordingStatus : public model::StatusSink {
 public:
  struct Entry {
    std::string account;
    std::string text;
    model::AccountState state = model::AccountState::Working;
  };

  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override;
  void SetProgress(int percent) override;
  void SetStatusLine(const std::string& text) override;
  void SetListChanged() override;
  void MessagesListed(int messages) override;
  void DeletingMessage() override;
  void MessageDeleted() override;

  // Forgets everything recorded so far.
  void Clear();
  std::vector<Entry> entries() const;
  // The last status row; an empty entry when there was none.
  Entry last() const;
  bool Saw(const std::string& text) const;
  // The status texts alone, in order.
  std::vector<std::string> texts() const;
  std::vector<int> progress() const;
  std::vector<std::string> statusLines() const;
  int listChanged() const;
  // The messages the listings reported, summed.
  int listed() const;
  // Deletions begun and deletions done.
  int deleting() const;
  int deleted() const;
  // Every row as "text (state)", one a line, for failure messages.
  std::string Transcript() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<std::string> statusLines_;
  std::vector<int> progress_;
  int listChanged_ = 0;
  int listed_ = 0;
  int deleting_ = 0;
  int deleted_ = 0;
};

// Keeps every reported error text; message boxes answer "OK" / "No".
class RecordingErrors : public common::ErrorReporter {
 public:
  std::string ReportError(const std::string& message, int code, const std::string& detail = {}) override;
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override;

  void Clear();
  std::vector<std::string> errors() const;
  std::vector<std::string> messageBoxes() const;
  std::string Transcript() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> boxes_;
};

}  // namespace sorvane::test
