// The POP3 session against servers that misbehave on a real loopback
// connection: nobody listening, a drop in the middle of a message, silence,
// noise between replies and an endless line.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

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
namespace pop3_command = mail::pop3_command;

constexpr auto kSessionDeadline = 30s;
constexpr const char* kAccountName = "Scripted";

// A port on loopback that nobody listens on (it was free a moment ago).
int ClosedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  int port = probe.serverPort();
  probe.close();
  return port;
}

// Starts a new peak for PeakResidentKiB(), so earlier tests do not hide growth.
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Peak resident memory of this process so far, in KiB (0 when unknown).
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class Pop3FaultTest : public ::testing::Test {
 protected:
  Pop3FaultTest() {
    for (int index = 1; index <= 3; ++index) messages_.push_back(MakeTestMessage(index, index == 2 ? 80 : 6, false));
    texts_.reserve(messages_.size());
    for (const TestMessage& message : messages_) texts_.push_back(message.text);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    std::cout << "--- account status rows ---\n" << status_.Transcript() << "--- reported errors ---\n"
              << errors_.Transcript();
    if (server_) std::cout << "--- conversation ---\n" << server_->Transcript();
    std::cout << std::flush;
  }

  // Starts a scripted server whose answers come from `responder`.
  void Serve(ServerActions greeting, ScriptedServer::Responder responder) {
    server_ = std::make_unique<ScriptedServer>(std::move(greeting), std::move(responder));
    ASSERT_TRUE(server_->Start());
  }

  SessionOutcome Run(int port, const std::string& command, int inactivityTimeoutMs = 10000) {
    model::MailAccount account;
    account.address = "user@example.net";
    account.name = kAccountName;
    account.user = "user";
    account.password = "password";
    account.server = "127.0.0.1:" + std::to_string(port);
    platform::TransportOptions options;
    options.inactivityTimeoutMs = inactivityTimeoutMs;
    return RunSession(store_, account, command, status_, errors_, options, kSessionDeadline);
  }

  // What every failed session owes the user: the worker is idle again, the
  // account row says what went wrong in red, an error was reported, and no
  // DELE went out (nothing was tagged).
  void ExpectCleanFailure(const SessionOutcome& outcome, const std::string& statusPrefix) {
    EXPECT_TRUE(outcome.finished) << "the worker did not become idle";
    EXPECT_TRUE(outcome.error);
    RecordingStatus::Entry last = status_.last();
    EXPECT_EQ(last.account, kAccountName);
    EXPECT_TRUE(last.text.starts_with(statusPrefix)) << last.text;
    if (statusPrefix.ends_with(": ")) {
      EXPECT_GT(last.text.size(), statusPrefix.size()) << "the status names no reason";
    }
    EXPECT_EQ(last.state, model::AccountState::Failed);
    std::vector<std::string> errors = errors_.errors();
    ASSERT_FALSE(errors.empty()) << "no error was reported";
    EXPECT_NE(errors.back().find(kAccountName), std::string::npos) << errors.back();
    if (server_) {
      EXPECT_EQ(server_->CountCommand("DELE"), 0);
    }
  }

  std::vector<TestMessage> messages_;
  std::vector<std::string> texts_;
  std::unique_ptr<ScriptedServer> server_;
  model::ListStore store_;
  RecordingStatus status_;
  RecordingErrors errors_;
};

TEST_F(Pop3FaultTest, NobodyListening) {
  const int port = ClosedPort();
  ASSERT_NE(port, 0);
  SessionOutcome outcome = Run(port, pop3_command::kCheckMail);
  ExpectCleanFailure(outcome, "Error Connecting");
  EXPECT_EQ(status_.last().text, "Error Connecting");
  auto lock = store_.Lock();
  EXPECT_TRUE(store_.messages().empty());
  EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(Pop3FaultTest, DropInTheMiddleOfAMessage) {
  FakeMailbox mailbox(texts_);
  Serve(FakeMailbox::Greeting(), [mailbox](const std::string& line) {
    if (line == "TOP 2 500") {
      // Half of the message's lines, then the connection goes.
      std::string data = mailbox.TopData(2, 500);
      size_t half = data.find("\r\n", data.size() / 2) + 2;
      return ServerActions{ServerAction::Send("+OK\r\n" + data.substr(0, half)), ServerAction::Close()};
    }
    return mailbox.Answer(line);
  });

  SessionOutcome outcome = Run(server_->port(), pop3_command::kCheckMail);
  ExpectCleanFailure(outcome, "Error: ");

  auto lock = store_.Lock();
  ASSERT_EQ(store_.messages().size(), 2u) << "message 3 is never reached";
  for (const model::MailMessage& record : store_.messages()) {
    SCOPED_TRACE(record.uid);
    EXPECT_FALSE(record.withdrawn) << "a broken check must not withdraw anything";
    EXPECT_EQ(record.hasHeaders != 0, record.uid == FakeMailbox::Uid(1)) << "only message 1 came whole";
  }
}

// A server that stops answering at some point: the inactivity time-out ends
// the session instead of leaving the account hanging.
struct SilenceCase {
  const char* name;
  const char* silentAfter;  // the client line after which nothing comes; "" for no greeting at all
  bool partialReply;        // the start of a message comes before the silence
};

class Pop3SilenceTest : public Pop3FaultTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Pop3SilenceTest, InactivityTimeOutEndsTheSession) {
  const SilenceCase& silence = GetParam();
  FakeMailbox mailbox(texts_);
  ServerActions greeting = *silence.silentAfter == '\0' ? ServerActions{} : FakeMailbox::Greeting();
  Serve(greeting, [mailbox, silence](const std::string& line) {
    if (line != silence.silentAfter) return mailbox.Answer(line);
    if (!silence.partialReply) return ServerActions{};
    std::string data = mailbox.TopData(2, 500);
    return ServerActions{ServerAction::Send("+OK\r\n" + data.substr(0, data.size() / 3))};
  });

  SessionOutcome outcome = Run(server_->port(), pop3_command::kCheckMail, 500);
  ExpectCleanFailure(outcome, "Error: ");

  auto lock = store_.Lock();
  for (const model::MailMessage& record : store_.messages()) {
    EXPECT_FALSE(record.withdrawn);
    if (record.uid == FakeMailbox::Uid(2)) {
      EXPECT_FALSE(record.hasHeaders);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Points, Pop3SilenceTest,
                         ::testing::Values(SilenceCase{"NoGreeting", "", false},
                                           SilenceCase{"AfterPass", "PASS password", false},
                                           SilenceCase{"InTheMiddleOfTop", "TOP 2 500", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3FaultTest, NoiseBetweenRepliesIsIgnored) {
  FakeMailbox mailbox(texts_);
  // Lines that are neither "+OK" nor "-ERR" ahead of every one-line reply and
  // of the greeting; multi-line replies stay clean (there they would be data).
  const std::string noise = "* NOISE 42 ignore me\r\n\r\nOK-not-quite\r\n";
  ServerActions greeting = {ServerAction::Send(noise)};
  for (const ServerAction& action : FakeMailbox::Greeting()) greeting.push_back(action);
  Serve(greeting, [mailbox, noise](const std::string& line) {
    ServerActions reply = mailbox.Answer(line);
    const bool multiLine = line == "LIST" || line.starts_with("TOP ") || line.starts_with("RETR ");
    if (!multiLine) reply.insert(reply.begin(), ServerAction::Send(noise));
    return reply;
  });

  SessionOutcome outcome = Run(server_->port(), pop3_command::kCheckMail);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(status_.last().text, "Completed (3 Msg)");
  EXPECT_EQ(status_.last().state, model::AccountState::Completed);
  EXPECT_TRUE(errors_.errors().empty()) << errors_.Transcript();
  EXPECT_EQ(server_->CountCommand("DELE"), 0);

  auto lock = store_.Lock();
  ASSERT_EQ(store_.messages().size(), messages_.size());
  for (const TestMessage& message : messages_) {
    auto record = std::find_if(store_.messages().begin(), store_.messages().end(),
                               [&](const model::MailMessage& r) { return r.uid == FakeMailbox::Uid(message.index); });
    ASSERT_NE(record, store_.messages().end()) << message.subject;
    EXPECT_TRUE(record->hasHeaders);
    EXPECT_NE(record->headerText.find(message.subject + "\r\n"), std::string::npos);
    EXPECT_EQ(record->headerText.find("NOISE"), std::string::npos);
    EXPECT_EQ(CountLines(record->bodyText), message.bodyLines);
  }
}

TEST_F(Pop3FaultTest, EndlessLineThenCloseStaysBounded) {
  constexpr size_t kLineBytes = 64u << 20;
  FakeMailbox mailbox(texts_);
  Serve(FakeMailbox::Greeting(), [mailbox](const std::string& line) {
    if (line == "TOP 1 500") return ServerActions{ServerAction::Send("+OK\r\n"), ServerAction::Flood(kLineBytes),
                                                  ServerAction::Close()};
    return mailbox.Answer(line);
  });

  ResetPeakResident();
  const long peakBefore = PeakResidentKiB();
  SessionOutcome outcome = Run(server_->port(), pop3_command::kCheckMail);
  const long peakAfter = PeakResidentKiB();
  ExpectCleanFailure(outcome, "Error: ");

  {
    auto lock = store_.Lock();
    for (const model::MailMessage& record : store_.messages()) {
      EXPECT_FALSE(record.hasHeaders);
      EXPECT_FALSE(record.withdrawn);
      EXPECT_LE(record.rawText.size(), size_t{mail::Pop3Session::kRawTextCap});
    }
  }
  // The line socket keeps at most 1 MiB of a line, and Qt buffers little
  // ahead of our reads: a client that kept the line would grow by 64 MiB.
  // The allowance covers library pages first touched here. (Under
  // AddressSanitizer freed memory is held back, so the peak says nothing.)
  if (!kAddressSanitizer && peakBefore > 0) {
    EXPECT_LT(peakAfter - peakBefore, 16 * 1024) << "peak resident memory grew by " << (peakAfter - peakBefore)
                                                << " KiB for a " << (kLineBytes >> 20) << " MiB line";
  }
}

}  // namespace
}  // namespace sorvane::integration
