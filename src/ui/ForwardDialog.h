#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "app/Engine.h"
#include "app/TagCommands.h"
#include "app/UserInterface.h"
#include "mail/CommandWindow.h"

class QComboBox;
class QLineEdit;

namespace sorvane::ui {

// "Forward Message": the sender ("name {address}") and the subject of the
// message, and the address to send it to, typed or taken from the contacts
// (which complete what is typed).
class ForwardDialog : public QDialog {
  Q_OBJECT

 public:
  ForwardDialog(const model::MailMessage& message, const std::vector<std::string>& contacts,
                QWidget* parent = nullptr);
  std::string recipient() const;
  QComboBox* recipientBox() const { return to_; }

 private:
  QLineEdit* from_;
  QLineEdit* subject_;
  QComboBox* to_;
};

// The address dialog of the forward and redirect commands, over `parent`.
class ForwardAddressDialog : public mail::AddressDialog {
 public:
  explicit ForwardAddressDialog(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> AskRecipient(const model::MailMessage& message,
                                          const std::vector<std::string>& contacts) override;

 private:
  QWidget* parent_;
};

// Forwards ("Forward") or redirects ("Redirect") the record `key` to an
// address the user gives, through the SMTP server of the settings, as the
// user of the settings' forwarding sender; the outcome is told in a box.
// True when it was sent.
bool SendMessageAs(const std::string& mode, const app::MessageKey& key, app::Engine& engine, app::UserInterface& ui,
                   QWidget* parent);

}  // namespace sorvane::ui
