#pragma once

#include <QDialog>

#include "model/MailAccount.h"
#include "platform/QtTransport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvane::ui {

// Fills a choice with the three kinds of connection security (TLS from the
// start first), each carrying its app::ConnectionSecurity.
void FillSecurityChoice(QComboBox& box);

// "Configure your e-mail account settings": the five fields of one account,
// the connection security of its server, and "Test", which logs in with
// what the fields say without saving anything. "Save Settings" accepts the
// dialog once the fields can stand in sorvane.cfg; the caller then takes
// account().
class AccountDialog : public QDialog {
  Q_OBJECT

 public:
  AccountDialog(const model::MailAccount& account, platform::TransportOptions transport, QWidget* parent = nullptr);

  // The account as the fields say.
  model::MailAccount account() const;
  // Why the fields cannot be saved; empty when they can.
  QString Problem() const;
  // Logs in with the fields (the button's work); shows the outcome in
  // testResult() and returns whether the login worked.
  bool RunTest();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* serverField() const { return server_; }
  QLineEdit* userField() const { return user_; }
  QLineEdit* passwordField() const { return password_; }
  QComboBox* securityChoice() const { return security_; }
  QPushButton* testButton() const { return test_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* testResult() const { return result_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Save();
  void FollowLogin();

  model::MailAccount original_;
  platform::TransportOptions transport_;
  QLineEdit* name_;
  QLineEdit* address_;
  QLineEdit* server_;
  QLabel* serverLabel_;
  QComboBox* security_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* hint_;
  QPushButton* test_;
  QPushButton* save_;
  QLabel* result_;
};

}  // namespace sorvane::ui
