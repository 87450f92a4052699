#include "app/Engine.h"
#include "app/StartupFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "integration/QuietUi.h"
#include "mail/QuarantineDate.h"
#include "mail/QuarantineStore.h"
#include "model/ListDate.h"
#include "store/ConfigFile.h"
#include "store/FileIo.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
  static int serial = 0;
  const std::string number = std::to_string(++serial);
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <m" + number +
         "@example.net>\r\n\r\n" + body + "\r\nSerial " + number + "\r\n";
}

// The whole engine against two real Dovecot mailboxes, in a data folder of
// its own, as the desktop program and `sorvane-cli check` run it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(home.Start()) << home.error();
    ASSERT_TRUE(work.Start()) << work.error();
    previousFolder = fs::current_path();
    folder = fs::temp_directory_path() / ("engine-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    WriteConfig();
  }

  void TearDown() override {
    if (HasFailure()) std::cout << ui.status.Transcript() << ui.errors.Transcript() << std::flush;
    if (!previousFolder.empty()) fs::current_path(previousFolder);
    if (!folder.empty()) fs::remove_all(folder);
  }

  void WriteConfig() {
    store::AppConfig config;
    store::ConfigFileLists lists;
    lists.accounts.push_back({"me@example.org", "Home", DovecotServer::kUser,
                              "127.0.0.1:" + std::to_string(home.plainPort()), DovecotServer::kPassword});
    lists.accounts.push_back({"me@example.com", "Work", DovecotServer::kUser,
                              "127.0.0.1:" + std::to_string(work.plainPort()), DovecotServer::kPassword});
    ASSERT_EQ(store::WriteFileAtomically("sorvane.cfg", store::FormatConfigFile(config, lists)), 0);
  }

  std::unique_ptr<app::Engine> StartEngine() {
    app::EngineOptions options;
    options.dictionaryFolder = SORVANE_DATA_DIR;
    options.classifierPauses = {0ms, 0ms, 10ms};
    // Not the desktop's: and the query's child process would share the
    // thread checker's memory (vfork) and confuse it.
    options.findMailClient = nullptr;
    auto engine = std::make_unique<app::Engine>(ui, options);
    EXPECT_TRUE(engine->Load());
    app::PrepareFolders(engine->config(), ui);
    EXPECT_TRUE(engine->Start());
    return engine;
  }

  // Checks and waits until everything is classified.
  void Check(app::Engine& engine) {
    engine.CheckMail();
    ASSERT_TRUE(engine.WaitUntilSettled(60s));
    engine.Refresh();
  }

  model::MailMessage* Record(app::Engine& engine, const std::string& subject) {
    for (model::MailMessage& m : engine.store().messages())
      if (!m.withdrawn && m.subject == subject) return &m;
    return nullptr;
  }

  DovecotServer home;
  DovecotServer work;
  QuietUi ui;
  fs::path folder;
  fs::path previousFolder;
};

TEST_F(EngineTest, ChecksClassifiesLearnsAcrossAccountsDeletesAndRemembers) {
  home.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon by the river."));
  home.AddMessage(Mail("Deals <bcdfgh@spam.example>", "Great offer", "Visit us."));
  home.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", "Order now."));
  work.AddMessage(Mail("Deals <bcdfgh@spam.example>", "Another offer", "Still here."));
  work.AddMessage(Mail("Bob Ray <bob.ray@example.org>", "Quarterly report", "Numbers attached next week."));

  auto engine = StartEngine();
  Check(*engine);
  {
    auto lock = engine->store().Lock();
    struct Expected {
      const char* subject;
      const char* account;
      const char* category;
      const char* reason;
    } expected[] = {
        {"Lunch on Friday", "Home", "", ""},
        {"Cheap V1agra here", "Home", "Spam", "Dict: 'V1AGRA' (Subject)"},
        {"Quarterly report", "Work", "", ""},
    };
    for (const Expected& e : expected) {
      model::MailMessage* m = Record(*engine, e.subject);
      ASSERT_NE(m, nullptr) << e.subject;
      EXPECT_EQ(m->account, e.account) << e.subject;
      EXPECT_EQ(m->category, e.category) << e.subject;
      EXPECT_EQ(m->reason, e.reason) << e.subject;
    }
    // The same sender in both accounts: each message is judged by its
    // address; a guess teaches only the body checksums, never the sender.
    model::MailMessage* great = Record(*engine, "Great offer");
    model::MailMessage* another = Record(*engine, "Another offer");
    ASSERT_NE(great, nullptr);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(great->account, "Home");
    EXPECT_EQ(another->account, "Work");
    for (const model::MailMessage* m : {great, another}) {
      EXPECT_EQ(m->junkTag, 1) << m->subject;
      EXPECT_EQ(m->category, "Spam") << m->subject;
      EXPECT_EQ(m->reason, "Suspicious Address") << m->subject;
    }
    EXPECT_EQ(engine->store().LookupSender("bcdfgh@spam.example"), 0);
    EXPECT_EQ(engine->store().checksumList.size(), 3u);
  }
  EXPECT_EQ(ui.status.texts().size() > 0, true);

  // A second check fetches nothing again.
  Check(*engine);
  ASSERT_TRUE(WaitUntil([&] { return home.LoggedOutSessions() == 2 && work.LoggedOutSessions() == 2; }, 10s));
  for (DovecotServer* server : {&home, &work}) {
    std::vector<std::string> second = server->SessionCommands().back();
    for (const std::string& line : second) EXPECT_EQ(line.rfind("TOP", 0), std::string::npos) << line;
  }

  // Remove Deleted takes exactly the tagged messages off the servers.
  engine->RemoveDeleted();
  ASSERT_TRUE(engine->WaitUntilSettled(60s));
  ASSERT_TRUE(WaitUntil([&] { return home.LoggedOutSessions() == 3 && work.LoggedOutSessions() == 3; }, 10s));
  auto remaining = [](const DovecotServer& server) {
    std::string all;
    for (const std::string& text : server.MessageTexts()) all += text;
    return all;
  };
  EXPECT_NE(remaining(home).find("Lunch on Friday"), std::string::npos);
  EXPECT_EQ(remaining(home).find("Great offer"), std::string::npos);
  EXPECT_EQ(remaining(home).find("Cheap V1agra"), std::string::npos);
  EXPECT_EQ(remaining(work).find("Another offer"), std::string::npos);
  EXPECT_NE(remaining(work).find("Quarterly report"), std::string::npos);

  // Each of them was copied into the quarantine folder of the data folder first.
  mail::QuarantineStore quarantine("Quarantine");
  std::vector<mail::QuarantineEntry> copies = quarantine.ReadEntries();
  ASSERT_EQ(copies.size(), 3u);
  for (const mail::QuarantineEntry& copy : copies) {
    std::string text;
    EXPECT_EQ(store::ReadWholeFile(copy.path, text), 0) << copy.path;
    EXPECT_NE(text.find(copy.subject), std::string::npos) << copy.path;
  }
  EXPECT_TRUE(fs::is_directory("attach"));

  // An entry older than the seven days kept goes at the next start.
  model::CivilTime old = model::ToCivil(model::DateTime{model::NowLocal().days - 8, model::DateTime::Status::Valid});
  const std::string oldPath = "Quarantine/old";
  std::ofstream(oldPath) << "old copy";
  ASSERT_TRUE(quarantine.AppendLine(mail::IndexDate({old.year, old.month, old.day}) + " \"" + oldPath +
                                    "\" Spam d Acct:- From:f Subject:s\r\n"));

  // Tags survive a restart through Status.dat.
  {
    auto lock = engine->store().Lock();
    Record(*engine, "Quarterly report")->acceptTag = 1;
    engine->store().UpdateStatus(*Record(*engine, "Quarterly report"));
  }
  engine->Shutdown();
  engine.reset();
  ASSERT_TRUE(fs::exists("Status.dat"));
  auto again = StartEngine();
  EXPECT_EQ(quarantine.ReadEntries().size(), 3u);
  EXPECT_FALSE(fs::exists(oldPath));
  Check(*again);
  auto lock = again->store().Lock();
  model::MailMessage* report = Record(*again, "Quarterly report");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->acceptTag, 1);
  EXPECT_EQ(again->store().checksumList.size(), 3u);  // the lists came back too
  EXPECT_EQ(again->store().messages().size(), 2u);
}

TEST_F(EngineTest, ChangedOptionsRestartTheWorkersWithTheNewSettings) {
  home.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", "Order now."));
  auto engine = StartEngine();
  ASSERT_EQ(engine->driver().workers().size(), 2u);

  // The Work account goes and quarantining is turned off.
  {
    auto lock = engine->store().Lock();
    auto& accounts = engine->store().accounts;
    accounts.erase(std::remove_if(accounts.begin(), accounts.end(), [](auto& a) { return a.name == "Work"; }),
                   accounts.end());
  }
  engine->config().quarantine = 0;
  engine->OptionsChanged();
  ASSERT_EQ(engine->driver().workers().size(), 1u);
  EXPECT_EQ(engine->driver().workers().front()->accountName(), "Home");

  Check(*engine);
  engine->RemoveDeleted();
  ASSERT_TRUE(engine->WaitUntilSettled(60s));
  ASSERT_TRUE(WaitUntil([&] { return home.LoggedOutSessions() == 2; }, 10s));
  EXPECT_TRUE(home.MessageFiles().empty());
  EXPECT_TRUE(mail::QuarantineStore("Quarantine").ReadEntries().empty());  // deleted without a copy
  EXPECT_EQ(work.LoggedOutSessions(), 0);
}

// Shows every error and box only when the store lock is free: a box waits
// for the user, and under the lock every other thread would wait with it.
class LockProbingUi : public QuietUi {
 public:
  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    Probe(message);
    return QuietUi::ReportError(message, code, detail);
  }
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) override {
    Probe(text);
    return QuietUi::ShowAppMessage(text, caption, kind);
  }
  // Texts shown while some thread held the store lock for half a second.
  std::vector<std::string> shownUnderLock;
  model::ListStore* store = nullptr;

 private:
  void Probe(const std::string& text) {
    // From another thread: a thread that holds the lock cannot test it itself.
    bool free = false;
    std::thread([&] {
      for (int tries = 0; tries < 100 && !free; ++tries) {
        free = store->TryLock().owns_lock();
        if (!free) std::this_thread::sleep_for(5ms);
      }
    }).join();
    if (!free) shownUnderLock.push_back(text);
  }
};

TEST_F(EngineTest, ErrorsAndBoxesAreShownWithTheStoreLockFree) {
  // Work's password is wrong (the worker reports it in the middle of its
  // session) and the dictionaries are missing (loading reports it).
  store::AppConfig config;
  store::ConfigFileLists lists;
  lists.accounts.push_back({"me@example.com", "Work", DovecotServer::kUser,
                            "127.0.0.1:" + std::to_string(work.plainPort()), "not-the-password"});
  ASSERT_EQ(store::WriteFileAtomically("sorvane.cfg", store::FormatConfigFile(config, lists)), 0);

  LockProbingUi probing;
  app::EngineOptions options;
  options.dictionaryFolder = (folder / "no-dictionaries").string();
  options.classifierPauses = {0ms, 0ms, 10ms};
  options.findMailClient = nullptr;
  app::Engine engine(probing, options);
  probing.store = &engine.store();
  ASSERT_TRUE(engine.Load());
  app::PrepareFolders(engine.config(), probing);
  ASSERT_TRUE(engine.Start());
  engine.CheckMail();
  ASSERT_TRUE(engine.WaitUntilSettled(60s));
  engine.Shutdown();

  EXPECT_THAT(probing.errors.Transcript(), ::testing::HasSubstr("Unable to open Dictionary.dat file."));
  EXPECT_THAT(probing.errors.Transcript(), ::testing::HasSubstr("Work Error:"));
  EXPECT_TRUE(probing.shownUnderLock.empty()) << ::testing::PrintToString(probing.shownUnderLock);
}

}  // namespace
}  // namespace sorvane::integration
