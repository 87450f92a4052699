#pragma once

#include <string>

#include "app/UserInterface.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {

// The engine's user interface in tests: keeps the account statuses and the
// errors and boxes it is given, shows nothing.
class QuietUi : public app::UserInterface {
 public:
  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override {
    status.ShowAccountStatus(account, text, state);
  }
  void SetProgress(int) override {}
  void SetStatusLine(const std::string&) override {}
  void SetListChanged() override {}
  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    return errors.ReportError(message, code, detail);
  }
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override {
    return errors.ShowAppMessage(text, caption, kind);
  }
  test::RecordingStatus status;
  test::RecordingErrors errors;
};

}  // namespace sorvane::integration
