/*
 * Edits one mail account in a dialog. The constructor fills the fields from the account, splitting
 * its server into the host text and a security choice, and account() joins them back onto a copy
 * of the original. Save checks the fields with AccountProblem before accepting. RunTest runs the
 * same check, then a login test that waits for its result, showing each step it reports and then
 * its outcome in the result label. An event filter on the five line edits shows the hint for the
 * focused one, and the server row hides while the login name marks a webmail account.
 */
#include "ui/AccountDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AccountChecks.h"
#include "app/LoginTest.h"
#include "app/ServerSecurity.h"
#include "app/SessionStarter.h"
#include "platform/DisplayText.h"
#include "ui/FieldText.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;

// Long enough for a slow server's greeting and a refused password's pause.
constexpr std::chrono::milliseconds kTestDeadline = 60s;

// Hints shown beside the form for the focused field. The line breaks are placed by hand for the
// narrow hint label.
const char* const kNameHint = "Give this account\n a name you wish\n to refer to it by";
const char* const kAddressHint = "Enter your email\n address";
const char* const kServerHint =
    "Enter your POP\n server's name.\n(Contact your\nadministrator or\n ISP if you don't\n know it.";
const char* const kUserHint = "Enter your email\n account user name";
const char* const kPasswordHint =
    "Enter your password\n(Yes you have a\n password. You may\nhave to contact your \nadministrator for it.)";

}  // namespace

// Each item's data is the enum's int value. The constructor finds it again with findData and
// account() casts it back.
void FillSecurityChoice(QComboBox& box) {
  box.addItem("TLS from the start", static_cast<int>(app::ConnectionSecurity::Tls));
  box.addItem("STARTTLS", static_cast<int>(app::ConnectionSecurity::StartTls));
  box.addItem("None (plain text)", static_cast<int>(app::ConnectionSecurity::None));
}

AccountDialog::AccountDialog(const model::MailAccount& account, platform::TransportOptions transport, QWidget* parent)
    : QDialog(parent), original_(account), transport_(std::move(transport)) {
  setWindowTitle("Configure your e-mail account settings");
  setObjectName("accountDialog");
  name_ = new QLineEdit(FieldText(account.name));
  address_ = new QLineEdit(FieldText(account.address));
  user_ = new QLineEdit(FieldText(account.user));
  password_ = new QLineEdit(FieldText(account.password));
  password_->setEchoMode(QLineEdit::Password);
  // SplitServer takes the stored server apart into the host text shown in the field and the
  // security picked below.
  const app::ServerChoice server = app::SplitServer(account.server, common::kPop3Scheme);
  server_ = new QLineEdit(FieldText(server.hostPort));
  security_ = new QComboBox;
  FillSecurityChoice(*security_);
  // A security value with no matching item makes findData return -1, which leaves the choice
  // empty.
  security_->setCurrentIndex(security_->findData(static_cast<int>(server.security)));
  serverLabel_ = new QLabel("POP3 Mail Server");

  auto* form = new QFormLayout;
  form->addRow("Account Name", name_);
  form->addRow("Email Address\n(Required to\nRestore Messages)", address_);
  form->addRow(serverLabel_, server_);
  form->addRow("Connection security", security_);
  form->addRow("Login Name", user_);
  form->addRow("Password", password_);

  hint_ = new QLabel;
  hint_->setObjectName("hintNote");
  hint_->setStyleSheet("color: rgb(128, 0, 0);");
  hint_->setMinimumWidth(160);

  test_ = new QPushButton("Test");
  result_ = new QLabel;
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  save_ = new QPushButton("Save Settings");
  save_->setDefault(true);
  auto* cancel = new QPushButton("Cancel");

  auto* top = new QHBoxLayout;
  top->addLayout(form, 1);
  top->addWidget(hint_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(test_);
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(result_);
  layout->addLayout(buttons);

  // The filter drives the hint label, so only these five fields show hints; the security choice
  // has none.
  for (QLineEdit* field : {name_, address_, server_, user_, password_}) field->installEventFilter(this);
  connect(user_, &QLineEdit::textChanged, this, &AccountDialog::FollowLogin);
  connect(test_, &QPushButton::clicked, this, [this] { RunTest(); });
  connect(save_, &QPushButton::clicked, this, &AccountDialog::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Called once by hand so the server row starts shown or hidden for the stored login name. The
  // fields were filled before the connection, so textChanged only fires on later edits.
  FollowLogin();
}

bool AccountDialog::eventFilter(QObject* watched, QEvent* event) {
  // Any watched field that is not one of the first four can only be the password field, so it gets
  // the password hint.
  if (event->type() == QEvent::FocusIn) {
    const char* text = watched == name_      ? kNameHint
                       : watched == address_ ? kAddressHint
                       : watched == server_  ? kServerHint
                       : watched == user_    ? kUserHint
                                             : kPasswordHint;
    hint_->setText(text);
    hint_->show();
  } else if (event->type() == QEvent::FocusOut && watched == password_) {
    hint_->hide();
  }
  return QDialog::eventFilter(watched, event);
}

void AccountDialog::FollowLogin() {
  // Webmail accounts are read through the local proxy: no server to name.
  model::MailAccount probe;
  // Only the user is set on an otherwise default account, so the webmail check sees nothing but
  // the login name typed so far.
  probe.user = FieldBytes(user_->text());
  const bool webmail = app::IsWebmailAccount(probe);
  for (QWidget* widget : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(server_)})
    widget->setVisible(!webmail);
}

model::MailAccount AccountDialog::account() const {
  // Starting from the original keeps any account values the dialog does not show.
  model::MailAccount account = original_;
  account.name = FieldBytes(name_->text().trimmed());
  account.address = FieldBytes(address_->text().trimmed());
  account.user = FieldBytes(user_->text().trimmed());
  // The password keeps its spaces, unlike the trimmed fields above; the server text also goes to
  // JoinServer untrimmed.
  account.password = FieldBytes(password_->text());
  account.server = app::JoinServer(
      {FieldBytes(server_->text()), static_cast<app::ConnectionSecurity>(security_->currentData().toInt())},
      common::kPop3Scheme);
  return account;
}

// Builds the account from the fields afresh on each call.
QString AccountDialog::Problem() const { return FieldText(app::AccountProblem(account())); }

void AccountDialog::Save() {
  // An account that cannot be saved shows its problem in a box and keeps the dialog open; accept()
  // is reached only when the problem is empty.
  if (const QString problem = Problem(); !problem.isEmpty()) {
    ShowMessageBox(this, FieldBytes(problem), "Error", common::BoxButtons::Ok);
    return;
  }
  accept();
}

bool AccountDialog::RunTest() {
  const model::MailAccount tested = account();
  if (const QString problem = Problem(); !problem.isEmpty()) {
    result_->setText(problem);
    return false;
  }
  // A webmail account may have no server because it is read through the local proxy. Any other
  // account needs one before a login can be tried.
  if (tested.server.empty() && !app::IsWebmailAccount(tested)) {
    result_->setText("Enter the POP3 server first.");
    return false;
  }
  // Test and Save stay disabled and the cursor stays busy until TestLogin returns, which can take
  // up to kTestDeadline.
  test_->setEnabled(false);
  save_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  result_->setText("Connecting...");
  // Each step TestLogin reports replaces the result text with the step and "...", and the final
  // outcome then overwrites it.
  const app::LoginTestResult outcome =
      app::TestLogin(tested, transport_, kTestDeadline,
                     [this](const std::string& step) { result_->setText(platform::DisplayText(step, "") + "..."); });
  unsetCursor();
  test_->setEnabled(true);
  save_->setEnabled(true);
  result_->setText(platform::DisplayText(outcome.text, ""));
  // Green for a working login, red for any failure.
  result_->setStyleSheet(outcome.ok ? "color: rgb(0, 127, 0);" : "color: rgb(192, 0, 0);");
  return outcome.ok;
}

}  // namespace sorvane::ui
