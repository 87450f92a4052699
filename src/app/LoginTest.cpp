/*
 * Tests an account's login by running one real session on a scratch store. TestObserver turns the
 * session's status lines into progress calls and keeps its last error instead of showing it. The
 * outcome is then mapped to a result text.
 */
#include "app/LoginTest.h"

#include "app/SessionRunner.h"
#include "common/ErrorReporter.h"
#include "mail/Pop3Session.h"
#include "model/ListStore.h"
#include "model/StatusSink.h"

namespace sorvane::app {
namespace {

// Hears the session's steps and keeps its last error instead of showing it.
class TestObserver : public model::StatusSink, public common::ErrorReporter {
 public:
  explicit TestObserver(const std::function<void(const std::string&)>& progress) : progress_(progress) {}

  void ShowAccountStatus(const std::string&, const std::string& text, model::AccountState) override {
    if (progress_) progress_(text);
  }
  void SetProgress(int) override {}
  void SetStatusLine(const std::string&) override {}
  void SetListChanged() override {}

  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    lastError = common::FormatErrorText(message, code, detail);
    return lastError;
  }
  common::BoxAnswer ShowAppMessage(const std::string&, const std::string&, common::BoxKind kind) override {
    return common::UnansweredAnswer(kind);
  }

  std::string lastError;

 private:
  // Holds a reference, so the function passed in must outlive the observer; in TestLogin it is the
  // caller's parameter.
  const std::function<void(const std::string&)>& progress_;
};

}  // namespace

LoginTestResult TestLogin(const model::MailAccount& account, const platform::TransportOptions& options,
                          std::chrono::milliseconds deadline,
                          const std::function<void(const std::string&)>& progress) {
  // The scratch store holds the copy of the account, so the session's records and statuses never
  // reach the real store. A nameless account is called "Test" there.
  model::ListStore scratch;
  model::MailAccount copy = account;
  if (copy.name.empty()) copy.name = "Test";
  scratch.accounts.push_back(copy);
  TestObserver observer(progress);
  // Looking for tagged messages before a deletion: with none tagged the
  // session logs in, counts the mailbox and quits, fetching nothing.
  SessionOutcome outcome = RunSession(scratch, copy, mail::pop3_command::kCheckBeforeDelete, observer, observer,
                                      options, deadline);
  LoginTestResult result;
  // Neither finished nor failed means the deadline ended the wait.
  if (!outcome.finished && !outcome.error) {
    result.text = "The server did not answer in time.";
  } else if (outcome.error) {
    // The fallback text covers a failure that reported no error text.
    result.text = observer.lastError.empty() ? "The login failed." : observer.lastError;
  } else {
    result.ok = true;
    result.text = "The server accepted the login.";
  }
  return result;
}

}  // namespace sorvane::app
