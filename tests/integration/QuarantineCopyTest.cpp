// Quarantine copies against a real Dovecot: a message is deleted only after
// its copy on disk holds all of it, whether the check's TOP brought the whole
// message or the copy needs a RETR of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "app/SessionRunner.h"
#include "integration/TestMail.h"
#include "mail/Pop3Session.h"
#include "mail/QuarantineStore.h"
#include "mail/QuarantineWriter.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {
namespace {

using app::RunSession;
using app::SessionOutcome;

using namespace std::chrono_literals;
namespace pop3_command = mail::pop3_command;

constexpr auto kSessionDeadline = 60s;
constexpr auto kServerSettle = 10s;

// An HTML newsletter of about 120 KB in a few long lines, with lines that
// start with "." (the server stuffs them, the copy must not keep that).
std::string LongHtmlMessage() {
  std::string text =
      "From: News <news@example.org>\r\nTo: user@example.net\r\nSubject: Newsletter in long lines\r\n"
      "Message-ID: <long-html@example.org>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
  for (int line = 0; line < 5; ++line) {
    text += line == 2 ? ".<table>" : "<table>";
    for (int cell = 0; cell < 700; ++cell) text += "<tr><td class=\"c" + std::to_string(cell) + "\">offer</td></tr>";
    text += "</table>\r\n";
  }
  text += ".\r\n..\r\n</html>\r\n";
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuarantineCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(dovecot_.Start()) << dovecot_.error();
    account_ = DovecotServer::Account("Loopback", "127.0.0.1:" + std::to_string(dovecot_.plainPort()));
    store_.accounts.push_back(account_);
    settings_.enabled = true;
    settings_.path = (std::filesystem::path(dovecot_.dir()) / "quarantine").string();
    std::filesystem::create_directory(settings_.path);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    std::cout << "--- status ---\n" << status_.Transcript() << "--- errors ---\n" << errors_.Transcript()
              << dovecot_.Diagnostics() << std::flush;
  }

  void Run(const std::string& command, mail::QuarantineStep* step = nullptr) {
    const int before = dovecot_.LoggedOutSessions();
    SessionOutcome outcome =
        RunSession(store_, account_, command, status_, errors_, {}, kSessionDeadline, step);
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error) << errors_.Transcript();
    EXPECT_TRUE(WaitUntil([&] { return dovecot_.LoggedOutSessions() > before; }, kServerSettle));
  }

  DovecotServer dovecot_;
  model::MailAccount account_;
  model::ListStore store_;
  mail::QuarantineSettings settings_;
  test::RecordingStatus status_;
  test::RecordingErrors errors_;
};

TEST_F(QuarantineCopyTest, CopiesHoldTheWholeMessageBeforeItIsDeleted) {
  const std::string html = LongHtmlMessage();
  ASSERT_GT(html.size(), 120000u);
  ASSERT_GT(html.size(), static_cast<size_t>(mail::Pop3Session::kRawTextCap));
  const std::string small = MakeTestMessage(1, 20, true).text;  // TOP brings all of it
  dovecot_.AddMessage(html);
  dovecot_.AddMessage(small);

  Run(pop3_command::kCheckMail);
  std::vector<std::string> expected;
  {
    auto lock = store_.Lock();
    ASSERT_EQ(store_.messages().size(), 2u);
    for (model::MailMessage& record : store_.messages()) {
      const bool isHtml = record.headerText.find("Newsletter in long lines") != std::string::npos;
      // Only the small one came whole with TOP: the HTML outgrew rawText.
      EXPECT_EQ(record.textComplete, isHtml ? 0 : 1) << record.uid;
      record.deleteTag = 1;
    }
  }

  mail::QuarantineWriter writer(store_, settings_, errors_);
  Run(pop3_command::kDeleteMail, &writer);
  EXPECT_TRUE(dovecot_.MessageFiles().empty());

  // Each copy is the message byte for byte (Dovecot serves CR LF).
  std::vector<mail::QuarantineEntry> entries = mail::QuarantineStore(settings_.path).ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> copies;
  for (const mail::QuarantineEntry& entry : entries) copies.push_back(ReadFile(entry.path));
  std::sort(copies.begin(), copies.end());
  std::vector<std::string> originals = {html, small};
  std::sort(originals.begin(), originals.end());
  ASSERT_EQ(copies.size(), originals.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].size(), originals[i].size());
    EXPECT_TRUE(copies[i] == originals[i]) << "copy " << i << " differs from its message";
  }

  // The HTML was read whole with RETR before its DELE; the small one needed no RETR.
  const std::vector<std::string> commands = dovecot_.SessionCommands().back();
  auto position = [&](const std::string& prefix) {
    return std::find_if(commands.begin(), commands.end(),
                        [&](const std::string& line) { return common::StartsWithNoCase(line, prefix); }) -
           commands.begin();
  };
  const auto retr = position("RETR ");
  ASSERT_LT(retr, static_cast<long>(commands.size())) << "no RETR";
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& line) { return common::StartsWithNoCase(line, "RETR "); }),
            1);
  const std::string number = commands[retr].substr(5);
  EXPECT_LT(retr, position("DELE " + number)) << "DELE " << number << " came before its copy";
}

}  // namespace
}  // namespace sorvane::integration
