#pragma once

#include <QDialog>

#include "app/Engine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvane::ui {

// The setup wizard: one window whose pages walk through a new POP3 account
// (address, user name and password, server with its connection security
// and a real login test), the quarantine question, the SMTP server, and
// three pages of advice. Three ways to run it: the first start (every page;
// everything is saved at the end however it ended), "Add" in the options
// (account pages only, with "Direct Setup"), "Getting Started" (advice
// only). Used on the engine's thread.
class SetupWizard : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCancelled = -1;
  static constexpr int kFinished = 8;

  SetupWizard(app::Engine& engine, bool firstRun, bool adviceOnly, QWidget* parent = nullptr);

  // Shows the first page and runs modally; the final step (kCancelled or
  // kFinished).
  int Run();
  // Shows the first page without running (what Run does first; for tests).
  void Begin();
  int step() const { return step_; }
  // Whether finishing added an account.
  bool addedAccount() const { return addedAccount_; }

  // The buttons' work.
  void Next();
  void Back();
  // "Cancel": asks, and ends the wizard on Yes.
  void Cancel();
  // "Direct Setup": the account dialog for a new account, then the end.
  void DirectSetup();
  // "Test" on the server page: logs in with what was collected.
  bool TestLogin();

  QLabel* message() const { return message_; }
  QLabel* inputTitle() const { return inputTitle_; }
  QLineEdit* input() const { return input_; }
  QLineEdit* password() const { return password_; }
  QCheckBox* checkBox() const { return check_; }
  QComboBox* security() const { return security_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* spareButton() const { return spare_; }
  QPushButton* testButton() const { return test_; }
  QLabel* testResult() const { return result_; }

 private:
  struct Collected {
    std::string address, user, password, server;
    bool quarantine = true;
    std::string smtpServer;
  };

  void ShowPage();
  void TakePage();
  void FollowInput();
  void Move(int next);
  void End();
  bool Webmail() const;
  void reject() override;

  app::Engine& engine_;
  const bool firstRun_;
  const bool adviceOnly_;
  int step_;
  bool addedAccount_ = false;
  Collected collected_;

  QLabel* message_;
  QLabel* inputTitle_;
  QLineEdit* input_;
  QLineEdit* password_;
  QCheckBox* check_;
  QLabel* securityLabel_;
  QComboBox* security_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* cancel_;
  QPushButton* spare_;
  QPushButton* test_;
  QLabel* result_;
};

}  // namespace sorvane::ui
