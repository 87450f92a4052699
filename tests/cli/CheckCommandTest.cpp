// `sorvane-cli check` as a user runs it: against a real Dovecot mailbox, a
// real SMTP server, and servers that refuse, never answer or stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "integration/ScriptedServer.h"
#include "integration/SmtpTestServer.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/ScratchFolder.h"
#include "support/TextLines.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Mail(const std::string& from, const std::string& subject, int serial) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <c" +
         std::to_string(serial) + "@example.net>\r\n\r\nSome words " + std::to_string(serial) + ".\r\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CheckCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server.Start()) << server.error();
  }

  std::vector<std::string> Command(const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> command = {SORVANE_CLI, "--data-dir", folder.string()};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }
  test::ProgramOutput Cli(const fs::path& folder, const std::vector<std::string>& args,
                          const std::string& input = "") {
    return test::RunCommand(Command(folder, args), input);
  }
  test::ProgramOutput Cli(const std::vector<std::string>& args, const std::string& input = "") {
    return Cli(data, args, input);
  }

  void AddAccount(const fs::path& folder, const std::string& name, const std::string& serverText,
                  const std::string& password = DovecotServer::kPassword) {
    const test::ProgramOutput added = Cli(folder,
                                          {"account", "add", "--name", name, "--server", serverText, "--user",
                                           DovecotServer::kUser, "--address", "me@example.org"},
                                          password + "\n");
    ASSERT_EQ(added.code, 0) << added.err;
  }
  std::string Plain() const { return "127.0.0.1:" + std::to_string(server.plainPort()); }

  DovecotServer server;
  test::ScratchFolder scratch;
  fs::path data = scratch / "data";
};

// Exit 0 only when every enabled account was checked; by default standard
// error holds the errors and one summary line per account, whose state is
// the account's real outcome.
TEST_F(CheckCommandTest, TheExitCodeAndTheSummarySayHowEachAccountEnded) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", 1));
  server.AddMessage(Mail("Bob <bob@example.com>", "Minutes", 2));
  // Greets nobody and answers nothing.
  ScriptedServer silent({}, [](const std::string&) { return ServerActions{}; });
  ASSERT_TRUE(silent.Start());
  // A second check finds nothing new; --verbose shows the trail.
  AddAccount(data, "Home", Plain());
  ASSERT_EQ(Cli({"check"}).code, 0);
  const test::ProgramOutput again = Cli({"check", "--verbose"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(Contains(again.err, "Home: Connected\n")) << again.err;
  EXPECT_TRUE(Contains(again.err, "Home: Completed (2 Msg)\n")) << again.err;
  EXPECT_TRUE(Contains(again.err, "Home: checked, 2 messages, 0 new,")) << again.err;

  const std::string refused = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  const std::string mute = "127.0.0.1:" + std::to_string(silent.port());

  struct Account {
    const char* name;
    std::string server;
    std::string password;
  };
  struct Case {
    const char* what;
    std::vector<Account> accounts;
    int code;
    std::vector<std::string> summaries;  // each a line's beginning, in order of the accounts
    std::vector<std::string> errors;     // parts of standard error
    // Dovecot answers a wrong password after two seconds: only the silent
    // server is given up on sooner.
    std::string timeout = "10";
  };
  const std::string good = "checked, 2 messages, 2 new, 0 junk, 0 deleted, 0 quarantined, 0 errors";
  // Dovecot makes logins from an address wait after a failed one: the wrong
  // passwords come last.
  const std::vector<Case> cases = {
      {"a good account", {{"Good", Plain(), DovecotServer::kPassword}}, 0, {"Good: " + good}, {}},
      {"a refused connection",
       {{"Refused", refused, "x"}},
       1,
       {"Refused: not checked (Error Connecting), 0 messages, 0 new, 0 junk, 0 deleted, 0 quarantined, 1 error"},
       {"sorvane-cli: Refused: POP3 connection failed: Connection refused by 127.0.0.1 port "}},
      {"a server that never answers",
       {{"Mute", mute, "x"}},
       1,
       {"Mute: not checked (Error: No reply from the server for 2 seconds)"},
       {"sorvane-cli: Mute: POP3 connection failed: No reply from the server for 2 seconds"},
       "2"},
      {"an unknown host",
       {{"Nowhere", "pop.nowhere.invalid", "x"}},
       1,
       {"Nowhere: not checked (Error Connecting)"},
       {"sorvane-cli: Nowhere: POP3 connection failed: Host pop.nowhere.invalid not found"}},
      {"one good and one bad",
       {{"Good", Plain(), DovecotServer::kPassword}, {"Refused", refused, "x"}},
       1,
       {"Good: " + good, "Refused: not checked (Error Connecting)"},
       {}},
      {"a wrong password",
       {{"Bad", Plain(), "wrong"}},
       1,
       {"Bad: not checked (Error: "},
       {"sorvane-cli: Bad Error: "}},
      {"two bad", {{"Bad", Plain(), "wrong"}, {"Refused", refused, "x"}}, 1, {"Bad: not", "Refused: not"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder folder;
    for (const Account& account : c.accounts) AddAccount(folder.path(), account.name, account.server, account.password);
    const test::ProgramOutput run = Cli(folder.path(), {"check", "--timeout", c.timeout});
    EXPECT_EQ(run.code, c.code) << run.err;
    // Accounts are checked newest first; the summary follows the list.
    std::vector<std::string> summaries;
    for (const std::string& line : Lines(run.err))
      if (line.rfind("sorvane-cli: ", 0) != 0) summaries.push_back(line);
    ASSERT_EQ(summaries.size(), c.summaries.size()) << run.err;
    for (const std::string& expected : c.summaries) {
      EXPECT_TRUE(std::any_of(summaries.begin(), summaries.end(),
                              [&](const std::string& line) { return line.rfind(expected, 0) == 0; }))
          << expected << "\n" << run.err;
    }
    for (const std::string& error : c.errors) EXPECT_TRUE(Contains(run.err, error)) << error << "\n" << run.err;
    // No status trail, and no "Interrupted" for an account that ended in error.
    EXPECT_FALSE(Contains(run.err, "Interrupted")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Retrieving")) << run.err;
    const std::string log = test::ReadFile(folder / "ErrorLog.txt");
    EXPECT_FALSE(Contains(log, "Error: Error:")) << log;
    EXPECT_FALSE(Contains(log, "Error 113")) << log;
  }

}

// A file that cannot be saved fails the check, which is otherwise complete.
TEST_F(CheckCommandTest, AFailedSaveFailsTheCheck) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", 1));
  AddAccount(data, "Home", Plain());
  fs::remove(data / "URL.dat");
  fs::create_directory(data / "URL.dat");
  const test::ProgramOutput run = Cli({"check"});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "sorvane-cli: Could not save URL List")) << run.err;
  EXPECT_TRUE(Contains(run.err, "Home: checked, 1 message,")) << run.err;
}

// With --delete the table lists every message the check saw, the deleted
// ones marked; what the run writes (quarantine copies and their index
// included) is private whatever the user's umask; a hostile subject and
// sender name stay one escaped line. A copy restored once is sent again only
// when asked to; the SMTP server's private certificate authority is trusted
// through TrustedCertificates, as the POP3 server's is.
TEST_F(CheckCommandTest, DeleteListsEveryMessageSeenAndKeepsItsFilesPrivate) {
  test::ScopedUmask usualUmask(022);
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", 1));
  server.AddMessage(Mail("Deals\x1b[2J\t\x07 <bcdfgh@spam.example>", "Great\x1b]0;owned\x07\toffer", 2));
  server.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", 3));
  AddAccount(data, "Home", Plain());

  const test::ProgramOutput run = Cli({"check", "--delete", "--header"});
  EXPECT_EQ(run.code, 0) << run.err << server.Diagnostics();
  EXPECT_EQ(test::RawControls(run.out), std::vector<std::string>{}) << run.out;
  EXPECT_EQ(test::RawControls(run.err), std::vector<std::string>{}) << run.err;
  EXPECT_EQ(run.err, "Home: checked, 3 messages, 3 new, 2 junk, 2 deleted, 2 quarantined, 0 errors\n");
  const auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 4u) << run.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"account", "uid", "from", "subject", "category", "reason", "status",
                                               "fate"}));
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

  EXPECT_EQ(test::ModeOf(data), 0700u);
  ASSERT_TRUE(test::Exists(data / "Quarantine/Quarantine.lst"));
  ASSERT_TRUE(test::Exists(data / "attach"));
  ASSERT_TRUE(test::Exists(data / "message.html"));
  EXPECT_EQ(test::NotPrivate(data), std::vector<std::string>{});

  // Restored through a real SMTP server over TLS into the mailbox, once the
  // server's authority is trusted; the second time only with --again.
  if (std::string reason = SmtpTestServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
  SmtpTestServer smtp;
  ASSERT_TRUE(smtp.Start(SmtpTestServer::Mode::ImplicitTls, server.dir() + "/mail/" + DovecotServer::kUser,
                         server.certFile(), server.keyFile()))
      << smtp.error();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "SMTPServer", "smtps://localhost:" + std::to_string(smtp.port())},
        {"set", "Authenticate", "1"},
        {"set", "AuthLogin", SmtpTestServer::kUser}}) {
    ASSERT_EQ(Cli(args).code, 0) << args[1];
  }
  ASSERT_EQ(Cli({"set", "AuthPasswd"}, std::string(SmtpTestServer::kPassword) + "\n").code, 0);
  const auto listed = test::TabRows(Cli({"quarantine"}).out);
  ASSERT_EQ(listed.size(), 2u);
  const std::string path = listed[0][1];
  const test::ProgramOutput untrusted = Cli({"restore", path});
  EXPECT_EQ(untrusted.code, 1);
  EXPECT_EQ(untrusted.out, path + "\tfailed\n");
  EXPECT_TRUE(Contains(untrusted.err, "The certificate of localhost is not trusted (")) << untrusted.err;

  ASSERT_EQ(Cli({"set", "TrustedCertificates", server.caFile()}).code, 0);
  const test::ProgramOutput restored = Cli({"restore", path});
  EXPECT_EQ(restored.code, 0) << restored.err;
  EXPECT_EQ(restored.out, path + "\trestored\n");
  const test::ProgramOutput twice = Cli({"restore", path});
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.out, path + "\trestored already\n");
  EXPECT_EQ(smtp.Deliveries().size(), 1u);
  const test::ProgramOutput again = Cli({"restore", "--again", path});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(smtp.Deliveries().size(), 2u);
}

// A self-hosted server with a certificate authority of its own: refused,
// with a message that says how to trust it, until TrustedCertificates names
// the authority; then checked over TLS, from the first byte and by STLS.
TEST_F(CheckCommandTest, APrivateCertificateAuthorityIsTrustedThroughTrustedCertificates) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", 1));
  AddAccount(data, "Tls", "pop3s://localhost:" + std::to_string(server.tlsPort()));
  AddAccount(data, "StartTls", "pop3+starttls://127.0.0.1:" + std::to_string(server.plainPort()));

  const test::ProgramOutput untrusted = Cli({"check"});
  EXPECT_EQ(untrusted.code, 1);
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    EXPECT_TRUE(Contains(untrusted.err, "The certificate of " + host + " is not trusted (")) << untrusted.err;
  }
  EXPECT_TRUE(Contains(untrusted.err, "); add its CA with 'sorvane-cli set TrustedCertificates FILE'"))
      << untrusted.err;
  EXPECT_TRUE(Contains(untrusted.err, "Tls: not checked")) << untrusted.err;

  ASSERT_EQ(Cli({"set", "TrustedCertificates", server.caFile()}).code, 0);
  const test::ProgramOutput trusted = Cli({"check"});
  EXPECT_EQ(trusted.code, 0) << trusted.err;
  EXPECT_TRUE(Contains(trusted.err, "Tls: checked, 1 message,")) << trusted.err;
  EXPECT_TRUE(Contains(trusted.err, "StartTls: checked, 1 message,")) << trusted.err;
}

// A mailbox that stalls where the test wants: a scripted server that serves
// `messages` and never answers the command `stallAt` beyond `partial`.
class CheckCommandStallTest : public ::testing::Test {
 protected:
  void Serve(std::vector<std::string> messages, const std::string& stallAt, const std::string& partial) {
    mailbox_ = std::make_unique<FakeMailbox>(std::move(messages));
    server_ = std::make_unique<ScriptedServer>(FakeMailbox::Greeting(), [this, stallAt, partial](const std::string& line) {
      if (line.rfind(stallAt, 0) == 0) return ServerActions{ServerAction::Send(partial)};
      return mailbox_->Answer(line);
    });
    ASSERT_TRUE(server_->Start());
    const test::ProgramOutput added =
        test::RunCommand({SORVANE_CLI, "--data-dir", data.string(), "account", "add", "--name", "Home", "--server",
                          "127.0.0.1:" + std::to_string(server_->port()), "--user", "user"},
                         "password\n");
    ASSERT_EQ(added.code, 0) << added.err;
  }

  // Starts the check and waits until the server has been sent `command`.
  std::unique_ptr<test::StartedProgram> CheckUntil(const std::vector<std::string>& options, const std::string& command,
                                                   int times = 1) {
    std::vector<std::string> args = {SORVANE_CLI, "--data-dir", data.string(), "check"};
    args.insert(args.end(), options.begin(), options.end());
    auto program = std::make_unique<test::StartedProgram>(args);
    EXPECT_TRUE(WaitUntil([&] { return server_->CountCommand(command) >= times; }, 20s)) << server_->Transcript();
    return program;
  }

  std::unique_ptr<FakeMailbox> mailbox_;
  std::unique_ptr<ScriptedServer> server_;
  test::ScratchFolder scratch;
  fs::path data = scratch / "data";
};

// Ctrl-C stops the check, saves, and one line says what was and was not saved.
TEST_F(CheckCommandStallTest, CtrlCSavesAndSaysWhatWasSaved) {
  Serve({Mail("Ann <ann@example.com>", "Hello", 1)}, "LIST", "+OK 1 messages\r\n");
  auto program = CheckUntil({}, "LIST");
  program->Signal(SIGINT);
  const test::ProgramOutput run = program->Wait();
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_TRUE(Contains(run.err, "Home: not checked (Interrupted)")) << run.err;
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "sorvane-cli: interrupted: the settings and lists were saved; not finished: the check of Home (what it "
            "had not fetched or deleted is still on the server)");
  EXPECT_TRUE(test::Exists(data / "settings.cfg"));
  EXPECT_TRUE(test::Exists(data / "Status.dat"));
}

// A deletion killed while the quarantine copy is fetched leaves no part of
// the copy and no index line, and the message stays on the server.
TEST_F(CheckCommandStallTest, AKilledDeletionLeavesNoPartialCopy) {
  // Longer than what the check fetches (the header and 500 lines), so the
  // copy is fetched again with RETR, which stalls half-way.
  std::string junk = "From: Spammer <spammer@spam.example>\r\nTo: me@example.org\r\nSubject: Offer\r\n\r\n";
  for (int line = 0; line < 700; ++line) junk += "Buy now, line " + std::to_string(line) + "\r\n";
  Serve({junk}, "RETR", "+OK\r\n" + junk.substr(0, 2000));
  const test::ProgramOutput rejected = test::RunCommand(
      {SORVANE_CLI, "--data-dir", data.string(), "list", "add", "reject", "spammer@spam.example"});
  ASSERT_EQ(rejected.code, 0) << rejected.err;

  auto program = CheckUntil({"--delete"}, "RETR");
  // Let the copy take what came of the message.
  std::this_thread::sleep_for(300ms);
  program->Signal(SIGKILL);
  EXPECT_EQ(program->Wait().signal, SIGKILL);
  EXPECT_EQ(server_->CountCommand("DELE"), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data / "Quarantine")) names.push_back(entry.path().filename());
  EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"Quarantine.lst"}) << names.size();
  EXPECT_EQ(test::ReadFile(data / "Quarantine/Quarantine.lst"), "");
}

}  // namespace
}  // namespace sorvane::integration
