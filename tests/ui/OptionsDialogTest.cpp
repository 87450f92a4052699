// The options dialog and its account dialog over a running program: the
// settings reach the running engine and sorvane.cfg, the account's "Test"
// logs into a real Dovecot over TLS.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <map>
#include <optional>

#include "app/AccountChecks.h"
#include "app/Engine.h"
#include "app/MailSettings.h"
#include "app/ServerSecurity.h"
#include "store/PasswordVault.h"
#include "ui/AccountDialog.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"
#include "ui/SetupFixture.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The table runs each server text through SplitServer and then JoinServer, so every case checks
// the round trip. An upper-case scheme comes back in lower case, and a bare host:port means no
// security. Empty text splits into an empty host with TLS chosen.
TEST(ServerSecurityTest, SplitsAndJoinsTheThreeKindsOfServerText) {
  using app::ConnectionSecurity;
  struct Case {
    std::string text;
    std::string hostPort;
    ConnectionSecurity security;
    std::string joined;
  };
  const Case cases[] = {
      {"pop3s://mail.example.org", "mail.example.org", ConnectionSecurity::Tls, "pop3s://mail.example.org"},
      {"POP3+STARTTLS://mail.example.org:110", "mail.example.org:110", ConnectionSecurity::StartTls,
       "pop3+starttls://mail.example.org:110"},
      {"mail.example.org:110", "mail.example.org:110", ConnectionSecurity::None, "mail.example.org:110"},
      {"", "", ConnectionSecurity::Tls, ""},  // a new account is offered TLS
  };
  for (const Case& c : cases) {
    const app::ServerChoice choice = app::SplitServer(c.text, common::kPop3Scheme);
    EXPECT_EQ(choice.hostPort, c.hostPort) << c.text;
    EXPECT_EQ(choice.security, c.security) << c.text;
    EXPECT_EQ(app::JoinServer(choice, common::kPop3Scheme), c.joined) << c.text;
  }
  EXPECT_EQ(app::JoinServer({"smtp.example.org", ConnectionSecurity::StartTls}, common::kSmtpScheme),
            "smtp+starttls://smtp.example.org");
}

// AccountProblem returns an empty string for an acceptable account and a message otherwise. Each
// call to `with` changes one field of a copy of `good`, so each expectation tests one rule in
// isolation.
TEST(AccountChecksTest, RefusesWhatSorvaneCfgCouldNotReadBack) {
  model::MailAccount good{"joe@example.org", "Joe", "joe", "pop3s://mail.example.org", "secret", false};
  EXPECT_EQ(app::AccountProblem(good), "");
  auto with = [&](auto change) {
    model::MailAccount account = good;
    change(account);
    return app::AccountProblem(account);
  };
  EXPECT_NE(with([](auto& a) { a.name.clear(); }), "");
  EXPECT_NE(with([](auto& a) { a.name = "Jo\te"; }), "") << "a TAB would split the line";
  EXPECT_NE(with([](auto& a) { a.address = "joe.example.org"; }), "") << "read back as the server";
  EXPECT_NE(with([](auto& a) { a.server = "mail example.org"; }), "");
  // A well-formed host is still refused when the scheme is not one of the POP3 forms.
  EXPECT_NE(with([](auto& a) { a.server = "imap://mail.example.org"; }), "");
  // Leading or trailing spaces in a password make the account unacceptable.
  EXPECT_NE(with([](auto& a) { a.password = " padded "; }), "");
  EXPECT_EQ(with([](auto& a) { a.server.clear(); }), "") << "the server may still be missing";
}

class OptionsDialogTest : public SetupFixture {};

// The passwords in memory, as the process's vault while it lives.
class MemoryVault : public store::PasswordVault {
 public:
  // Registering in the constructor and clearing in the destructor make the vault live exactly as
  // long as the scope that declares it.
  MemoryVault() { store::UsePasswordVault(this); }
  ~MemoryVault() override { store::UsePasswordVault(nullptr); }
  // An unknown key gives nullopt, not an empty password.
  std::optional<std::string> Read(const std::string& key) override {
    auto found = passwords.find(key);
    return found != passwords.end() ? std::optional(found->second) : std::nullopt;
  }
  // Writing to an existing key overwrites it, and the write always reports success.
  bool Write(const std::string& key, const std::string& password) override {
    passwords[key] = password;
    return true;
  }
  // Removing a key that is not present still returns true.
  bool Remove(const std::string& key) override {
    passwords.erase(key);
    return true;
  }
  // The map is public so the tests can see which keys the program stored or removed.
  std::map<std::string, std::string> passwords;
};

TEST_F(OptionsDialogTest, IntervalAndQuarantineReachTheRunningEngineAndSorvaneCfg) {
  server.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", "Order now."));
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon."));
  // Quarantine starts off so the test can switch it on through the dialog and watch the folder
  // field appear.
  WriteDataFolder(true, [](model::ListStore&, store::AppConfig& config) { config.quarantine = 0; });
  StartProgram();
  app::Engine& engine = *program->engine();
  ASSERT_NE(Record("Cheap V1agra here"), nullptr);
  EXPECT_EQ(Record("Cheap V1agra here")->deleteTag, 1) << "junk is tagged for deletion";

  const fs::path held = folder / "Held";
  {
    // The dialog exists only inside this block. The checks after it read only what Apply left in
    // the engine and in sorvane.cfg.
    OptionsDialog dialog(engine, {});
    EXPECT_FALSE(dialog.quarantinePathField()->isVisibleTo(&dialog)) << "quarantine off hides its folder";
    dialog.checkIntervalField()->setText("7");
    // Quarantine was 0, so this click turns it on.
    dialog.quarantineBox()->click();
    EXPECT_TRUE(dialog.quarantinePathField()->isVisibleTo(&dialog));
    dialog.daysField()->setText("3");
    dialog.quarantinePathField()->setText(QString::fromStdString(held.string()));
    dialog.smtpServerField()->setText("smtp.example.org");
    dialog.smtpSecurityChoice()->setCurrentIndex(1);  // STARTTLS
    // On failure, the transcript lists every message box the dialog raised and the answer each one
    // got.
    ASSERT_TRUE(dialog.Apply()) << answerer.Transcript().toStdString();
    EXPECT_TRUE(dialog.changed());
  }
  EXPECT_TRUE(fs::is_directory(held)) << "created after 'Create?' was answered Yes";
  // The driver's interval is read only after OptionsChanged, so the check covers settings passed
  // on to the running workers.
  engine.OptionsChanged();
  EXPECT_EQ(engine.driver().settings().checkIntervalMinutes, 7);
  EXPECT_EQ(engine.config().quarantineDays, 3);
  EXPECT_EQ(engine.config().smtpServer, "smtp+starttls://smtp.example.org");

  // sorvane.cfg is checked by plain substring search for the key=value lines.
  const std::string saved = ReadFile(folder / "sorvane.cfg");
  EXPECT_NE(saved.find("CheckMail=7"), std::string::npos) << saved;
  EXPECT_NE(saved.find("QuarantinePath=" + held.string()), std::string::npos) << saved;

  // The restarted workers copy into the new folder before they delete.
  program->window()->RemoveDeleted();
  // Only "Lunch on Friday" should remain on the server once the junk message is deleted. The wait
  // also needs idle workers, so the copy step has finished.
  ASSERT_TRUE(test::WaitFor([&] { return engine.driver().AllWorkersIdle() && server.MessageFiles().size() == 1; }, 60s))
      << server.Diagnostics();
  bool copied = false;
  // Any file in Held that holds the junk subject counts; the test assumes nothing about the copy's
  // file name.
  for (const auto& entry : fs::directory_iterator(held))
    copied |= ReadFile(entry.path()).find("Cheap V1agra here") != std::string::npos;
  EXPECT_TRUE(copied) << "the deleted message's copy is in the new quarantine folder";
}

// Each Apply fails with a different box. The causes are an empty path, a missing folder with
// "Create?" answered No, and a folder two levels below an existing one with Yes. The last is a
// path that names an existing file.
TEST_F(OptionsDialogTest, QuarantineFolderProblemsKeepTheDialogOpen) {
  WriteDataFolder();
  StartProgram();
  OptionsDialog dialog(*program->engine(), {});
  dialog.quarantineBox()->setChecked(true);
  dialog.quarantinePathField()->setText("");
  EXPECT_FALSE(dialog.Apply());
  ASSERT_FALSE(answerer.boxes.empty());
  EXPECT_EQ(answerer.boxes.back().text, "Quarantine Path not specified");

  // AnswerWith sets the reply for the question boxes that follow.
  answerer.AnswerWith(QMessageBox::No);
  dialog.quarantinePathField()->setText(QString::fromStdString((folder / "missing").string()));
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(answerer.boxes.back().text, "Quarantine Path is not a valid directory");

  answerer.AnswerWith(QMessageBox::Yes);
  dialog.quarantinePathField()->setText(QString::fromStdString((folder / "no" / "parent").string()));
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(answerer.boxes.back().text, "Error Creating Directory") << "one level only";

  // WriteDataFolder wrote sorvane.cfg, so this path exists but is a file.
  dialog.quarantinePathField()->setText(QString::fromStdString((folder / "sorvane.cfg").string()));
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(answerer.boxes.back().text, "Quarantine Path is not a valid directory");
}

// The data folder gains a disabled "Work" account beside the default "Home". Quarantine is off,
// which makes the AutoDelete question appear later.
TEST_F(OptionsDialogTest, AccountButtonsAutoDeleteAndTheStartWithTheDesktop) {
  WriteDataFolder(true, [&](model::ListStore& store, store::AppConfig& config) {
    store.accounts.insert(store.accounts.begin(), integration::DovecotServer::Account("Work", "127.0.0.1:1"));
    store.accounts.front().disabled = true;
    config.quarantine = 0;
  });
  MemoryVault vault;
  StartProgram();
  app::Engine& engine = *program->engine();
  const std::string workKey = store::AccountPasswordKey(engine.store().accounts.back());
  const std::string homeKey = store::AccountPasswordKey(engine.store().accounts.front());
  // Saving puts both passwords in the vault, so the later removal of Work's key can be observed.
  engine.SaveSettings();
  ASSERT_EQ(vault.passwords.count(workKey), 1u);
  OptionsDialog dialog(engine, {});
  QTreeWidget& list = *dialog.accountList();
  ASSERT_EQ(list.topLevelItemCount(), 2);
  ASSERT_EQ(engine.store().accounts.back().name, "Work");
  // The assertions expect "Work" at the back of the loaded store, which makes its item the first
  // row.
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Work") << "the list shows the accounts in reverse order";
  EXPECT_EQ(list.topLevelItem(0)->text(1), "Disabled");
  // With nothing selected, the Edit button is hidden.
  EXPECT_FALSE(dialog.editAccountButton()->isVisibleTo(&dialog));

  // The first selected account decides: "Work" is disabled, so both are enabled.
  list.topLevelItem(1)->setSelected(true);
  list.topLevelItem(0)->setSelected(true);
  EXPECT_EQ(dialog.disableAccountButton()->text(), "Enable");
  // Home was already enabled and stays enabled: the toggle sets one state for every selected
  // account rather than flipping each one.
  dialog.ToggleAccounts();
  for (const model::MailAccount& account : engine.store().accounts) EXPECT_FALSE(account.disabled) << account.name;

  // This time the delete works with no selection, only a current item.
  list.clearSelection();
  list.setCurrentItem(list.topLevelItem(0));
  dialog.DeleteAccount();
  ASSERT_EQ(engine.store().accounts.size(), 1u);
  EXPECT_EQ(engine.store().accounts.front().name, "Home");
  // The box raised for the delete names the account in single quotes.
  EXPECT_NE(answerer.boxes.back().text.indexOf("'Work'"), -1);

  // With quarantine off, turning AutoDelete on asks a question. Answering No leaves the box
  // unchecked.
  answerer.AnswerWith(QMessageBox::No);
  dialog.autoDeleteBox()->click();
  EXPECT_FALSE(dialog.autoDeleteBox()->isChecked()) << "No to the AutoDelete question with quarantine off";

  dialog.checkIntervalField()->setText("");
  dialog.startupBox()->setChecked(true);
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(engine.config().checkMail, 0) << "an empty interval is no automatic check";
  // Apply takes the deleted account's password out of the vault and keeps Home's.
  EXPECT_EQ(vault.passwords.count(workKey), 0u) << "the deleted account's password left the vault";
  EXPECT_EQ(vault.passwords.count(homeKey), 1u);
  // Ticking the startup box writes a desktop entry under the autostart folder of configHome.
  EXPECT_TRUE(fs::exists(configHome / "autostart" / "org.sorvane.Voravovi.desktop"));
}

// The CA file given as trustedCertificates is passed in through TransportOptionsOf, so the TLS
// login can verify the test server's certificate.
TEST_F(OptionsDialogTest, TestLogsInOverTlsAndReportsAWrongPasswordWithTheServersText) {
  model::MailAccount account = integration::DovecotServer::Account("Home", TlsServer());
  store::AppConfig config;
  config.trustedCertificates = server.caFile();
  AccountDialog dialog(account, app::TransportOptionsOf(config));
  EXPECT_EQ(dialog.securityChoice()->currentIndex(), 0) << "TLS from the start";
  // The field shows only host and port; the security choice holds the scheme separately.
  EXPECT_EQ(dialog.serverField()->text().toStdString(), "127.0.0.1:" + std::to_string(server.tlsPort()));

  EXPECT_TRUE(dialog.RunTest()) << dialog.testResult()->text().toStdString() << server.Diagnostics();
  EXPECT_EQ(dialog.testResult()->text(), "The server accepted the login.");

  dialog.passwordField()->setText("wrong");
  // A wrong password makes RunTest return false, and the result label carries the server's own
  // reply text.
  EXPECT_FALSE(dialog.RunTest());
  EXPECT_NE(dialog.testResult()->text().indexOf("Authentication failed"), -1)
      << dialog.testResult()->text().toStdString();

  // STARTTLS on the plain port; nothing was saved meanwhile.
  dialog.passwordField()->setText(integration::DovecotServer::kPassword);
  dialog.serverField()->setText(QString("127.0.0.1:%1").arg(server.plainPort()));
  dialog.securityChoice()->setCurrentIndex(1);
  EXPECT_TRUE(dialog.RunTest()) << dialog.testResult()->text().toStdString();
  EXPECT_EQ(dialog.account().server, "pop3+starttls://127.0.0.1:" + std::to_string(server.plainPort()));
}

}  // namespace
}  // namespace sorvane::ui
