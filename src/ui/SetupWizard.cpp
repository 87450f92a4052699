/*
 * Walks the user through setting up one mail account on a single dialog whose widgets are shown,
 * hidden and relabelled for each step. ShowPage lays out the step in step_, and TakePage copies
 * that page's fields into collected_. Next and Back validate, choose the following step and call
 * Move. Move shows that page or, at kCancelled or kFinished, calls End, which on finishing puts
 * the account first in the store's list and writes the quarantine and SMTP settings into the
 * config. An advice-only run starts at the Ready page.
 */
#include "ui/SetupWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AccountChecks.h"
#include "app/LoginTest.h"
#include "app/MailSettings.h"
#include "app/ServerSecurity.h"
#include "app/SessionStarter.h"
#include "common/BoxKind.h"
#include "platform/DisplayText.h"
#include "ui/AccountDialog.h"
#include "ui/FieldText.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;

// This is how long the Test button's login attempt may take.
constexpr std::chrono::milliseconds kTestDeadline = 60s;

// This is the page order: Next and Back move by one step except for the skips they choose, and
// each value indexes kMessages.
enum Step { kAddress = 0, kLogin, kServer, kQuarantine, kSmtp, kReady, kLearns, kThanks };

const char* const kMessages[] = {
    "Welcome to Sorvane!\r\n\r\nSorvane gets rid of junk mail by previewing, tagging, and deleting junk messages "
    "before you use your regular mail program to read them.\n\nThis Wizard will help you set-up your e-mail account "
    "settings.\r\nLet's Start by entering your e-mail address.",
    "Enter the login information for your POP (incoming e-mail) account.\n\nThis is the user name used to check your "
    "email. If you do not know what your password is (Yes you do have a password) you will need to contact your "
    "provider to find out what it is.",
    "Enter the POP (incoming mail) server's name.\n\nIf you don't know what this setting is, contact your "
    "provider.\n\nSorvane currently will not work with Hotmail, MSN, or AOL accounts.",
    "Do you wish to save (Quarantine) messages before deleting them?\r\n\r\nThis will allow you to restore a message "
    "in case of an accidental deletion. \r\nThese saved messages will be automatically removed from your hard drive "
    "after 7 days, unless otherwise specified in the Options screen.",
    "Enter your SMTP (outgoing mail) server's name so that we can restore quarantined messages.\r\n\r\nContact your "
    "provider if you do not know what this setting is.\n\nIf you need to set up SMTP Authentication, please go to "
    "the options screen, in the Quarantine section, and click on the Authentication button.",
    "You are now ready to start using Sorvane.\r\n\r\nAll the tag buttons on top ('Junk', 'Delete', 'Accept', "
    "'Friend') operate as toggles. Use them to tag or untag messages.\nAfter checking for messages, tag any messages "
    "that you want to keep as 'Friend' and tag as 'Junk' any messages you consider to be junk mail.\nAs you tag each "
    "message, they are put into the appropriate bins. The left hand side of the screen shows all the bins. The "
    "Unmarked bin shows messages that still need to be tagged.\n",
    "As you use it, Sorvane learns how to identify junk messages. \nThe first few times you use the program, it's "
    "important to check the deleted bin to make sure that no valid messages were accidentally marked for deletion. "
    "'UnJunk' or tag as a 'Friend' any messages that should not be deleted.\n\nWhen you are sure only the messages "
    "you want to delete are marked for deletion, press the 'Remove Deleted' button to actually remove the messages "
    "from your mailbox. When you pull up your regular mail program, it will now only pick up any messages that are "
    "left.",
    "Use Sorvane to regularly preview your messages before picking them up in your regular mail program. You should "
    "also turn off automatic checking on your regular mail program.\n\nIf you minimize Sorvane, the icon in the "
    "System Tray will change color to green when you have new mail.\nAfter a few days, it should really become "
    "effective at catching junk mail.\n\nThanks for trying out Sorvane. If you like the program, tell a friend!!",
};

// Turns the "\r\n" pairs that some messages contain into plain line breaks for the label.
QString Shown(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }

}  // namespace

// An advice-only run starts at the Ready page.
SetupWizard::SetupWizard(app::Engine& engine, bool firstRun, bool adviceOnly, QWidget* parent)
    : QDialog(parent), engine_(engine), firstRun_(firstRun), adviceOnly_(adviceOnly), step_(adviceOnly ? kReady : 0) {
  setObjectName("setupWizard");
  // The quarantine and SMTP pages start from the current config values.
  collected_.quarantine = engine.config().quarantine != 0;
  collected_.smtpServer = engine.config().smtpServer;

  message_ = new QLabel;
  message_->setWordWrap(true);
  message_->setMinimumWidth(440);
  message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  inputTitle_ = new QLabel;
  input_ = new QLineEdit;
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  check_ = new QCheckBox;
  security_ = new QComboBox;
  FillSecurityChoice(*security_);
  test_ = new QPushButton("Test");
  result_ = new QLabel;
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  back_ = new QPushButton("Back");
  next_ = new QPushButton("Next");
  next_->setDefault(true);
  cancel_ = new QPushButton("Cancel");
  spare_ = new QPushButton;

  securityLabel_ = new QLabel("Connection security:");
  auto* serverRow = new QHBoxLayout;
  serverRow->addWidget(securityLabel_);
  serverRow->addWidget(security_);
  serverRow->addWidget(test_);
  serverRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(spare_);
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_, 1);
  layout->addSpacing(8);
  layout->addWidget(inputTitle_);
  layout->addWidget(input_);
  layout->addWidget(password_);
  layout->addWidget(check_);
  layout->addLayout(serverRow);
  layout->addWidget(result_);
  layout->addLayout(buttons);

  connect(input_, &QLineEdit::textChanged, this, &SetupWizard::FollowInput);
  connect(password_, &QLineEdit::textChanged, this, &SetupWizard::FollowInput);
  connect(next_, &QPushButton::clicked, this, &SetupWizard::Next);
  connect(back_, &QPushButton::clicked, this, &SetupWizard::Back);
  connect(cancel_, &QPushButton::clicked, this, &SetupWizard::Cancel);
  // The spare button is shown, as "Direct Setup", only on the address page of a run that is not
  // the first.
  connect(spare_, &QPushButton::clicked, this, &SetupWizard::DirectSetup);
  connect(test_, &QPushButton::clicked, this, [this] { TestLogin(); });
}

// Shows the first page and runs the dialog modally unless the step has already ended; the return
// value is the step the wizard ended on.
int SetupWizard::Run() {
  Begin();
  if (step_ != kCancelled && step_ != kFinished) exec();
  return step_;
}

void SetupWizard::Begin() { ShowPage(); }

// Only the user name decides: a throwaway account with just that field is handed to
// IsWebmailAccount.
bool SetupWizard::Webmail() const {
  model::MailAccount probe;
  probe.user = collected_.user;
  return app::IsWebmailAccount(probe);
}

void SetupWizard::ShowPage() {
  // Every page starts from the same empty state.
  setWindowTitle("Setup Wizard");
  spare_->hide();
  next_->setText("Next");
  check_->hide();
  back_->show();
  password_->hide();
  input_->show();
  inputTitle_->show();
  security_->hide();
  securityLabel_->hide();
  test_->hide();
  result_->clear();
  message_->setText(Shown(kMessages[step_]));

  auto input = [this](const char* title, const std::string& preset) {
    inputTitle_->setText(title);
    input_->setText(FieldText(preset));
    input_->setFocus();
  };
  switch (step_) {
    case kAddress:
      input("Enter your e-mail Address:", collected_.address);
      back_->hide();
      if (!firstRun_) {
        spare_->setText("Direct Setup");
        spare_->show();
      }
      break;
    case kLogin:
      // The user name defaults to the address until one has been entered.
      input("Enter your User Name:\nand Password:", collected_.user.empty() ? collected_.address : collected_.user);
      password_->setText(FieldText(collected_.password));
      password_->show();
      break;
    case kServer: {
      // The stored server string is split into the host part for the field and the security choice
      // for the combo box.
      const app::ServerChoice choice = app::SplitServer(collected_.server, common::kPop3Scheme);
      input("Enter your POP Server:", choice.hostPort);
      security_->setCurrentIndex(security_->findData(static_cast<int>(choice.security)));
      security_->show();
      securityLabel_->show();
      test_->show();
      // Outside the first run, Next on this page finishes the wizard, so the button says Finish.
      if (!firstRun_) next_->setText("Finish");
      break;
    }
    case kQuarantine:
      check_->setText("Quarantine Messages?");
      check_->setChecked(collected_.quarantine);
      check_->show();
      check_->setFocus();
      input_->hide();
      inputTitle_->hide();
      break;
    case kSmtp: {
      const app::ServerChoice choice = app::SplitServer(collected_.smtpServer, common::kSmtpScheme);
      input("Enter your SMTP Server:", choice.hostPort);
      security_->setCurrentIndex(security_->findData(static_cast<int>(choice.security)));
      security_->show();
      securityLabel_->show();
      break;
    }
    default:
      input_->hide();
      inputTitle_->hide();
      // An advice-only run begins here, so there is nothing to go back to.
      if (step_ == kReady && adviceOnly_) back_->hide();
      if (step_ == kThanks) next_->setText("Finish");
      break;
  }
  // Sets Next's state for the page just laid out.
  FollowInput();
}

// Next is always enabled on pages that show the check box or no text field. Otherwise it needs
// non-blank input and, where the password field shows, a password: a login page with user "bob"
// and an empty password leaves Next disabled. isVisibleTo is used because Run lays out the first
// page before exec shows the dialog.
void SetupWizard::FollowInput() {
  if (check_->isVisibleTo(this) || !input_->isVisibleTo(this)) {
    next_->setEnabled(true);
    return;
  }
  next_->setEnabled(!input_->text().trimmed().isEmpty() &&
                    (!password_->isVisibleTo(this) || !password_->text().isEmpty()));
}

void SetupWizard::TakePage() {
  // The security choice is read on every page, but only the two server pages store it.
  const auto security = static_cast<app::ConnectionSecurity>(security_->currentData().toInt());
  switch (step_) {
    case kAddress:
      collected_.address = FieldBytes(input_->text().trimmed());
      break;
    case kLogin:
      collected_.user = FieldBytes(input_->text().trimmed());
      // The password is not trimmed, unlike the address and the user name.
      collected_.password = FieldBytes(password_->text());
      break;
    case kServer:
      collected_.server = app::JoinServer({FieldBytes(input_->text()), security}, common::kPop3Scheme);
      break;
    case kQuarantine:
      collected_.quarantine = check_->isChecked();
      break;
    case kSmtp:
      collected_.smtpServer = app::JoinServer({FieldBytes(input_->text()), security}, common::kSmtpScheme);
      break;
    default:
      break;
  }
}

// The collected values that sorvane.cfg could not hold keep the page open.
void SetupWizard::Next() {
  TakePage();
  std::string problem;
  // The first three pages are checked as one account whose name and address are both the entered
  // address.
  if (step_ <= kServer) {
    model::MailAccount account{collected_.address, collected_.address, collected_.user, collected_.server,
                               collected_.password, false};
    // A page answers for its own fields: the server comes later.
    if (step_ != kServer) account.server.clear();
    problem = app::AccountProblem(account);
  } else if (step_ == kSmtp) {
    problem = app::ServerProblem("The SMTP server", collected_.smtpServer, common::kSmtpScheme);
  }
  if (!problem.empty()) {
    result_->setText(FieldText(problem));
    return;
  }
  // A webmail user name goes from Login straight to Quarantine on a first run and finishes at once
  // otherwise. Outside the first run, the server page finishes, and an unchecked quarantine skips
  // the SMTP page. For example, a first run with quarantine off goes Address, Login, Server,
  // Quarantine, Ready.
  const bool webmail = Webmail();
  int next = step_ + 1;
  if (!firstRun_ && step_ == kLogin && webmail) {
    next = kFinished;
  } else if (step_ == kLogin && webmail) {
    next = kQuarantine;
  } else if (!firstRun_ && step_ == kServer) {
    next = kFinished;
  } else if (step_ == kQuarantine && !collected_.quarantine) {
    next = kReady;
  }
  Move(next);
}

void SetupWizard::Back() {
  // The page is read first, so values typed here are still there when the user comes back.
  TakePage();
  int previous = step_ - 1;
  // This mirrors Next's skips: Ready returns past the SMTP page when quarantine is off, and
  // Quarantine returns past the server page for webmail.
  if (step_ == kReady && !collected_.quarantine) {
    previous = kQuarantine;
  } else if (step_ == kQuarantine && Webmail()) {
    previous = kLogin;
  }
  Move(previous);
}

void SetupWizard::Cancel() {
  if (ShowMessageBox(this, "Are you sure you want to cancel?", "Warning", common::BoxButtons::YesNo) !=
      common::BoxAnswer::Yes)
    return;
  Move(kCancelled);
}

// Escape and closing the window reach reject, so they ask the same question as Cancel.
void SetupWizard::reject() { Cancel(); }

// Opens the full account dialog prefilled with the address; an accepted account goes first in the
// store's account list, under the store lock. Either way the wizard then ends as cancelled, so End
// adds no second account, and addedAccount_ alone tells the caller. Since this button shows only
// outside the first run, End saves no settings here.
void SetupWizard::DirectSetup() {
  model::MailAccount fresh;
  fresh.address = collected_.address;
  fresh.name = collected_.address;
  AccountDialog dialog(fresh, app::TransportOptionsOf(engine_.config()), this);
  if (dialog.exec() == QDialog::Accepted) {
    auto lock = engine_.store().Lock();
    engine_.store().accounts.insert(engine_.store().accounts.begin(), dialog.account());
    addedAccount_ = true;
  }
  Move(kCancelled);
}

// Checks the whole account, server included, before connecting. Test and Next stay disabled for
// the length of the attempt, whose progress steps are written into the result label; FollowInput
// then restores Next.
bool SetupWizard::TestLogin() {
  TakePage();
  model::MailAccount account{collected_.address, collected_.address, collected_.user, collected_.server,
                             collected_.password, false};
  if (std::string problem = app::AccountProblem(account); !problem.empty()) {
    result_->setText(FieldText(problem));
    return false;
  }
  test_->setEnabled(false);
  next_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  result_->setText("Connecting...");
  const app::LoginTestResult outcome =
      app::TestLogin(account, app::TransportOptionsOf(engine_.config()), kTestDeadline,
                     [this](const std::string& step) { result_->setText(platform::DisplayText(step, "") + "..."); });
  unsetCursor();
  test_->setEnabled(true);
  FollowInput();
  result_->setText(platform::DisplayText(outcome.text, ""));
  return outcome.ok;
}

void SetupWizard::Move(int next) {
  // kCancelled and kFinished end the dialog; any other value is shown as a page.
  step_ = next;
  if (step_ == kCancelled || step_ == kFinished) {
    End();
    return;
  }
  ShowPage();
}

void SetupWizard::End() {
  // Only a finished setup run stores anything: the collected account goes first in the account
  // list, and the quarantine and SMTP choices go into the config.
  if (step_ == kFinished && !adviceOnly_) {
    {
      auto lock = engine_.store().Lock();
      engine_.store().accounts.insert(engine_.store().accounts.begin(),
                                      model::MailAccount{collected_.address, collected_.address, collected_.user,
                                                         collected_.server, collected_.password, false});
    }
    engine_.config().quarantine = collected_.quarantine ? 1 : 0;
    engine_.config().smtpServer = collected_.smtpServer;
    addedAccount_ = true;
  }
  // A first run saves the settings even when it is cancelled.
  if (firstRun_ && !adviceOnly_) engine_.SaveSettings();
  // Ends exec with Accepted only for a finished run.
  done(step_ == kFinished ? Accepted : Rejected);
}

}  // namespace sorvane::ui
