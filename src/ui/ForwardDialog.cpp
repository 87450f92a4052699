/*
 * Builds the Forward Message dialog and runs a forward or a redirect. ForwardAddressDialog shows
 * ForwardDialog modally when mail::SendMessageAs asks for a recipient. SendMessageAs here copies
 * the message id of the record under the store lock. It then sets up the sender, window, dialog
 * and fetcher and passes them all to mail::SendMessageAs.
 */
#include "ui/ForwardDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "app/DriverFetcher.h"
#include "app/MailSettings.h"
#include "app/QtSmtpSender.h"
#include "mail/ForwardMessage.h"
#include "mail/QuarantineStore.h"
#include "ui/CommandWindows.h"

namespace sorvane::ui {
namespace {

// Prefers the display form of a field and falls back to the raw bytes when the display form is
// empty.
QString Shown(const std::string& display, const std::string& bytes) {
  return QString::fromStdString(display.empty() ? bytes : display);
}

}  // namespace

ForwardDialog::ForwardDialog(const model::MailMessage& message, const std::vector<std::string>& contacts,
                             QWidget* parent)
    : QDialog(parent), from_(new QLineEdit), subject_(new QLineEdit), to_(new QComboBox) {
  setObjectName("forwardDialog");
  setWindowTitle("Forward Message");
  from_->setObjectName("fromField");
  subject_->setObjectName("subjectField");
  to_->setObjectName("recipientBox");
  from_->setReadOnly(true);
  subject_->setReadOnly(true);
  // A name N and an address A are shown as "N {A}".
  from_->setText(Shown(message.fromNameDisplay, message.fromName) + " {" + QString::fromStdString(message.fromAddress) +
                 "}");
  subject_->setText(Shown(message.subjectDisplay, message.subject));
  to_->setEditable(true);
  // Typed addresses are not added to the contact list.
  to_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& contact : contacts) to_->addItem(QString::fromStdString(contact));
  // An index of -1 leaves the box empty, so no contact is picked in advance.
  to_->setCurrentIndex(-1);
  // The completer offers matching contacts in a popup regardless of letter case.
  to_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  to_->completer()->setCompletionMode(QCompleter::PopupCompletion);
  to_->setMinimumWidth(320);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QFormLayout(this);
  layout->addRow("From", from_);
  layout->addRow("Subject", subject_);
  layout->addRow("Forward Message to:", to_);
  layout->addRow(buttons);
  to_->setFocus();
}

// Typed or picked, the recipient is the box's text with surrounding spaces removed; it may be
// empty.
std::string ForwardDialog::recipient() const { return to_->currentText().trimmed().toStdString(); }

std::optional<std::string> ForwardAddressDialog::AskRecipient(const model::MailMessage& message,
                                                              const std::vector<std::string>& contacts) {
  ForwardDialog dialog(message, contacts, parent_);
  // The command shows the wait cursor; the user is asked with the ordinary one.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int result = dialog.exec();
  // Restored after exec, so the override-cursor stack is back to the command's wait cursor.
  QApplication::restoreOverrideCursor();
  // Cancel gives no recipient.
  if (result != QDialog::Accepted) return std::nullopt;
  return dialog.recipient();
}

bool SendMessageAs(const std::string& mode, const app::MessageKey& key, app::Engine& engine, app::UserInterface& ui,
                   QWidget* parent) {
  std::string messageId;
  {
    // Only the message id is copied out under the lock; the lock ends with this block, before any
    // dialog or sending starts.
    auto lock = engine.store().Lock();
    const model::MailMessage* message = app::FindRecord(engine.store(), key);
    // A record that is gone gives false without asking anything.
    if (message == nullptr) return false;
    messageId = message->messageId;
  }
  const store::AppConfig& config = engine.config();
  mail::QuarantineStore quarantine(config.quarantinePath);
  app::QtSmtpSender sender(app::SmtpSettingsOf(config), ui, ui, &quarantine, app::TransportOptionsOf(config));
  // The window and dialog objects live only for this one send; the window's destructor pops any
  // wait cursor still pushed.
  WidgetCommandWindow window(parent);
  ForwardAddressDialog dialog(parent);
  app::DriverFetcher fetcher(engine.driver(), true);
  return mail::SendMessageAs(mode, {key.uid, messageId}, config.smtpServer, {config.fromName, config.fromAddress},
                             {engine.store(), sender, ui, window, dialog, fetcher});
}

}  // namespace sorvane::ui
