// The setup wizard: its pages and the ways through them, and a first start
// that creates an account which then checks a real Dovecot over TLS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/Engine.h"
#include "ui/MainWindow.h"
#include "ui/MessageTable.h"
#include "ui/SetupFixture.h"
#include "ui/SetupWindows.h"
#include "ui/SetupWizard.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Engine() starts a program lazily, with quarantine on, only for tests that call it.
class SetupWizardTest : public SetupFixture {
 protected:
  // A running program to run wizards on.
  app::Engine& Engine() {
    if (!program) {
      // Quarantine is switched on so the first-run wizard shows its step 3 check box, which the
      // SMTP-page test unchecks.
      WriteDataFolder(true, [](model::ListStore&, store::AppConfig& config) { config.quarantine = 1; });
      StartProgram();
    }
    return *program->engine();
  }
  // Fills the page's field (and password) and presses Next.
  static void Enter(SetupWizard& wizard, const QString& text, const QString& password = {}) {
    wizard.input()->setText(text);
    if (!password.isEmpty()) wizard.password()->setText(password);
    // ASSERT inside this void helper ends only Enter, not the test; the step number tells which
    // page refused.
    ASSERT_TRUE(wizard.nextButton()->isEnabled()) << wizard.step();
    wizard.Next();
  }
};

TEST_F(SetupWizardTest, FromTheOptionsTheServerPageFinishesAndTheAddressNamesTheAccount) {
  app::Engine& engine = Engine();
  SetupWizard wizard(engine, false, false);
  wizard.Begin();
  EXPECT_FALSE(wizard.backButton()->isVisibleTo(&wizard));
  EXPECT_EQ(wizard.spareButton()->text(), "Direct Setup");
  EXPECT_TRUE(wizard.spareButton()->isVisibleTo(&wizard));
  EXPECT_FALSE(wizard.nextButton()->isEnabled()) << "empty required field";
  Enter(wizard, "joe@example.org");
  ASSERT_EQ(wizard.step(), 1);
  EXPECT_EQ(wizard.input()->text(), "joe@example.org") << "an empty user name starts as the address";
  wizard.input()->setText("joe");
  EXPECT_FALSE(wizard.nextButton()->isEnabled()) << "the password is required too";
  Enter(wizard, "joe", "secret");
  ASSERT_EQ(wizard.step(), 2);
  EXPECT_EQ(wizard.nextButton()->text(), "Finish");
  EXPECT_EQ(wizard.security()->currentIndex(), 0) << "TLS from the start is offered first";
  Enter(wizard, "mail example.org");
  EXPECT_EQ(wizard.step(), 2) << "a server the sessions cannot read keeps the page";
  EXPECT_FALSE(wizard.testResult()->text().isEmpty());
  Enter(wizard, "mail.example.org");
  EXPECT_EQ(wizard.step(), SetupWizard::kFinished);
  EXPECT_TRUE(wizard.addedAccount());
  // The fixture's Home account already exists, so the check reads front(), where the wizard's new
  // account is expected to go.
  const model::MailAccount& added = engine.store().accounts.front();
  EXPECT_EQ(added.name, "joe@example.org");
  EXPECT_EQ(added.address, "joe@example.org");
  EXPECT_EQ(added.user, "joe");
  EXPECT_EQ(added.password, "secret");
  EXPECT_EQ(added.server, "pop3s://mail.example.org");
}

// A hotmail address finishes at step 1 from the options with an empty server. In a first run it
// jumps from step 1 to step 3, and Back from 3 returns to 1.
TEST_F(SetupWizardTest, WebmailLoginsSkipTheServerPage) {
  app::Engine& engine = Engine();
  {
    SetupWizard fromOptions(engine, false, false);
    fromOptions.Begin();
    Enter(fromOptions, "joe@hotmail.com");
    Enter(fromOptions, "Joe@HotMail.com", "secret");
    EXPECT_EQ(fromOptions.step(), SetupWizard::kFinished);
    EXPECT_EQ(engine.store().accounts.front().server, "");
  }
  SetupWizard firstRun(engine, true, false);
  firstRun.Begin();
  Enter(firstRun, "joe@hotmail.com");
  Enter(firstRun, "joe@hotmail.com", "secret");
  ASSERT_EQ(firstRun.step(), 3) << "the POP3 server page is skipped";
  EXPECT_TRUE(firstRun.checkBox()->isVisibleTo(&firstRun));
  EXPECT_FALSE(firstRun.input()->isVisibleTo(&firstRun));
  firstRun.Back();
  EXPECT_EQ(firstRun.step(), 1);
}

// In a first run, unchecking step 3's box makes Next jump to step 5 and Back return to 3. Cancel
// asks first: No keeps the page, Yes ends in kCancelled without adding an account.
TEST_F(SetupWizardTest, QuarantineOffSkipsTheSmtpPageBothWaysAndCancelAsks) {
  app::Engine& engine = Engine();
  const size_t accountsBefore = engine.store().accounts.size();
  SetupWizard wizard(engine, true, false);
  wizard.Begin();
  EXPECT_FALSE(wizard.spareButton()->isVisibleTo(&wizard)) << "no Direct Setup in the first run";
  Enter(wizard, "joe@example.org");
  Enter(wizard, "joe", "secret");
  EXPECT_EQ(wizard.nextButton()->text(), "Next") << "the first run goes on after the server";
  Enter(wizard, "mail.example.org");
  ASSERT_EQ(wizard.step(), 3);
  wizard.checkBox()->setChecked(false);
  wizard.Next();
  EXPECT_EQ(wizard.step(), 5);
  wizard.Back();
  EXPECT_EQ(wizard.step(), 3);

  answerer.AnswerWith(QMessageBox::No);
  wizard.Cancel();
  EXPECT_EQ(wizard.step(), 3);
  answerer.AnswerWith(QMessageBox::Yes);
  wizard.Cancel();
  EXPECT_EQ(wizard.step(), SetupWizard::kCancelled);
  EXPECT_EQ(answerer.boxes.back().text, "Are you sure you want to cancel?");
  EXPECT_EQ(engine.store().accounts.size(), accountsBefore) << "a cancelled wizard creates nothing";
}

// adviceOnly starts at step 5 and walks 5, 6, 7, with Finish on 7, and adds no account.
TEST_F(SetupWizardTest, GettingStartedShowsOnlyTheAdvicePages) {
  SetupWizard wizard(Engine(), false, true);
  wizard.Begin();
  EXPECT_EQ(wizard.step(), 5);
  EXPECT_FALSE(wizard.backButton()->isVisibleTo(&wizard));
  EXPECT_FALSE(wizard.input()->isVisibleTo(&wizard));
  wizard.Next();
  EXPECT_TRUE(wizard.backButton()->isVisibleTo(&wizard));
  wizard.Next();
  EXPECT_EQ(wizard.step(), 7);
  EXPECT_EQ(wizard.nextButton()->text(), "Finish");
  wizard.Next();
  EXPECT_EQ(wizard.step(), SetupWizard::kFinished);
  EXPECT_FALSE(wizard.addedAccount());
}

// What a user does on each page of a first start, one page per tick.
void DriveFirstStart(const integration::DovecotServer& server) {
  // The timer is owned by the application and started before StartProgram, so it is already
  // ticking when the wizard opens modally. Ticks with no modal wizard do nothing; every other tick
  // fills the current page and clicks Next.
  auto* driver = new QTimer(QApplication::instance());
  QObject::connect(driver, &QTimer::timeout, driver, [driver, &server] {
    auto* wizard = qobject_cast<SetupWizard*>(QApplication::activeModalWidget());
    if (wizard == nullptr) return;
    switch (wizard->step()) {
      case 0:
        wizard->input()->setText("user@example.net");
        break;
      case 1:
        wizard->input()->setText(integration::DovecotServer::kUser);
        wizard->password()->setText(integration::DovecotServer::kPassword);
        break;
      case 2:
        wizard->input()->setText(QString("127.0.0.1:%1").arg(server.tlsPort()));
        wizard->security()->setCurrentIndex(0);
        // TestLogin runs against the live server before Next; a failure is recorded but Next is
        // still clicked.
        if (!wizard->TestLogin()) ADD_FAILURE() << wizard->testResult()->text().toStdString();
        break;
      case 3:
        // Unchecking here skips step 4 and is why the saved quarantine setting is expected to be
        // 0.
        wizard->checkBox()->setChecked(false);
        break;
      case 7:
        // deleteLater lets this tick still click Finish before the timer goes.
        driver->deleteLater();
        break;
      default:
        break;
    }
    wizard->nextButton()->click();
  });
  driver->start(20);
}

TEST_F(SetupWizardTest, AFirstStartWithoutAccountCreatesOneThatChecksDovecotOverTls) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon."));
  WriteDataFolder(false);
  // The lambda looks up `program` when called, because the program does not exist yet when the
  // hooks are plugged.
  PlugSetupWindows(hooks, [this]() -> app::Engine& { return *program->engine(); });
  DriveFirstStart(server);
  StartProgram();
  // The message added before start proves the new account really fetched from Dovecot.
  ASSERT_TRUE(test::WaitFor([&] { return Record("Lunch on Friday") != nullptr; }, 60s)) << server.Diagnostics();
  const model::MailAccount account = program->engine()->store().accounts.front();
  EXPECT_EQ(account.server, "pop3s://127.0.0.1:" + std::to_string(server.tlsPort()));
  EXPECT_EQ(program->engine()->config().quarantine, 0);

  const std::string saved = ReadFile(folder / "sorvane.cfg");
  EXPECT_NE(saved.find("pop3s://127.0.0.1:" + std::to_string(server.tlsPort())), std::string::npos) << saved;
  EXPECT_NE(saved.find("user@example.net"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::ui
