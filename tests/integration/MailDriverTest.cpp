/*
 * Drives app::MailDriver against scripted loopback POP3 servers and a closed port. The tests check
 * that each enabled account gets its own worker, that Stop interrupts a running check, and that
 * deletion reaches only accounts with tagged records. They also check that automatic checks wait
 * for idle workers and automatic deletion waits for classified records. Each test fills the
 * fixture's ListStore with accounts, starts workers, triggers CheckMail, RemoveDeleted or Tick,
 * and waits with WaitUntil. RecordingUi keeps every status text per account for the assertions,
 * and its transcripts are printed when a test fails.
 */
#include <gtest/gtest.h>

#include <QTcpServer>

#include "app/MailDriver.h"
#include "app/StatusRelay.h"
#include "integration/EventLoop.h"
#include "integration/ScriptedServer.h"
#include "integration/TestMail.h"
#include "mail/Pop3Session.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;

// Binds an ephemeral loopback port and releases it, so an account pointed there finds nobody
// listening; 0 when binding fails.
int ClosedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  int port = probe.serverPort();
  probe.close();
  return port;
}

// The user interface of these tests: records what the engine shows.
class RecordingUi : public app::UserInterface {
 public:
  // Each UserInterface call is forwarded to a recording sink, status calls to status and dialogs
  // and errors to errors, so tests can read them back.
  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) override {
    status.ShowAccountStatus(account, text, state);
  }
  void SetProgress(int percent) override { status.SetProgress(percent); }
  void SetStatusLine(const std::string& text) override { status.SetStatusLine(text); }
  void SetListChanged() override { status.SetListChanged(); }
  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    return errors.ReportError(message, code, detail);
  }
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override {
    return errors.ShowAppMessage(text, caption, kind);
  }
  // The status texts one account showed, in order.
  std::vector<std::string> TextsOf(const std::string& account) const {
    std::vector<std::string> out;
    for (const auto& entry : status.entries())
      if (entry.account == account) out.push_back(entry.text);
    return out;
  }
  // An empty string when the account showed nothing, so a comparison with an expected text fails
  // instead of indexing an empty vector.
  std::string LastOf(const std::string& account) const {
    std::vector<std::string> texts = TextsOf(account);
    return texts.empty() ? std::string() : texts.back();
  }

  test::RecordingStatus status;
  test::RecordingErrors errors;
};

class MailDriverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The recorded status and error transcripts are printed only for a failed test.
    if (HasFailure()) std::cout << ui.status.Transcript() << ui.errors.Transcript() << std::flush;
  }

  // A well-behaved scripted mailbox of `count` messages; its unique ids
  // start with `idPrefix` (ids are unique across accounts on real servers).
  std::unique_ptr<ScriptedServer> Mailbox(int count, const std::string& idPrefix = "uid-") {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(MakeTestMessage(i, 5, false).text);
    FakeMailbox mailbox(texts);
    auto server =
        std::make_unique<ScriptedServer>(FakeMailbox::Greeting(), [mailbox, idPrefix](const std::string& line) {
          ServerActions actions = mailbox.Answer(line);
          for (ServerAction& action : actions) {
            // Every "uid-" in a reply is rewritten to idPrefix, searching again one past each
            // match. With prefix "second-", a reply holding "uid-1" becomes "second-1", and the
            // default prefix leaves the bytes as they are.
            for (size_t at = action.bytes.find("uid-"); at != std::string::npos; at = action.bytes.find("uid-", at + 1))
              action.bytes.replace(at, 4, idPrefix);
          }
          return actions;
        });
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_TRUE(server->Start());
    return server;
  }

  void AddAccount(const std::string& name, int port) {
    // The account is appended under the store's lock, as other reads of the store in these tests
    // are.
    auto lock = store.Lock();
    store.accounts.push_back({name + "@example.net", name, "user", "127.0.0.1:" + std::to_string(port), "password"});
  }

  bool Settled(app::MailDriver& driver) {
    return WaitUntil([&] { return driver.AllWorkersIdle(); }, 30s);
  }

  model::ListStore store;
  RecordingUi ui;
  // relay and services are declared after ui and store, so both exist when these initializers
  // refer to them.
  app::StatusRelay relay{ui};
  app::SessionServices services{store, relay, ui, nullptr, platform::TransportOptions{}};
};

TEST_F(MailDriverTest, EachAccountIsCheckedByItsOwnWorker) {
  auto server = Mailbox(3);
  AddAccount("Good", server->port());
  AddAccount("Down", ClosedPort());
  AddAccount("Off", server->port());
  // Disabled after being added: the driver gives it no worker, hence two workers for three
  // accounts.
  store.accounts.back().disabled = true;
  app::MailDriver driver(services, relay.totals, ui, {});
  driver.StartWorkers();
  ASSERT_EQ(driver.workers().size(), 2u);
  EXPECT_FALSE(driver.AllWorkersIdle());  // busy until their first session ended
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  // A worker is idle once QUIT is sent; the session ends with the reply.
  EXPECT_TRUE(WaitUntil([&] { return ui.LastOf("Good") == "Completed (3 Msg)"; }, 10s)) << ui.LastOf("Good");
  EXPECT_EQ(ui.LastOf("Down"), "Error Connecting");
  // The disabled account never showed any status.
  EXPECT_TRUE(ui.TextsOf("Off").empty());
  auto lock = store.Lock();
  EXPECT_EQ(store.messages().size(), 3u);
  for (const model::MailMessage& m : store.messages()) EXPECT_EQ(m.account, "Good");
  EXPECT_EQ(relay.totals.servers(), 3);
}

TEST_F(MailDriverTest, StopInterruptsARunningCheck) {
  // A server that greets and then says nothing more.
  ScriptedServer silent(FakeMailbox::Greeting(), [](const std::string&) { return ServerActions{}; });
  ASSERT_TRUE(silent.Start());
  AddAccount("Slow", silent.port());
  app::MailDriver driver(services, relay.totals, ui, {});
  driver.StartWorkers();
  driver.CheckMail();
  ASSERT_TRUE(WaitUntil([&] { return ui.LastOf("Slow") == "Authenticating"; }, 10s));
  EXPECT_FALSE(driver.AllWorkersIdle());
  driver.Stop();
  ASSERT_TRUE(Settled(driver));
  EXPECT_EQ(ui.LastOf("Slow"), "Interrupted");
  EXPECT_FALSE(driver.checkStarted());
}

// Stop after a session that ended in an error keeps the error as the
// account's last word: the worker was not working, nothing was interrupted.
TEST_F(MailDriverTest, StopAfterAnErrorLeavesTheErrorShown) {
  AddAccount("Down", ClosedPort());
  app::MailDriver driver(services, relay.totals, ui, {});
  driver.StartWorkers();
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  ASSERT_EQ(ui.LastOf("Down"), "Error Connecting");
  driver.Stop();
  driver.StopWorkers();
  EXPECT_EQ(ui.LastOf("Down"), "Error Connecting");
}

TEST_F(MailDriverTest, DeleteMailGoesOnlyToAccountsWithTaggedRecords) {
  auto first = Mailbox(2);
  auto second = Mailbox(2, "second-");
  AddAccount("First", first->port());
  AddAccount("Second", second->port());
  app::MailDriver driver(services, relay.totals, ui, {});
  driver.StartWorkers();
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  ASSERT_TRUE(WaitUntil(
      [&] { return ui.LastOf("First") == "Completed (2 Msg)" && ui.LastOf("Second") == "Completed (2 Msg)"; }, 10s));
  {
    auto lock = store.Lock();
    for (model::MailMessage& m : store.messages())
      if (m.account == "First" && m.uid == FakeMailbox::Uid(2)) m.deleteTag = 1;
  }
  // Second's status count before the removal, to show afterwards that no session ran for it.
  const size_t secondBefore = ui.TextsOf("Second").size();
  driver.RemoveDeleted();
  ASSERT_TRUE(Settled(driver));
  ASSERT_TRUE(WaitUntil([&] { return first->CountCommand("DELE") == 1; }, 10s));
  EXPECT_EQ(second->CountCommand("DELE"), 0);
  EXPECT_EQ(ui.TextsOf("Second").size(), secondBefore);  // never even connected
  auto lock = store.Lock();
  EXPECT_EQ(ui.status.progress().back(), 100);  // the one tagged record of the run
  // Each record is withdrawn exactly when it was tagged, so only First's second message is
  // withdrawn.
  for (const model::MailMessage& m : store.messages()) EXPECT_EQ(m.withdrawn, m.deleteTag) << m.account << m.uid;
}

TEST_F(MailDriverTest, AutomaticCheckWaitsForIdleWorkers) {
  ScriptedServer silent(FakeMailbox::Greeting(), [](const std::string&) { return ServerActions{}; });
  ASSERT_TRUE(silent.Start());
  AddAccount("Slow", silent.port());
  app::DriverSettings settings;
  settings.checkIntervalMinutes = 1;
  app::MailDriver driver(services, relay.totals, ui, settings);
  driver.StartWorkers();
  driver.CheckMail();
  // One USER means the first session has reached the silent server and stays stuck there.
  ASSERT_TRUE(WaitUntil([&] { return silent.CountCommand("USER") == 1; }, 10s));
  for (int tick = 0; tick < 700; ++tick) driver.Tick();  // more than a minute of ticks
  // Runs the event loop for 200 ms, so any session the ticks might have started could reach the
  // server.
  WaitUntil([] { return false; }, 200ms);
  EXPECT_EQ(silent.CountCommand("USER"), 1) << "a second check started while the first was running";
  driver.Stop();  // also starts the count again
  ASSERT_TRUE(Settled(driver));
  int ticks = 0;
  // The 700 cap keeps the loop finite if a check never starts.
  while (!driver.checkStarted() && ticks < 700) {
    driver.Tick();
    ++ticks;
  }
  // After Stop restarted the count, the one-minute interval starts a check on the 601st Tick.
  EXPECT_EQ(ticks, 601);
  EXPECT_TRUE(WaitUntil([&] { return silent.CountCommand("USER") == 2; }, 10s));
  driver.Stop();
}

TEST_F(MailDriverTest, AutomaticDeletionWaitsUntilEveryRecordIsClassified) {
  auto server = Mailbox(2);
  AddAccount("Box", server->port());
  app::DriverSettings settings;
  settings.autoDelete = true;
  app::MailDriver driver(services, relay.totals, ui, settings);
  driver.StartWorkers();
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  ASSERT_TRUE(WaitUntil([&] { return ui.LastOf("Box") == "Completed (2 Msg)"; }, 10s));
  model::MailMessage* pending = nullptr;
  {
    auto lock = store.Lock();
    for (model::MailMessage& m : store.messages()) {
      // Every record is marked classified and message 1 is tagged. pending keeps a pointer to
      // message 2's record, so it can be changed later under the lock.
      m.classified = 1;
      if (m.uid == FakeMailbox::Uid(1)) m.deleteTag = 1;
      if (m.uid == FakeMailbox::Uid(2)) pending = &m;
    }
    pending->classified = 0;
  }
  // With one record still unclassified, this Tick sends no DELE, yet checkStarted holds.
  driver.Tick();
  WaitUntil([] { return false; }, 200ms);
  EXPECT_EQ(server->CountCommand("DELE"), 0);
  EXPECT_TRUE(driver.checkStarted());
  {
    auto lock = store.Lock();
    pending->classified = 1;
  }
  // Now every record is classified, so this Tick begins the deletion and checkStarted clears.
  driver.Tick();
  EXPECT_FALSE(driver.checkStarted());
  EXPECT_TRUE(WaitUntil([&] { return server->CountCommand("DELE") == 1; }, 30s));
  ASSERT_TRUE(Settled(driver));
}

TEST_F(MailDriverTest, CheckMailWithoutAccountsSaysSo) {
  app::MailDriver driver(services, relay.totals, ui, {});
  driver.CheckMail();
  // With no accounts, the driver shows exactly one message box and starts no check.
  EXPECT_EQ(ui.errors.messageBoxes(), std::vector<std::string>{"Error: No Accounts Defined"});
  EXPECT_FALSE(driver.checkStarted());
}

}  // namespace
}  // namespace sorvane::integration
