#pragma once

#include <QDialog>

#include "store/AppConfig.h"

class QCheckBox;
class QLineEdit;

namespace sorvane::ui {

// "SMTP Authentication": "Enable SMTP Authentication", "Login Name" and
// "Password"; OK copies them into the configuration, anything else changes
// nothing.
class SmtpAuthDialog : public QDialog {
 public:
  SmtpAuthDialog(store::AppConfig& config, QWidget* parent = nullptr);

  QCheckBox* enableBox() const { return enable_; }
  QLineEdit* loginField() const { return login_; }
  QLineEdit* passwordField() const { return password_; }

 private:
  void accept() override;

  store::AppConfig& config_;
  QCheckBox* enable_;
  QLineEdit* login_;
  QLineEdit* password_;
};

}  // namespace sorvane::ui
