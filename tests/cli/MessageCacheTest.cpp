// The message cache across runs of `sorvane-cli check` against a real
// Dovecot mailbox: what Dovecot was asked for is taken from its own log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/ScratchFolder.h"
#include "support/TextLines.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
         "@example.net>\r\n\r\n" + body;
}

// A row of the record table: account, uid, from, subject, category, reason, letters.
using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> Subjects(const Rows& rows) {
  std::vector<std::string> subjects;
  for (const auto& row : rows) subjects.push_back(row.size() > 3 ? row[3] : "?");
  return subjects;
}

class MessageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server.Start()) << server.error();
    server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon.\r\n"));
    server.AddMessage(Mail("Bob Ray <bob.ray@example.com>", "Minutes", "The minutes are attached.\r\n"));
    server.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", "Buy now.\r\n"));
    AddAccount(server.plainPort());
  }

  test::ProgramOutput Cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> command = {SORVANE_CLI, "--data-dir", data.string()};
    command.insert(command.end(), args.begin(), args.end());
    return test::RunCommand(command, input);
  }

  void AddAccount(int port) {
    const test::ProgramOutput added = Cli({"account", "add", "--name", "Home", "--server",
                                           "127.0.0.1:" + std::to_string(port), "--user", DovecotServer::kUser},
                                          std::string(DovecotServer::kPassword) + "\n");
    ASSERT_EQ(added.code, 0) << added.err;
  }

  // Runs `check`, which must end with `exitCode`, and counts the TOP
  // commands of its POP3 session.
  Rows Check(int& tops, int exitCode = 0) {
    const test::ProgramOutput run = Cli({"check"});
    EXPECT_EQ(run.code, exitCode) << run.err << server.Diagnostics();
    lastErr = run.err;
    ++sessions;
    EXPECT_TRUE(WaitUntil([&] { return server.LoggedOutSessions() >= sessions; }, 10s)) << server.Diagnostics();
    const auto all = server.SessionCommands();
    tops = -1;
    if (all.size() == static_cast<size_t>(sessions)) {
      tops = 0;
      for (const std::string& line : all.back()) tops += line.rfind("TOP ", 0) == 0;
    }
    return test::TabRows(run.out);
  }

  DovecotServer server;
  test::ScratchFolder scratch;
  fs::path data = scratch / "data";
  fs::path cacheFile = data / "messages.db";
  int sessions = 0;
  std::string lastErr;
};

// A new process shows the mailbox from the cache and fetches only what is
// new; a message deleted on the server meanwhile is withdrawn, and leaves
// the cache with it.
TEST_F(MessageCacheTest, ANewRunFetchesOnlyWhatIsNewAndWithdrawsWhatIsGone) {
  int tops = 0;
  const Rows first = Check(tops);
  EXPECT_EQ(tops, 3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(test::ModeOf(cacheFile), 0600u);

  const Rows same = Check(tops);
  EXPECT_EQ(tops, 0) << "nothing is fetched again";
  EXPECT_EQ(same, first) << "verdicts and tags come back as they were";

  ASSERT_EQ(server.RemoveMessagesContaining("Subject: Minutes"), 1);
  server.AddMessage(Mail("Cy Dunn <cy.dunn@example.com>", "New plans", "Plans.\r\n"));
  const Rows changed = Check(tops);
  EXPECT_EQ(tops, 1);
  EXPECT_EQ(Subjects(changed), (std::vector<std::string>{"Lunch on Friday", "Cheap V1agra here", "New plans"}));

  const Rows after = Check(tops);
  EXPECT_EQ(tops, 0);
  EXPECT_EQ(after, changed);
  EXPECT_EQ(lastErr.find("message cache"), std::string::npos) << lastErr;
}

// A cache file that cannot be used is reported, and the next check fetches
// everything and builds it again.
TEST_F(MessageCacheTest, ADamagedCacheIsReportedAndBuiltAgainByFetching) {
  int tops = 0;
  const Rows first = Check(tops);
  ASSERT_EQ(tops, 3);
  std::string bytes = test::ReadFile(cacheFile);
  ASSERT_GT(bytes.size(), 4096u);
  bytes.resize(bytes.size() / 2);
  test::WriteFile(cacheFile, bytes);

  // The damage is an error of the run, reported as such (exit status 1).
  const Rows rebuilt = Check(tops, 1);
  EXPECT_EQ(tops, 3);
  EXPECT_NE(lastErr.find("The message cache 'messages.db' could not be used ("), std::string::npos) << lastErr;
  EXPECT_EQ(Subjects(rebuilt), Subjects(first));

  Check(tops);
  EXPECT_EQ(tops, 0);
  EXPECT_EQ(lastErr.find("message cache"), std::string::npos) << lastErr;
}

// Switched off, every run fetches everything and no mail is kept on disk.
TEST_F(MessageCacheTest, SwitchedOffEveryRunFetchesEverythingAndNoCacheFileIsKept) {
  int tops = 0;
  Check(tops);
  ASSERT_TRUE(test::Exists(cacheFile));
  ASSERT_EQ(Cli({"set", "MessageCache", "0"}).code, 0);
  Check(tops);
  EXPECT_EQ(tops, 3);
  EXPECT_FALSE(test::Exists(cacheFile));
  Check(tops);
  EXPECT_EQ(tops, 3);
  EXPECT_FALSE(test::Exists(cacheFile));

  ASSERT_EQ(Cli({"set", "MessageCache", "1"}).code, 0);
  Check(tops);
  EXPECT_EQ(tops, 3);
  Check(tops);
  EXPECT_EQ(tops, 0);
}

// A run that cannot reach the server shows the cached mailbox and keeps the
// cache for the next one.
TEST_F(MessageCacheTest, ARunThatCannotReachTheServerKeepsTheCache) {
  int tops = 0;
  const Rows first = Check(tops);
  ASSERT_EQ(tops, 3);

  ASSERT_EQ(Cli({"account", "remove", "Home"}).code, 0);
  AddAccount(1);  // a port nobody listens on
  const test::ProgramOutput offline = Cli({"check"});
  EXPECT_NE(offline.err.find("Connection refused"), std::string::npos) << offline.err;
  EXPECT_EQ(test::TabRows(offline.out), first) << offline.err;

  ASSERT_EQ(Cli({"account", "remove", "Home"}).code, 0);
  AddAccount(server.plainPort());
  EXPECT_EQ(Check(tops), first);
  EXPECT_EQ(tops, 0);
}

}  // namespace
}  // namespace sorvane::integration
