// The POP3 session against a real Dovecot on loopback: checking, checking
// again, messages gone from the server, deleting tagged mail, and the same
// over implicit TLS and STLS.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "integration/DovecotServer.h"
#include "integration/EventLoop.h"
#include "integration/ScriptedServer.h"
#include "app/SessionRunner.h"
#include "integration/TestMail.h"
#include "mail/Pop3Session.h"
#include "support/RecordingSinks.h"

namespace sorvane::integration {
namespace {

using app::RunSession;
using app::SessionOutcome;

using test::RecordingErrors;
using test::RecordingStatus;

using namespace std::chrono_literals;
using mail::Pop3Session;
namespace pop3_command = mail::pop3_command;

// Deadline handed to RunSession for each whole session; kServerSettle is how long Run then waits
// for Dovecot's log to show the session logged in and out.
constexpr auto kSessionDeadline = 60s;
constexpr auto kServerSettle = 10s;
// Name given to the test account; ExpectCompleted checks that the last status row carries it.
constexpr const char* kAccountName = "Loopback";

// Where two texts first differ, for a readable failure instead of two dumps.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  // Walks the common prefix, so at ends at the first differing byte or at the end of the shorter
  // text; a text that is a prefix of the other is reported as differing at that end.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Only when both texts ran out at the same byte are they the same.
  if (at == actual.size() && at == expected.size()) return "equal";
  // Backs up to the start of the expected line holding the difference; e.g. actual "ab\ncX" and
  // expected "ab\ncY" stop at 4, the newline is found at 2, so both excerpts start at 3 as "cX"
  // and "cY".
  size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  // lineStart never passes at, which lies within both texts, so both substr calls stay in range;
  // each excerpt is cut to 60 bytes.
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(actual.size()) + " (expected " +
         std::to_string(expected.size()) + "): got \"" + actual.substr(lineStart, 60) + "\", expected \"" +
         expected.substr(lineStart, 60) + "\"";
}

// Turns each CRLF pair into LF by dropping a '\r' only when '\n' follows; a lone '\r' is kept.
// This is the form the Maildir texts are compared in.
std::string LfText(const std::string& crlf) {
  std::string out;
  for (size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    out += crlf[i];
  }
  return out;
}

// Counts lines that are the word alone or the word followed by a space, ignoring case, so "top 3
// 500" counts as TOP but a longer word starting with TOP does not.
int CountCommand(const std::vector<std::string>& lines, const std::string& word) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return common::StartsWithNoCase(line, word + " ") || common::EqualsNoCase(line, word);
  }));
}

// Each test gets a Dovecot holding kMessageCount generated messages, an empty store and fresh
// recorders; Run drives one session through RunSession and waits for Dovecot to settle.
class DovecotPop3Test : public ::testing::Test {
 protected:
  static constexpr int kMessageCount = 30;

  void SetUp() override {
    // Without a usable Dovecot the whole test is skipped rather than failed.
    if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server_.Start()) << server_.error();
    // Short messages, one of exactly 500 body lines, one of 501 and longer
    // ones; every fifth (from the second on) has body lines that start with
    // "." and one that is only ".".
    for (int index = 1; index <= kMessageCount; ++index) {
      // Index 6 gets exactly 500 body lines and 12 gets 501, which sit at the TOP limit and one
      // past it; 18, 24 and 30 get 618, 624 and 630; the rest get 3 to 9, e.g. index 4 gets 3 + 4
      // = 7.
      int lines = index == 6 ? 500 : index == 12 ? 501 : index % 6 == 0 ? 600 + index : 3 + index % 7;
      // Indexes 2, 7, 12, 17, 22 and 27 get the dot-led lines.
      messages_.push_back(MakeTestMessage(index, lines, index % 5 == 2));
      server_.AddMessage(messages_.back().text);
    }
    // Every message must have landed as its own Maildir file before any test runs.
    ASSERT_EQ(server_.MessageFiles().size(), static_cast<size_t>(kMessageCount)) << server_.error();
  }

  void TearDown() override {
    // Transcripts are printed only when the test failed, to keep passing runs quiet.
    if (!HasFailure()) return;
    std::cout << "--- account status rows ---\n" << status_.Transcript() << "--- reported errors ---\n"
              << errors_.Transcript() << server_.Diagnostics() << std::flush;
  }

  std::string PlainServer() const { return "127.0.0.1:" + std::to_string(server_.plainPort()); }

  // Runs one session with fresh recorders. When it should log in, waits until
  // Dovecot has logged the session out, so its raw log and Maildir are final.
  SessionOutcome Run(const std::string& serverText, const std::string& command,
                          platform::TransportOptions options = {}, bool expectLogin = true) {
    // Cleared so that last() and the error list reflect only this session.
    status_.Clear();
    errors_.Clear();
    const model::MailAccount account = DovecotServer::Account(kAccountName, serverText);
    // Counted before the session so the wait below can tell a new login from earlier ones.
    const int loginsBefore = Logins();
    SessionOutcome outcome =
        RunSession(store_, account, command, status_, errors_, options, kSessionDeadline);
    if (expectLogin) {
      // Settled once a new Login line exists and the logged-out sessions have caught up with all
      // logins; sessions expected to fail before login pass expectLogin false and skip this wait.
      EXPECT_TRUE(WaitUntil(
          [&] { return Logins() > loginsBefore && server_.LoggedOutSessions() >= Logins(); }, kServerSettle))
          << "Dovecot did not log the session in and out";
    }
    return outcome;
  }

  // The Login lines of Dovecot's log.
  std::vector<std::string> LoginLines() const {
    std::vector<std::string> lines;
    const std::string log = server_.LogText();
    // Each match is cut at its line end; without a trailing newline find gives npos and substr
    // keeps the rest of the log. The next search starts one byte further on.
    for (size_t at = log.find("Login: user=<"); at != std::string::npos; at = log.find("Login: user=<", at + 1)) {
      lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    return lines;
  }
  // Rereads and rescans Dovecot's whole log on every call.
  int Logins() const { return static_cast<int>(LoginLines().size()); }

  void ExpectCompleted(int messages) {
    // Checks only the last status row, the one that reports how the session ended, and that no
    // error was reported at all.
    RecordingStatus::Entry last = status_.last();
    EXPECT_EQ(last.account, kAccountName);
    EXPECT_EQ(last.text, "Completed (" + std::to_string(messages) + " Msg)");
    EXPECT_EQ(last.state, model::AccountState::Completed);
    EXPECT_TRUE(errors_.errors().empty()) << errors_.Transcript();
  }

  // The record of a generated message, found by its Subject line. The store
  // lock must be held.
  model::MailMessage* RecordOf(const TestMessage& message) {
    // The CRLF after the subject keeps a subject from matching a longer one that starts with it.
    // Returns null when no record matches; a second match is reported as a failure and the later
    // record is returned.
    model::MailMessage* found = nullptr;
    for (model::MailMessage& record : store_.messages()) {
      if (record.headerText.find(message.subject + "\r\n") == std::string::npos) continue;
      EXPECT_EQ(found, nullptr) << "two records for " << message.subject;
      found = &record;
    }
    return found;
  }

  std::vector<std::string> LastSessionCommands() const {
    auto sessions = server_.SessionCommands();
    // Commands of the most recent session Dovecot recorded, or none if it recorded none.
    return sessions.empty() ? std::vector<std::string>{} : sessions.back();
  }

  DovecotServer server_;
  std::vector<TestMessage> messages_;
  model::ListStore store_;
  RecordingStatus status_;
  RecordingErrors errors_;
};

TEST_F(DovecotPop3Test, CheckFetchesHeadersAndFirst500LinesOfEveryMessage) {
  SessionOutcome outcome = Run(PlainServer(), pop3_command::kCheckMail);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  ExpectCompleted(kMessageCount);

  // The store lock is held while records are read, as RecordOf requires.
  auto lock = store_.Lock();
  EXPECT_EQ(store_.messages().size(), static_cast<size_t>(kMessageCount));
  std::set<std::string> uids;
  for (const TestMessage& message : messages_) {
    SCOPED_TRACE(message.subject);
    const model::MailMessage* record = RecordOf(message);
    ASSERT_NE(record, nullptr);
    uids.insert(record->uid);
    EXPECT_EQ(record->account, kAccountName);
    EXPECT_TRUE(record->hasHeaders);
    EXPECT_TRUE(record->seenOnServer);
    EXPECT_FALSE(record->withdrawn);
    EXPECT_NE(record->headerText.find(message.from + "\r\n"), std::string::npos);

    // What "TOP n 500" brings, without the server's transparency dots.
    const std::string fetched = FirstBodyLines(message.text, Pop3Session::kTopLines);
    // Headers keep the CRLF ending their last line (split + 2); the body starts after the blank
    // line (split + 4).
    const size_t split = fetched.find("\r\n\r\n");
    const std::string headers = fetched.substr(0, split + 2);
    const std::string body = fetched.substr(split + 4);
    // Capped at the TOP limit: message 12 with 501 lines keeps 500 and stays incomplete, while
    // message 6 with exactly 500 is complete.
    const int bodyLines = std::min(message.bodyLines, Pop3Session::kTopLines);
    EXPECT_EQ(CountLines(record->bodyText), bodyLines);
    EXPECT_TRUE(record->bodyText == body) << FirstDifference(record->bodyText, body);
    EXPECT_TRUE(record->headerText == headers) << FirstDifference(record->headerText, headers);
    EXPECT_TRUE(record->rawText == fetched) << FirstDifference(record->rawText, fetched);
    // Dovecot lists the size of the message itself, so a fetch of all of it
    // (dot lines included) matches the listed size exactly.
    EXPECT_EQ(record->textComplete != 0, message.bodyLines <= Pop3Session::kTopLines)
        << "the whole message is " << message.bodyLines << " body lines";
  }
  // A set smaller than the message count means two records shared a unique id.
  EXPECT_EQ(uids.size(), static_cast<size_t>(kMessageCount)) << "unique ids are not distinct";
  // Released before the server's command log is read, which does not need the store.
  lock.unlock();

  // Dovecot announces PIPELINING: one UIDL for the mailbox, a TOP per message.
  const std::vector<std::string> commands = LastSessionCommands();
  EXPECT_EQ(CountCommand(commands, "CAPA"), 1);
  // The exact-match count proves the one UIDL is the bare, whole-mailbox form, not a per-message
  // UIDL n.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "UIDL"), 1);
  EXPECT_EQ(CountCommand(commands, "UIDL"), 1);
  EXPECT_EQ(CountCommand(commands, "TOP"), kMessageCount);
  for (const std::string& line : commands) {
    if (common::StartsWithNoCase(line, "TOP ")) {
      // Every TOP must ask for the 500-line limit.
      EXPECT_TRUE(line.ends_with(" 500")) << line;
    }
  }
  // A check only previews messages; it neither retrieves nor deletes any.
  EXPECT_EQ(CountCommand(commands, "RETR"), 0);
  EXPECT_EQ(CountCommand(commands, "DELE"), 0);
}

TEST_F(DovecotPop3Test, SecondCheckFetchesNothingAgain) {
  ASSERT_FALSE(Run(PlainServer(), pop3_command::kCheckMail).error) << status_.Transcript();
  // What each record looked like after the first check, compared field by field after the second.
  struct Snapshot {
    int number;
    std::string uid;
    std::string rawText;
  };
  std::map<int, Snapshot> before;  // by message index
  int counterBefore = 0;
  {
    auto lock = store_.Lock();
    for (const TestMessage& message : messages_) {
      const model::MailMessage* record = RecordOf(message);
      ASSERT_NE(record, nullptr) << message.subject;
      before[message.index] = {record->number, record->uid, record->rawText};
    }
    // An unchanged record counter after the second check means no record was made, even briefly.
    counterBefore = store_.recordCounter;
  }

  SessionOutcome outcome = Run(PlainServer(), pop3_command::kCheckMail);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  ExpectCompleted(kMessageCount);

  auto lock = store_.Lock();
  EXPECT_EQ(store_.messages().size(), static_cast<size_t>(kMessageCount));
  EXPECT_EQ(store_.recordCounter, counterBefore) << "records were made again";
  for (const TestMessage& message : messages_) {
    SCOPED_TRACE(message.subject);
    const model::MailMessage* record = RecordOf(message);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->number, before[message.index].number);
    EXPECT_EQ(record->uid, before[message.index].uid);
    EXPECT_TRUE(record->rawText == before[message.index].rawText) << "the record's text changed";
    EXPECT_TRUE(record->seenOnServer);
    EXPECT_FALSE(record->withdrawn);
  }
  lock.unlock();

  const std::vector<std::string> commands = LastSessionCommands();
  // Known unique ids mean no message is fetched again; the single UIDL is the whole resync.
  EXPECT_EQ(CountCommand(commands, "TOP"), 0);
  EXPECT_EQ(CountCommand(commands, "RETR"), 0);
  EXPECT_EQ(CountCommand(commands, "UIDL"), 1);
}

TEST_F(DovecotPop3Test, RecordsOfMessagesGoneFromTheServerAreWithdrawn) {
  ASSERT_FALSE(Run(PlainServer(), pop3_command::kCheckMail).error) << status_.Transcript();
  const std::set<int> gone = {4, 12};  // a short one and a long one
  // Maildir files hold LF line ends, hence the "\n" after the subject; each subject must remove
  // exactly one file. Indexes start at 1, the vector at 0.
  for (int index : gone) ASSERT_EQ(server_.RemoveMessagesContaining(messages_[index - 1].subject + "\n"), 1);

  SessionOutcome outcome = Run(PlainServer(), pop3_command::kCheckMail);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  // The completion count covers only the messages still on the server.
  ExpectCompleted(kMessageCount - static_cast<int>(gone.size()));

  auto lock = store_.Lock();
  // Gone messages keep their records; only their withdrawn flag changes.
  EXPECT_EQ(store_.messages().size(), static_cast<size_t>(kMessageCount)) << "no record is made or destroyed";
  for (const TestMessage& message : messages_) {
    SCOPED_TRACE(message.subject);
    const model::MailMessage* record = RecordOf(message);
    ASSERT_NE(record, nullptr);
    // Withdrawn exactly when the message was removed, and never otherwise.
    EXPECT_EQ(record->withdrawn != 0, gone.count(message.index) == 1);
  }
}

TEST_F(DovecotPop3Test, DeleteMailRemovesExactlyTheTaggedMessages) {
  ASSERT_FALSE(Run(PlainServer(), pop3_command::kCheckMail).error) << status_.Transcript();
  const std::set<int> tagged = {3, 12, 25};
  std::set<std::string> expectedDeles;
  {
    auto lock = store_.Lock();
    for (int index : tagged) {
      model::MailMessage* record = RecordOf(messages_[index - 1]);
      ASSERT_NE(record, nullptr);
      // Tagging happens under the store lock, as the session would see it.
      record->deleteTag = 1;
      // The expected DELE names the number the server gave the message in the first session.
      expectedDeles.insert("DELE " + std::to_string(record->serverNumber));
    }
  }

  SessionOutcome outcome = Run(PlainServer(), pop3_command::kDeleteMail);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(status_.last().text.starts_with("Completed (")) << status_.Transcript();
  EXPECT_EQ(status_.last().state, model::AccountState::Completed);
  EXPECT_TRUE(errors_.errors().empty()) << errors_.Transcript();

  std::set<std::string> deles;
  for (const std::string& line : LastSessionCommands()) {
    // Collected as a set, so a repeated DELE for the same number would not show here.
    if (common::StartsWithNoCase(line, "DELE")) deles.insert(line);
  }
  EXPECT_EQ(deles, expectedDeles);
  EXPECT_EQ(CountCommand(LastSessionCommands(), "UIDL"), 1) << "one resync for the whole mailbox";

  // The Maildir holds exactly the untagged messages, unchanged.
  std::multiset<std::string> expectedTexts;
  for (const TestMessage& message : messages_) {
    // Untagged messages in LF form, the form the Maildir holds; a multiset keeps equal texts
    // apart.
    if (tagged.count(message.index) == 0) expectedTexts.insert(LfText(message.text));
  }
  std::vector<std::string> stored = server_.MessageTexts();
  EXPECT_EQ(std::multiset<std::string>(stored.begin(), stored.end()), expectedTexts);

  auto lock = store_.Lock();
  for (const TestMessage& message : messages_) {
    SCOPED_TRACE(message.subject);
    const model::MailMessage* record = RecordOf(message);
    ASSERT_NE(record, nullptr);
    // Only the deleted messages are withdrawn; the others stay as they were.
    EXPECT_EQ(record->withdrawn != 0, tagged.count(message.index) == 1);
  }
}

// ---------------------------------------------------------------------------
// TLS: implicit on the pop3s port, and STLS on the plain port.

struct TlsCase {
  // name becomes the test name suffix, scheme leads the server text, and implicitPort picks the
  // pop3s port over the plain one used for STLS.
  const char* name;
  const char* scheme;
  bool implicitPort;
};

class DovecotTlsTest : public DovecotPop3Test, public ::testing::WithParamInterface<TlsCase> {
 protected:
  // The certificate names 127.0.0.1 as well as localhost. The address keeps
  // the test free of host name lookups, which Qt runs on threads of its own
  // that the thread checker cannot follow.
  std::string TlsServer() const {
    // Implicit TLS goes to the pop3s port; STLS starts plain on the normal port.
    const int port = GetParam().implicitPort ? server_.tlsPort() : server_.plainPort();
    return std::string(GetParam().scheme) + "://127.0.0.1:" + std::to_string(port);
  }
};

TEST_P(DovecotTlsTest, CheckOverTlsFetchesEveryMessage) {
  platform::TransportOptions options;
  // Trusting the server's own CA is what lets the certificate check pass here.
  options.extraCaFile = server_.caFile();
  SessionOutcome outcome = Run(TlsServer(), pop3_command::kCheckMail, options);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  ExpectCompleted(kMessageCount);

  // Dovecot saw the login inside TLS.
  std::vector<std::string> logins = LoginLines();
  ASSERT_EQ(logins.size(), 1u) << server_.LogText();
  // Dovecot marks a login made over TLS with ", TLS" in its Login line.
  EXPECT_NE(logins[0].find(", TLS"), std::string::npos) << logins[0];

  auto lock = store_.Lock();
  EXPECT_EQ(store_.messages().size(), static_cast<size_t>(kMessageCount));
  for (const TestMessage& message : messages_) {
    const model::MailMessage* record = RecordOf(message);
    ASSERT_NE(record, nullptr) << message.subject;
    EXPECT_TRUE(record->hasHeaders) << message.subject;
    EXPECT_EQ(CountLines(record->bodyText), std::min(message.bodyLines, Pop3Session::kTopLines)) << message.subject;
  }
}

TEST_P(DovecotTlsTest, UntrustedCertificateEndsTheSessionBeforeLogin) {
  // No extra CA, so the certificate is untrusted; no login is expected, so Run does not wait for
  // one.
  SessionOutcome outcome = Run(TlsServer(), pop3_command::kCheckMail, {}, false);
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.error);

  RecordingStatus::Entry last = status_.last();
  EXPECT_EQ(last.state, model::AccountState::Failed);
  // The implicit port must fail with exactly "Error Connecting"; for STLS the check accepts any
  // status that begins with "Error".
  if (GetParam().implicitPort) {
    EXPECT_EQ(last.text, "Error Connecting");
  } else {
    EXPECT_TRUE(last.text.starts_with("Error")) << last.text;
  }
  std::vector<std::string> errors = errors_.errors();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& text) {
    return common::ToLower(text).find("certificate") != std::string::npos;
  })) << errors_.Transcript();

  // Dovecot writes its log a moment after the fact: give a stray login time to show.
  EXPECT_FALSE(WaitUntil([&] { return !LoginLines().empty(); }, 200ms))
      << "the password went to an unverified server";
  auto lock = store_.Lock();
  // Nothing was fetched, so no record may exist.
  EXPECT_TRUE(store_.messages().empty());
}

// Runs every TlsCase with each test, naming each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(Modes, DovecotTlsTest,
                         ::testing::Values(TlsCase{"Implicit", "pop3s", true},
                                           TlsCase{"StartTls", "pop3+starttls", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::integration
