// `sorvane-cli check` as a user runs it, against a real Dovecot mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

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

// Builds a CRLF message in which the serial makes the Message-ID and the body text unique.
std::string Mail(const std::string& from, const std::string& subject, int serial) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <c" +
         std::to_string(serial) + "@example.net>\r\n\r\nSome words " + std::to_string(serial) + ".\r\n";
}

class CheckCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips when DovecotServer gives a reason it cannot run; otherwise a server that fails to
    // start fails the test.
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server.Start()) << server.error();
  }

  test::ProgramOutput Cli(const std::vector<std::string>& args, const std::string& input = "") {
    // Runs the built CLI with --data-dir set to the scratch data folder, ahead of the given
    // arguments. Input goes to its standard input, which is how the password is given.
    std::vector<std::string> command = {SORVANE_CLI, "--data-dir", data.string()};
    command.insert(command.end(), args.begin(), args.end());
    return test::RunCommand(command, input);
  }

  DovecotServer server;
  test::ScratchFolder scratch;
  // Relies on scratch being declared first, because members are initialised in declaration order.
  fs::path data = scratch / "data";
};

// With --delete the table lists every message the check saw, the deleted
// ones marked; what the run writes (quarantine copies and their index
// included) is private whatever the user's umask; a hostile subject and
// sender name stay one escaped line.
TEST_F(CheckCommandTest, DeleteListsEveryMessageSeenAndKeepsItsFilesPrivate) {
  // A permissive umask for the run, so any private modes checked below come from the program
  // itself.
  test::ScopedUmask usualUmask(022);
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", 1));
  // Escape, tab and bell bytes in the sender name and the subject. The table must show them
  // escaped, a tab as \x09, and the sender column keeps only the address.
  server.AddMessage(Mail("Deals\x1b[2J\t\x07 <bcdfgh@spam.example>", "Great\x1b]0;owned\x07\toffer", 2));
  server.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", 3));
  const test::ProgramOutput added =
      Cli({"account", "add", "--name", "Home", "--server", "127.0.0.1:" + std::to_string(server.plainPort()), "--user",
           DovecotServer::kUser, "--address", "me@example.org"},
          std::string(DovecotServer::kPassword) + "\n");
  ASSERT_EQ(added.code, 0) << added.err;

  const test::ProgramOutput run = Cli({"check", "--delete"});
  EXPECT_EQ(run.code, 0) << run.err << server.Diagnostics();
  EXPECT_EQ(test::RawControls(run.out), std::vector<std::string>{}) << run.out;
  EXPECT_EQ(test::RawControls(run.err), std::vector<std::string>{}) << run.err;
  const auto rows = test::TabRows(run.out);
  // One row per message the check saw, deleted ones included.
  ASSERT_EQ(rows.size(), 3u) << run.out;
  struct Expected {
    const char* subject;
    const char* from;
    const char* category;
    const char* fate;
  } expected[] = {
      {"Lunch on Friday", "ann.lee@example.com", "", "kept"},
      {"Great\\x1b]0;owned\\x07\\x09offer", "bcdfgh@spam.example", "Spam", "deleted"},
      {"Cheap V1agra here", "pills@pharma.example", "Spam", "deleted"},
  };
  for (const Expected& e : expected) {
    // Rows are matched by the subject in column 3, so their order does not matter. Column 0 is the
    // account, 2 the address, 4 the category, 6 flags with D when deleted, and 7 the fate.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.size() > 3 && r[3] == e.subject; });
    ASSERT_NE(row, rows.end()) << e.subject << "\n" << run.out;
    ASSERT_EQ(row->size(), 8u) << run.out;
    EXPECT_EQ((*row)[0], "Home");
    EXPECT_EQ((*row)[2], e.from);
    EXPECT_EQ((*row)[4], e.category) << e.subject;
    EXPECT_EQ((*row)[6].find('D') != std::string::npos, std::string(e.fate) == "deleted") << (*row)[6];
    EXPECT_EQ((*row)[7], e.fate) << e.subject;
  }

  // The server holds what the table calls kept.
  ASSERT_TRUE(WaitUntil([&] { return server.LoggedOutSessions() == 2; }, 10s)) << server.Diagnostics();
  const std::vector<std::string> remaining = server.MessageTexts();
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_NE(remaining[0].find("Lunch on Friday"), std::string::npos);

  // The data folder is 0700 despite umask 022, and NotPrivate finds nothing under it that others
  // can reach.
  EXPECT_EQ(test::ModeOf(data), 0700u);
  ASSERT_TRUE(test::Exists(data / "Quarantine/Quarantine.lst"));
  ASSERT_TRUE(test::Exists(data / "attach"));
  ASSERT_TRUE(test::Exists(data / "message.html"));
  EXPECT_EQ(test::NotPrivate(data), std::vector<std::string>{});
}

}  // namespace
}  // namespace sorvane::integration
