/*
 * Edits the SMTP login settings of an AppConfig held by reference. The constructor fills the
 * fields from the configuration. accept checks the trimmed login name with app::FieldProblem and
 * checks a non-empty password with store::PasswordSurvivesFile. Only when both checks pass does it
 * write all three values and close; Cancel leaves the configuration as it was.
 */
#include "ui/SmtpAuthDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "app/AccountChecks.h"
#include "common/BoxKind.h"
#include "store/Scramble.h"
#include "ui/FieldText.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {

SmtpAuthDialog::SmtpAuthDialog(store::AppConfig& config, QWidget* parent) : QDialog(parent), config_(config) {
  setWindowTitle("SMTP Authentication");
  enable_ = new QCheckBox("Enable SMTP Authentication");
  enable_->setChecked(config.authenticate != 0);
  login_ = new QLineEdit(FieldText(config.authLogin));
  password_ = new QLineEdit(FieldText(config.authPasswd));
  password_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout(this);
  form->addRow(enable_);
  form->addRow("Login Name", login_);
  form->addRow("Password", password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SmtpAuthDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SmtpAuthDialog::accept() {
  // The login is trimmed, but the password is taken exactly as typed, because blanks at its ends
  // are rejected below rather than cut off.
  const std::string login = FieldBytes(login_->text().trimmed());
  const std::string password = FieldBytes(password_->text());
  std::string problem = app::FieldProblem("The login name", login);
  if (problem.empty() && !password.empty() && !store::PasswordSurvivesFile(password))
    problem = "This password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold).";
  if (!problem.empty()) {
    // After the error box the dialog stays open with what was typed, and nothing has been written
    // to the configuration.
    ShowMessageBox(this, problem, "Error", common::BoxButtons::Ok);
    return;
  }
  config_.authenticate = enable_->isChecked() ? 1 : 0;
  config_.authLogin = login;
  config_.authPasswd = password;
  QDialog::accept();
}

}  // namespace sorvane::ui
