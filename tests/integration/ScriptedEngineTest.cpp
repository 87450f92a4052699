// The whole engine, its account workers and their threads, on connections
// made by the engine's transport factory: an in-memory POP3 server answers
// every session, so the account's result can be read without a real server.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/Engine.h"
#include "app/StartupFolders.h"
#include "integration/EventLoop.h"
#include "integration/QuietUi.h"
#include "mail/Pop3Responder.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "store/ConfigFile.h"
#include "store/FileIo.h"
#include "store/LearningStore.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedTransport.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kUser = "user";
constexpr const char* kPassword = "password";

// The mailbox the sessions are served; deletions are saved back to it when a
// session QUITs.
struct ServedMailbox {
  std::mutex mutex;
  std::vector<mail::Pop3Responder::Message> messages;
  std::string password = kPassword;
  int connections = 0;
};

// A scripted transport whose server is a Pop3Responder over the mailbox. Its
// events come from the event loop of the thread that made it (the account
// worker's), never from inside a call the session made, as a socket's do.
class ServedTransport : public test::ScriptedTransport {
 public:
  explicit ServedTransport(ServedMailbox& mailbox) : mailbox_(mailbox), responder_(Open(mailbox)) {
    onClientLine = [this](const std::string& line) {
      ServerSends(responder_.Handle(line));
      if (!responder_.quitRequested()) return;
      {
        std::lock_guard lock(mailbox_.mutex);
        mailbox_.messages = responder_.mailbox();
      }
      Later([this] { PeerCloses(0); });
    };
  }

  bool Connect(const std::string& host, int port, common::TlsMode tls) override {
    if (!ScriptedTransport::Connect(host, port, tls)) return false;
    Later([this] {
      CompleteConnect(0);
      ServerSends(responder_.Greeting());
    });
    return true;
  }

  int Send(const char* data, int length) override {
    const int sent = ScriptedTransport::Send(data, length);
    Later([this] { Pump(); });
    return sent;
  }

 private:
  template <typename Work>
  void Later(Work work) {
    QTimer::singleShot(0, &context_, work);
  }

  static mail::Pop3Responder Open(ServedMailbox& mailbox) {
    std::lock_guard lock(mailbox.mutex);
    ++mailbox.connections;
    return mail::Pop3Responder(mailbox.messages, kUser, mailbox.password);
  }

  ServedMailbox& mailbox_;
  mail::Pop3Responder responder_;
  QObject context_;  // its timers go with the transport
};

std::string Mail(const std::string& from, const std::string& subject, int serial) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <s" +
         std::to_string(serial) + "@example.net>\r\n\r\nA few words.\r\n";
}

class ScriptedEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
    store::ConfigFileLists lists;
    lists.accounts.push_back({"me@example.org", "Home", kUser, "pop.example.org", kPassword});
    ASSERT_EQ(store::WriteFileAtomically("sorvane.cfg", store::FormatConfigFile(store::AppConfig{}, lists)), 0);
  }
  void TearDown() override {
    if (HasFailure()) std::cout << ui_.status.Transcript() << ui_.errors.Transcript() << std::flush;
    fs::current_path(previous_);
  }

  // Starts an engine whose every session is served mailbox_, and checks.
  std::unique_ptr<app::Engine> StartAndCheck() {
    app::EngineOptions options;
    options.dictionaryFolder = SORVANE_DATA_DIR;
    options.classifierPauses = {0ms, 0ms, 10ms};
    options.findMailClient = nullptr;
    options.makeTransport = [this](const platform::TransportOptions&) {
      return std::make_unique<ServedTransport>(mailbox_);
    };
    auto engine = std::make_unique<app::Engine>(ui_, options);
    EXPECT_TRUE(engine->Load());
    app::PrepareFolders(engine->config(), ui_);
    EXPECT_TRUE(engine->Start());
    Run(*engine, [](app::Engine& e) { e.CheckMail(); });
    return engine;
  }

  // Runs a command and waits until everything is done and refreshed.
  template <typename Command>
  void Run(app::Engine& engine, Command command) {
    command(engine);
    EXPECT_TRUE(engine.WaitUntilSettled(30s));
    engine.Refresh();
  }

  void Serve(std::vector<mail::Pop3Responder::Message> messages, const std::string& password = kPassword) {
    std::lock_guard lock(mailbox_.mutex);
    mailbox_.messages = std::move(messages);
    mailbox_.password = password;
  }
  void AddToMailbox(mail::Pop3Responder::Message message) {
    std::lock_guard lock(mailbox_.mutex);
    mailbox_.messages.push_back(std::move(message));
  }
  int connections() {
    std::lock_guard lock(mailbox_.mutex);
    return mailbox_.connections;
  }

  test::ScratchFolder folder_;
  fs::path previous_;
  QuietUi ui_;
  ServedMailbox mailbox_;
};

TEST_F(ScriptedEngineTest, ACheckEndsWithTheAccountsResult) {
  Serve({{"a1", Mail("Ann Lee <ann@example.com>", "Lunch on Friday", 1)},
         {"a2", Mail("Bob Ray <bob@example.org>", "Quarterly report", 2)}});
  auto engine = StartAndCheck();
  const app::AccountResult result = engine->accountResult("Home");
  EXPECT_EQ(result.state, model::AccountState::Completed);
  EXPECT_EQ(result.status, "Completed (2 Msg)");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.errors, 0);
  EXPECT_GE(connections(), 1);
  EXPECT_FALSE(engine->Checking());
  auto lock = engine->store().Lock();
  int held = 0;
  for (const model::MailMessage& message : engine->store().messages()) held += !message.withdrawn;
  EXPECT_EQ(held, 2);
}

TEST_F(ScriptedEngineTest, ARefusedLoginEndsInAFailureWithItsText) {
  Serve({{"a1", Mail("Ann Lee <ann@example.com>", "Lunch on Friday", 1)}}, "another password");
  auto engine = StartAndCheck();
  const app::AccountResult result = engine->accountResult("Home");
  EXPECT_EQ(result.state, model::AccountState::Failed);
  EXPECT_EQ(result.status, result.error);
  EXPECT_TRUE(result.error.starts_with("Error: ")) << result.error;
  EXPECT_EQ(result.errors, 1);
  EXPECT_EQ(engine->accountResult("Nobody").status, "") << "an account without a session has no result";
}

// The tray's totals: new mail until the user looks; the seen total follows
// the deletions, so mail that arrives after them shows as new even when the
// tray was not updated in between.
TEST_F(ScriptedEngineTest, TheSeenTotalFollowsDeletions) {
  Serve({{"a1", Mail("Ann Lee <ann@example.com>", "Lunch on Friday", 1)},
         {"a2", Mail("Bob Ray <bob@example.org>", "Quarterly report", 2)},
         {"a3", Mail("Cy Dee <cy@example.net>", "Minutes", 3)}});
  auto engine = StartAndCheck();
  EXPECT_TRUE(engine->TrayTotals().newMail());
  engine->MailSeen();
  EXPECT_FALSE(engine->TrayTotals().newMail());
  EXPECT_EQ(engine->TrayTotals().seen, 3);

  {
    auto lock = engine->store().Lock();
    for (model::MailMessage& message : engine->store().messages())
      if (message.uid == "a1") message.deleteTag = 1;
  }
  Run(*engine, [](app::Engine& e) { e.RemoveDeleted(); });
  {
    std::lock_guard lock(mailbox_.mutex);
    ASSERT_EQ(mailbox_.messages.size(), 2u) << "a1 deleted on the server";
  }
  AddToMailbox({"a4", Mail("Di Eng <di@example.com>", "New plans", 4)});
  Run(*engine, [](app::Engine& e) { e.CheckMail(); });
  const app::MailTotals totals = engine->TrayTotals();
  EXPECT_EQ(totals.servers, 3);
  EXPECT_EQ(totals.seen, 2);
  EXPECT_TRUE(totals.newMail());
  EXPECT_EQ(engine->accountResult("Home").status, "Completed (3 Msg)");
}

// Tags teach the learning filter under the store lock; the database (and the
// model fitted as it is saved) must follow while the program runs, not only
// when it ends.
TEST_F(ScriptedEngineTest, LessonsReachTheDatabaseAndTheModelWhileTheProgramRuns) {
  auto engine = StartAndCheck();
  // Headers of a few kilobytes of letters, each its own, so that fitting the
  // model takes a while.
  uint64_t random = 1;
  const auto filler = [&] {
    std::string field = "X-Filler:";
    for (int line = 0; line < 60; ++line) {
      field += "\n ";
      for (int letter = 0; letter < 70; ++letter) {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        field += static_cast<char>('a' + (random >> 59));
      }
    }
    return field + "\n";
  };
  const auto teach = [&](const std::string& subject, const std::string& words, filter::Lesson lesson) {
    model::MailMessage message = parse::FetchAsTop("From: ann@example.com\nSubject: " + subject + "\nMessage-ID: <" +
                                                   subject + ">\n" + filler() + "\n" + words + "\n");
    parse::ParseHeaders(message);
    parse::AnalyzeBody(message);
    engine->learning().filter.Teach(message, lesson);
  };
  const uint32_t enough = filter::LearningFilter::kModelMinimumLessons;
  {
    auto lock = engine->store().Lock();
    for (uint32_t n = 0; n < enough; ++n) {
      teach("offer " + std::to_string(n), "cheap pills casino", filter::Lesson::Junk);
      teach("minutes " + std::to_string(n), "agenda budget draft", filter::Lesson::Good);
    }
  }
  // The window's timer ticks on, and the window takes the store lock now and
  // then meanwhile: it gets it while the model is fitted (the lessons are
  // saved and the model is not).
  bool lockFreeWhileFitting = false;
  const auto saved = [&] {
    engine->Tick();
    auto lock = engine->store().Lock();
    const filter::LearningFilter& filter = engine->learning().filter;
    if (filter.changedLessons().empty() && filter.modelStale()) lockFreeWhileFitting = true;
    return !filter.HasChanges();
  };
  ASSERT_TRUE(WaitUntil(saved, 30s));
  EXPECT_TRUE(lockFreeWhileFitting);
  {
    auto lock = engine->store().Lock();
    EXPECT_TRUE(engine->learning().filter.model().fitted());
  }
  test::RecordingErrors errors;
  store::LearningStore onDisk;
  onDisk.Load(errors, /*firstStart=*/false);
  EXPECT_EQ(errors.Transcript(), "");
  EXPECT_EQ(onDisk.filter.junkMessages(), enough);
  EXPECT_EQ(onDisk.filter.goodMessages(), enough);
  EXPECT_TRUE(onDisk.filter.model().fitted());

  // A lesson taught just before the program ends is saved as it ends.
  {
    auto lock = engine->store().Lock();
    teach("late offer", "cheap casino", filter::Lesson::Junk);
  }
  engine->Tick();
  engine->Shutdown();
  store::LearningStore afterExit;
  afterExit.Load(errors, /*firstStart=*/false);
  EXPECT_EQ(afterExit.filter.junkMessages(), enough + 1);
}

}  // namespace
}  // namespace sorvane::integration
