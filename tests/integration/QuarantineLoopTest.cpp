// The whole road of a junk message against real servers: a check on Dovecot,
// the junk tagged by the classifier, the deletion with quarantine copies,
// the restore through a real SMTP server that delivers into Dovecot's
// Maildir, and a second check that sees the restored message.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/QuarantineCommands.h"
#include "filter/Classifier.h"
#include "filter/Lists.h"
#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "app/SessionRunner.h"
#include "integration/SmtpTestServer.h"
#include "mail/Pop3Session.h"
#include "mail/QuarantineStore.h"
#include "mail/QuarantineWriter.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {
namespace {

using app::RunSession;
using app::SessionOutcome;

using namespace std::chrono_literals;
using Mode = SmtpTestServer::Mode;
namespace pop3_command = mail::pop3_command;

// RunSession gets kSessionDeadline as its time limit. Run then waits up to kServerSettle for
// Dovecot to log the session out.
constexpr auto kSessionDeadline = 60s;
constexpr auto kServerSettle = 10s;
// Both junk messages come from this address, it is the address put on the reject list, and each
// quarantine entry must carry it.
constexpr const char* kJunkSender = "junk@spam.example";

std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\r\nTo: user@example.net\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
         "@example.net>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n" + body;
}

// Drops each CR that is directly followed by LF and keeps any lone CR, so "a\r\nb\r" becomes
// "a\nb\r". The test compares the Maildir copies against originals converted this way.
std::string Lf(const std::string& crlf) {
  std::string out;
  for (size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) out += crlf[i];
  return out;
}

struct LoopCase {
  const char* name;
  Mode mode;
  const char* scheme;  // prefix of the server setting
};

class QuarantineLoopTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  // Dovecot must start first, because the SMTP server is given the user's Maildir under Dovecot's
  // folder and Dovecot's certificate and key. A skip reason from either server skips the test, and
  // a failed ASSERT here keeps the test body from running.
  void SetUp() override {
    for (const std::string& reason : {DovecotServer::SkipReason(), SmtpTestServer::SkipReason()})
      if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(dovecot_.Start()) << dovecot_.error();
    ASSERT_TRUE(smtp_.Start(GetParam().mode, dovecot_.dir() + "/mail/" + DovecotServer::kUser, dovecot_.certFile(),
                            dovecot_.keyFile()))
        << smtp_.error();
    account_ = DovecotServer::Account("Loopback", "127.0.0.1:" + std::to_string(dovecot_.plainPort()));
    store_.accounts.push_back(account_);
    quarantine_.enabled = true;
    quarantine_.path = (std::filesystem::path(dovecot_.dir()) / "quarantine").string();
    std::filesystem::create_directory(quarantine_.path);
    smtpSettings_.server = std::string(GetParam().scheme) + "127.0.0.1:" + std::to_string(smtp_.port());
    // Every case instantiated here uses a mode other than Plain, so every restore logs in with
    // kUser and kPassword.
    smtpSettings_.authenticate = GetParam().mode != Mode::Plain;
    smtpSettings_.user = SmtpTestServer::kUser;
    smtpSettings_.password = SmtpTestServer::kPassword;
    // The SMTP server serves Dovecot's certificate, so this one CA file covers the TLS of both
    // servers.
    options_.extraCaFile = dovecot_.caFile();
  }

  // The transcripts and server logs are printed only for a failed test.
  void TearDown() override {
    if (!HasFailure()) return;
    std::cout << "--- status ---\n" << status_.Transcript() << "--- errors ---\n" << errors_.Transcript()
              << "--- smtp server ---\n" << smtp_.LogText() << dovecot_.Diagnostics() << std::flush;
  }

  // The Dovecot logout count taken before the session must rise before Run returns. That way the
  // next step sees the mailbox as this session left it. step is null for checks and is the
  // quarantine writer for deletions.
  void Run(const std::string& command, mail::QuarantineStep* step = nullptr) {
    const int before = dovecot_.LoggedOutSessions();
    SessionOutcome outcome =
        RunSession(store_, account_, command, status_, errors_, options_, kSessionDeadline, step);
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error) << errors_.Transcript();
    EXPECT_TRUE(WaitUntil([&] { return dovecot_.LoggedOutSessions() > before; }, kServerSettle));
  }

  // The store lock is held over the whole loop. ClassifyStep is called on each message until it
  // returns 0.
  void ClassifyAll() {
    filter::Classifier classifier(store_, {});
    auto lock = store_.Lock();
    for (model::MailMessage& message : store_.messages())
      while (classifier.ClassifyStep(&message, lock) != 0) {
      }
  }

  // The live records by subject.
  std::vector<const model::MailMessage*> Live(const std::string& subject) {
    // Withdrawn records are skipped. Callers hold the store lock, because this reads
    // store_.messages().
    std::vector<const model::MailMessage*> found;
    for (const model::MailMessage& message : store_.messages())
      if (!message.withdrawn && message.subject == subject) found.push_back(&message);
    return found;
  }

  DovecotServer dovecot_;
  SmtpTestServer smtp_;
  model::MailAccount account_;
  model::ListStore store_;
  mail::QuarantineSettings quarantine_;
  mail::SmtpSettings smtpSettings_;
  platform::TransportOptions options_;
  test::RecordingStatus status_;
  test::RecordingErrors errors_;
};

TEST_P(QuarantineLoopTest, JunkIsQuarantinedDeletedRestoredAndNeverTaggedAgain) {
  // Long enough to need RETR for the copy; dot lines must survive both ways.
  std::string junkBody;
  for (int i = 0; i < 600; ++i) junkBody += i % 100 == 0 ? ".dot line " + std::to_string(i) + "\r\n" : "junk\r\n";
  const std::string junk = Message(kJunkSender, "Junk-one", junkBody);
  // The lone "." line would end the data on both protocols unless it is stuffed on the way out and
  // unstuffed on the way in.
  const std::string small = Message(kJunkSender, "Junk-two", "buy\r\n.\r\nnow\r\n");
  dovecot_.AddMessage(junk);
  dovecot_.AddMessage(small);
  dovecot_.AddMessage(Message("friend@example.org", "Hello", "hi\r\n"));
  {
    auto lock = store_.Lock();
    // The sender goes on the reject list, which makes both junk messages "Blacklisted" on the
    // first classification.
    filter::AddToReject(store_, kJunkSender);
  }

  // Check and classify: the junk is tagged for deletion.
  Run(pop3_command::kCheckMail);
  ClassifyAll();
  {
    auto lock = store_.Lock();
    for (const char* subject : {"Junk-one", "Junk-two"}) {
      ASSERT_EQ(Live(subject).size(), 1u) << subject;
      EXPECT_EQ(Live(subject)[0]->category, "Blacklisted");
      EXPECT_EQ(Live(subject)[0]->deleteTag, 1);
    }
    EXPECT_EQ(Live("Hello")[0]->deleteTag, 0);
  }

  // Delete with quarantine on: two copies, two index lines, one message left.
  mail::QuarantineWriter writer(store_, quarantine_, errors_);
  // The writer copies each tagged message into the quarantine folder before it is deleted, which
  // leaves only "Hello" on the server.
  Run(pop3_command::kDeleteMail, &writer);
  EXPECT_EQ(dovecot_.MessageFiles().size(), 1u);
  mail::QuarantineStore index(quarantine_.path);
  std::vector<mail::QuarantineEntry> entries = index.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> paths;
  for (const mail::QuarantineEntry& entry : entries) {
    EXPECT_EQ(entry.category, "Blacklisted");
    EXPECT_EQ(entry.account, "user@example.net");
    EXPECT_EQ(entry.address, kJunkSender);
    EXPECT_TRUE(std::filesystem::exists(entry.path)) << entry.path;
    paths.push_back(entry.path);
  }

  // Restore both through the real SMTP server into the Maildir.
  std::ostringstream out;
  // The paths are restored in index order, so the expected output lists them in the same order,
  // each followed by a tab and "restored".
  const int exit =
      cli::RestoreFiles(paths, quarantine_, smtpSettings_, {account_.address}, status_, errors_, out, options_);
  EXPECT_EQ(exit, 0) << out.str() << errors_.Transcript();
  EXPECT_EQ(out.str(), paths[0] + "\trestored\n" + paths[1] + "\trestored\n");
  // A successful restore rewrites each index entry's category to "Restored".
  for (const mail::QuarantineEntry& entry : index.ReadEntries()) EXPECT_EQ(entry.category, "Restored");
  // Both deliveries must go from and to the account address.
  EXPECT_EQ(smtp_.Deliveries(), std::vector<std::string>(2, "MAIL <user@example.net> RCPT <user@example.net>"));
  ASSERT_EQ(dovecot_.MessageFiles().size(), 3u);
  int restored = 0;
  for (const std::string& text : dovecot_.MessageTexts()) {
    // rfind with position 0 is a prefix test. "Hello" has no restore marker and is skipped.
    if (text.rfind("Restored: by Sorvane\n", 0) != 0) continue;
    ++restored;
    // Once the marker line is cut off, the rest must equal one of the originals with LF line ends.
    // This shows that SMTP dot-stuffing was undone.
    const std::string original = text.substr(std::string("Restored: by Sorvane\n").size());
    EXPECT_TRUE(original == Lf(junk) || original == Lf(small)) << "the restored text differs:\n" << original;
  }
  EXPECT_EQ(restored, 2);

  // Check again: the restored messages are "Restored" and stay untagged,
  // though their sender is still rejected.
  Run(pop3_command::kCheckMail);
  ClassifyAll();
  auto lock = store_.Lock();
  for (const char* subject : {"Junk-one", "Junk-two"}) {
    ASSERT_EQ(Live(subject).size(), 1u) << subject;
    EXPECT_EQ(Live(subject)[0]->category, "Restored");
    EXPECT_EQ(Live(subject)[0]->deleteTag, 0);
  }
}

// Each case runs the whole loop once. The name lambda turns LoopCase::name into the test-name
// suffix.
INSTANTIATE_TEST_SUITE_P(Servers, QuarantineLoopTest,
                         ::testing::Values(LoopCase{"AuthLogin", Mode::AuthLogin, ""},
                                           LoopCase{"StartTls", Mode::StartTlsAuth, "smtp+starttls://"},
                                           LoopCase{"ImplicitTls", Mode::ImplicitTls, "smtps://"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reuses the fixture's servers and settings.
class SmtpRefusalTest : public QuarantineLoopTest {};

TEST_P(SmtpRefusalTest, AWrongPasswordRestoresNothing) {
  // Writes a quarantine copy and its index line directly, so no POP3 session is needed.
  const std::string path = quarantine_.path + "/copy";
  std::ofstream(path, std::ios::binary) << Message(kJunkSender, "Kept", "text\r\n");
  mail::QuarantineStore index(quarantine_.path);
  ASSERT_TRUE(index.AppendLine("01/01/24 \"" + path + "\" Spam d Acct:user@example.net From:f Subject:Kept\r\n"));
  smtpSettings_.password = "wrong";
  std::ostringstream out;
  EXPECT_EQ(
      cli::RestoreFiles({path}, quarantine_, smtpSettings_, {account_.address}, status_, errors_, out, options_), 1);
  EXPECT_EQ(out.str(), path + "\tfailed\n");
  ASSERT_EQ(errors_.errors().size(), 1u);
  // The server's 535 reply must reach the single recorded error. The index keeps "Spam" and
  // nothing is delivered.
  EXPECT_EQ(errors_.errors()[0].rfind("SMTP Authentication Error:535", 0), 0u) << errors_.errors()[0];
  EXPECT_EQ(index.ReadEntries().at(0).category, "Spam");
  EXPECT_TRUE(smtp_.Deliveries().empty());
  errors_.Clear();
}

// Only the STARTTLS setup is exercised for the refused login.
INSTANTIATE_TEST_SUITE_P(Servers, SmtpRefusalTest,
                         ::testing::Values(LoopCase{"StartTls", Mode::StartTlsAuth, "smtp+starttls://"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::integration
