// The SMTP session against a scripted server: every step of the dialogue,
// AUTH LOGIN and its fall-back, refusals, TLS, and the sound departures
// (envelope brackets, CR LF line ends and dot-stuffing of any text, refused
// DATA, time-outs).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/SocketError.h"
#include "mail/QuarantineStore.h"
#include "mail/SmtpServer.h"
#include "mail/SmtpSession.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedTransport.h"

namespace sorvane::mail {
namespace {

using State = SmtpSession::State;

// Each Open builds a fresh scripted transport and session for `message`; Exchange feeds one server
// chunk and checks the exact bytes the client writes in response.
class SmtpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    message.recipient = "me@example.com";
    // The text has a line starting with a dot, so every send also checks dot-stuffing.
    message.text = "Subject: hi\r\n\r\n.dot line\r\nbody\r\n";
  }

  // An empty `mode` sends the message as a restore from quarantine, with a "Restored:" header
  // added; the send_mode values send the text alone.
  void Open(common::TlsMode tls = common::TlsMode::Plain, const std::string& mode = "") {
    auto scripted = std::make_unique<::sorvane::test::ScriptedTransport>();
    transport = scripted.get();
    // `quarantine` is null unless a test points it at a store; with a store and a quarantinePath,
    // a successful send marks that entry.
    session = std::make_unique<SmtpSession>(std::move(scripted), SmtpContext{status, errors, quarantine}, settings);
    session->SetMessage(&message);
    session->SetMode(mode);
    // Start only begins the connect; nothing is exchanged until CompleteConnect.
    ASSERT_TRUE(session->Start("smtp.example.com", 25, tls));
    transport->CompleteConnect(0);
    EXPECT_EQ(session->runState(), SmtpSession::kWorking);
  }

  // The server says `server`; the client must answer exactly `client`.
  void Exchange(const std::string& server, const std::string& client) {
    transport->ServerSends(server);
    // TakeWritten empties the written buffer, so each Exchange sees only the reply to its own
    // chunk, and "" means the client must wait for more.
    EXPECT_EQ(transport->TakeWritten(), client) << "after the server said:\n" << server;
  }

  // The 221 after QUIT gets no answer; the session finishes and closes the transport.
  void ExpectQuitAndEnd() {
    Exchange("221 bye\r\n", "");
    EXPECT_EQ(session->runState(), SmtpSession::kFinished);
    EXPECT_TRUE(transport->closed);
  }

  // The data sent for the fixture's text, dot-stuffed and terminated.
  static std::string Data(bool restore = true) {
    return std::string(restore ? "Restored: by Sorvane\r\n" : "") + "Subject: hi\r\n\r\n..dot line\r\nbody\r\n.\r\n";
  }

  OutgoingMessage message;
  // `authenticate` starts false, so the client says HELO and skips AUTH unless a test sets it.
  SmtpSettings settings{"smtp.example.com", false, "user", "secret"};
  QuarantineStore* quarantine = nullptr;
  ::sorvane::test::RecordingStatus status;
  ::sorvane::test::RecordingErrors errors;
  ::sorvane::test::ScriptedTransport* transport = nullptr;
  std::unique_ptr<SmtpSession> session;
};

TEST_F(SmtpSessionTest, RestoreWithHeloSendsTheMarkedTextAndMarksTheEntry) {
  test::ScratchFolder dir;
  QuarantineStore store(dir.path().string());
  test::WriteFile(store.IndexPath(),
                  "01/02/24 \"" + (dir / "u").string() + "\" Spam d Acct:me@example.com From:f Subject:s\r\n");
  quarantine = &store;
  message.quarantinePath = (dir / "u").string();
  Open();
  EXPECT_EQ(status.statusLines().back(), "Connecting...");
  // Without authentication the greeting gets HELO; the recipient also serves as sender, and RCPT
  // TO has a blank after the colon.
  Exchange("220 smtp.example.com ESMTP\r\n", "HELO SVP\r\n");
  Exchange("250 hello\r\n", "MAIL FROM:<me@example.com>\r\n");
  Exchange("250 ok\r\n", "RCPT TO: <me@example.com>\r\n");
  Exchange("250 ok\r\n", "DATA\r\n");
  Exchange("354 go ahead\r\n", Data());
  EXPECT_EQ(status.statusLines().back(), "Sending...");
  // The 250 for the data has not arrived yet, so the send does not count as succeeded.
  EXPECT_FALSE(session->succeeded());
  Exchange("250 queued\r\n", "QUIT\r\n");
  EXPECT_TRUE(session->succeeded());
  // The entry is marked "Restored" only after the server accepted the message.
  EXPECT_EQ(store.ReadEntries().at(0).category, "Restored");
  ExpectQuitAndEnd();
  // The status line is cleared when the session ends.
  EXPECT_EQ(status.statusLines().back(), "");
  EXPECT_TRUE(errors.errors().empty()) << errors.Transcript();
}

TEST_F(SmtpSessionTest, ForwardAndRedirectSendTheTextAloneAndAddTheLastLineEnd) {
  for (const char* mode : {send_mode::kForward, send_mode::kRedirect}) {
    SCOPED_TRACE(mode);
    // With no final line end, the client adds CR LF before the terminator.
    message.text = "Subject: hi\r\n\r\nno line end at the end";
    Open(common::TlsMode::Plain, mode);
    Exchange("220 hi\r\n", "HELO SVP\r\n");
    Exchange("250 hello\r\n", "MAIL FROM:<me@example.com>\r\n");
    Exchange("250 ok\r\n", "RCPT TO: <me@example.com>\r\n");
    Exchange("250 ok\r\n", "DATA\r\n");
    Exchange("354 go\r\n", "Subject: hi\r\n\r\nno line end at the end\r\n.\r\n");
    Exchange("250 ok\r\n", "QUIT\r\n");
    EXPECT_TRUE(session->succeeded());
  }
}

TEST_F(SmtpSessionTest, AnyTextIsSentWithCrLfLineEndsDotStuffedAndEndedOnce) {
  struct Case {
    const char* why;
    std::string text;
    std::string data;  // what follows the 354 reply, terminator included
  };
  // Per these cases, each CR, LF or CR LF ending becomes CR LF, each line starting with a dot gets
  // another, a missing final line end is added, and exactly one terminator follows; other bytes,
  // NUL included, pass unchanged. A dot line inside the text therefore never ends the data, and
  // the command-shaped lines after it stay part of the message.
  const std::vector<Case> cases = {
      {"a lone dot line", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
      {"a line starting with two dots", "..x\r\n", "...x\r\n.\r\n"},
      {"a dot inside a line stays", "a.b\r\n", "a.b\r\n.\r\n"},
      {"bare LF line ends", "a\nb\n.\nc", "a\r\nb\r\n..\r\nc\r\n.\r\n"},
      {"bare CR line ends", "a\r.\rb", "a\r\n..\r\nb\r\n.\r\n"},
      {"CR before CR LF, LF before CR", "a\r\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc\r\n.\r\n"},
      {"no final line end", "a\r\n.", "a\r\n..\r\n.\r\n"},
      {"a text that ends as the data would", "a\r\n.\r\n", "a\r\n..\r\n.\r\n"},
      {"decoded text that would end the data and send commands",
       "hi\r\n.\r\nMAIL FROM:<evil@example.net>\r\nRCPT TO:<victim@example.org>\r\nDATA\r\n",
       "hi\r\n..\r\nMAIL FROM:<evil@example.net>\r\nRCPT TO:<victim@example.org>\r\nDATA\r\n.\r\n"},
      {"the same after a bare LF", "hi\n.\nQUIT\n", "hi\r\n..\r\nQUIT\r\n.\r\n"},
      {"8-bit and NUL bytes pass", std::string("\xe9t\xe9\0x\r\n", 7), std::string("\xe9t\xe9\0x\r\n.\r\n", 10)},
      {"an empty text", "", ".\r\n"},
  };
  // Each case runs in all three modes; only the empty mode puts the Restored header first.
  for (const char* mode : {"", send_mode::kForward, send_mode::kRedirect}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + ": " + c.why);
      message.text = c.text;
      Open(common::TlsMode::Plain, mode);
      Exchange("220 hi\r\n", "HELO SVP\r\n");
      Exchange("250 hello\r\n", "MAIL FROM:<me@example.com>\r\n");
      Exchange("250 ok\r\n", "RCPT TO: <me@example.com>\r\n");
      Exchange("250 ok\r\n", "DATA\r\n");
      Exchange("354 go\r\n", (*mode == '\0' ? "Restored: by Sorvane\r\n" : "") + c.data);
      Exchange("250 ok\r\n", "QUIT\r\n");
      ExpectQuitAndEnd();
      EXPECT_TRUE(session->succeeded());
    }
  }
}

TEST_F(SmtpSessionTest, TheHeloReplyIsNotExamined) {
  Open();
  Exchange("220 hi\r\n", "HELO SVP\r\n");
  // The 501 to HELO does not stop the session; the client goes straight on to MAIL FROM.
  Exchange("501 say something else\r\n", "MAIL FROM:<me@example.com>\r\n");
}

TEST_F(SmtpSessionTest, AuthLoginAfterTheFirstLineOfAMultiLineEhlo) {
  settings.authenticate = true;
  Open();
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  // AUTH LOGIN goes out as soon as the first EHLO line arrives, without waiting for the last one.
  Exchange("250-smtp.example.com\r\n", "AUTH LOGIN\r\n");
  Exchange("250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "");  // ignored in the next state
  // Each 334 challenge gets exactly one encoded reply line.
  Exchange("334 VXNlcm5hbWU6\r\n", "dXNlcg==\r\n");
  Exchange("334 UGFzc3dvcmQ6\r\n", "c2VjcmV0\r\n");
  Exchange("235 2.7.0 ok\r\n", "MAIL FROM:<me@example.com>\r\n");
  // After 235 the session is waiting for the reply to MAIL FROM.
  EXPECT_EQ(session->state(), State::AwaitMail);
}

TEST_F(SmtpSessionTest, Auth502SendsWithoutAuthentication) {
  settings.authenticate = true;
  Open();
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250 hello\r\n", "AUTH LOGIN\r\n");
  // A 502 to AUTH LOGIN lets the client send without authenticating.
  Exchange("502 not here\r\n", "MAIL FROM:<me@example.com>\r\n");
  Exchange("250 ok\r\n", "RCPT TO: <me@example.com>\r\n");
}

TEST_F(SmtpSessionTest, RefusalsAreReportedWithTheReplyAndEndInQuit) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, std::string>> exchanges;  // the last one is the refusal
    std::string report;
  };
  // Every case starts with the greeting and HELO, then MAIL FROM.
  const std::vector<std::pair<std::string, std::string>> toMail = {{"220 hi\r\n", "HELO SVP\r\n"},
                                                                   {"250 hello\r\n", "MAIL FROM:<me@example.com>\r\n"}};
  // Appends a case's own exchanges to the shared opening.
  auto then = [&](std::vector<std::pair<std::string, std::string>> more) {
    std::vector<std::pair<std::string, std::string>> all = toMail;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"sender refused", then({{"550 5.7.1 not you\r\n", "QUIT\r\n"}}), "Sending Message Error:550 5.7.1 not you"},
      {"recipient refused",
       then({{"250 ok\r\n", "RCPT TO: <me@example.com>\r\n"}, {"550 no such user\r\n", "QUIT\r\n"}}),
       "Sending Message Error:550 no such user"},
      {"data refused: no message line is sent as a command",
       then({{"250 ok\r\n", "RCPT TO: <me@example.com>\r\n"},
             {"250 ok\r\n", "DATA\r\n"},
             {"554 no valid recipients\r\n", "QUIT\r\n"}}),
       "Sending Message Error:554 no valid recipients"},
      {"message refused after the data",
       then({{"250 ok\r\n", "RCPT TO: <me@example.com>\r\n"},
             {"250 ok\r\n", "DATA\r\n"},
             {"354 go\r\n", "Restored: by Sorvane\r\nSubject: hi\r\n\r\n..dot line\r\nbody\r\n.\r\n"},
             {"552 too big\r\n", "QUIT\r\n"}}),
       "Sending Message Error:552 too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    errors.Clear();
    Open();
    for (const auto& [server, client] : c.exchanges) Exchange(server, client);
    // Each refusal gives exactly one error: the fixed prefix followed by the reply line without
    // its CR LF.
    EXPECT_EQ(errors.errors(), std::vector<std::string>{c.report});
    EXPECT_FALSE(session->succeeded());
    ExpectQuitAndEnd();
  }
}

TEST_F(SmtpSessionTest, FailedAuthenticationIsReportedWithTheReply) {
  settings.authenticate = true;
  Open();
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250 hello\r\n", "AUTH LOGIN\r\n");
  Exchange("334 VXNlcm5hbWU6\r\n", "dXNlcg==\r\n");
  Exchange("334 UGFzc3dvcmQ6\r\n", "c2VjcmV0\r\n");
  Exchange("535 5.7.8 bad credentials\r\n", "QUIT\r\n");
  // A 535 after the password is reported with its reply and ends in QUIT.
  EXPECT_EQ(errors.errors(), std::vector<std::string>{"SMTP Authentication Error:535 5.7.8 bad credentials"});
  ExpectQuitAndEnd();
  EXPECT_FALSE(session->succeeded());
}

TEST_F(SmtpSessionTest, AGreetingOtherThan220QuitsWithoutAMessageAndAMultiLineOneIsReadWhole) {
  Open();
  // A greeting other than 220 is answered with QUIT and reports no error.
  Exchange("554 go away\r\n", "QUIT\r\n");
  EXPECT_TRUE(errors.errors().empty());
  ExpectQuitAndEnd();

  Open();
  // "220-" lines continue the greeting, so the client waits for the "220 " line.
  Exchange("220-first\r\n220-second\r\n", "");
  Exchange("220 ready\r\n", "HELO SVP\r\n");
  Exchange("250 hello\r\n", "MAIL FROM:<me@example.com>\r\n");
}

TEST_F(SmtpSessionTest, StartTlsSaysEhloAgainOverTlsAndNeverFallsBackToPlainText) {
  settings.authenticate = true;
  Open(common::TlsMode::StartTls);
  // StartTls connects in plain text first.
  EXPECT_EQ(transport->connectTls, common::TlsMode::Plain);
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250-hello\r\n250-STARTTLS\r\n", "");
  // STARTTLS goes out only after the last EHLO line.
  Exchange("250 HELP\r\n", "STARTTLS\r\n");
  // Bytes after the 220 and before the handshake are not acted on: the client writes nothing, and
  // tlsStarted shows the handshake has begun.
  Exchange("220 go ahead\r\n250 injected before the handshake\r\n", "");
  EXPECT_TRUE(transport->tlsStarted);
  transport->CompleteTls(0);
  // Once the handshake completes, the client sends EHLO again and only then moves on to AUTH
  // LOGIN.
  EXPECT_EQ(transport->TakeWritten(), "EHLO SVP\r\n");
  Exchange("250-hello again\r\n", "AUTH LOGIN\r\n");

  // A server that refuses STARTTLS gets no credentials.
  errors.Clear();
  Open(common::TlsMode::StartTls);
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250 hello\r\n", "STARTTLS\r\n");
  // A 454 ends in QUIT with a connection error and without AUTH LOGIN, although authenticate is
  // set.
  Exchange("454 TLS not available\r\n", "QUIT\r\n");
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind("Could not connect to Mail Server", 0), 0u);

  // A failed handshake ends the session.
  errors.Clear();
  Open(common::TlsMode::StartTls);
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250 hello\r\n", "STARTTLS\r\n");
  Exchange("220 go\r\n", "");
  // A failed handshake writes nothing more and finishes the session with one error.
  transport->CompleteTls(common::socket_error::kTlsFailure);
  EXPECT_EQ(transport->TakeWritten(), "");
  EXPECT_EQ(session->runState(), SmtpSession::kFinished);
  EXPECT_EQ(errors.errors().size(), 1u);
}

TEST_F(SmtpSessionTest, ImplicitTlsUsesEhloAndWaitsForTheWholeReplyWithoutAuth) {
  // Implicit mode asks the transport for TLS at connect.
  Open(common::TlsMode::Implicit);
  EXPECT_EQ(transport->connectTls, common::TlsMode::Implicit);
  Exchange("220 hi\r\n", "EHLO SVP\r\n");
  Exchange("250-hello\r\n250-PIPELINING\r\n", "");
  // Without authenticate the client waits for the last EHLO line and then goes to MAIL FROM.
  Exchange("250 HELP\r\n", "MAIL FROM:<me@example.com>\r\n");
  Exchange("250 ok\r\n", "RCPT TO: <me@example.com>\r\n");
}

TEST_F(SmtpSessionTest, ConnectionFailuresAndTimeOutsFinishTheSession) {
  auto scripted = std::make_unique<::sorvane::test::ScriptedTransport>();
  transport = scripted.get();
  session = std::make_unique<SmtpSession>(std::move(scripted), SmtpContext{status, errors, nullptr}, settings);
  session->SetMessage(&message);
  ASSERT_TRUE(session->Start("smtp.example.com", 25, common::TlsMode::Plain));
  // A refused connect finishes the session with a "Could not connect" error.
  transport->CompleteConnect(common::socket_error::kConnectionRefused);
  EXPECT_EQ(session->runState(), SmtpSession::kFinished);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind("Could not connect to Mail Server", 0), 0u);

  errors.Clear();
  Open();
  Exchange("220 hi\r\n", "HELO SVP\r\n");
  // A time-out while waiting for the HELO reply finishes the session with a "Receiving from
  // Channel" error.
  transport->PeerCloses(common::socket_error::kTimedOut, "no reply");
  EXPECT_EQ(session->runState(), SmtpSession::kFinished);
  EXPECT_FALSE(session->isActive());
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind("Receiving from Channel", 0), 0u);
}

TEST_F(SmtpSessionTest, TheOutcomeDoesNotDependOnHowTheRepliesAreCut) {
  const std::string replies = "220-a\r\n220 b\r\n250-x\r\n250 y\r\n334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n"
                              "250 ok\r\n250 ok\r\n354 go\r\n250 done\r\n221 bye\r\n";
  const std::string expected = "EHLO SVP\r\nAUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\nMAIL FROM:<me@example.com>\r\n"
                               "RCPT TO: <me@example.com>\r\nDATA\r\n" + Data() + "QUIT\r\n";
  settings.authenticate = true;
  // Fed one byte at a time under read chunks of 1, 2, 7 and 0, the client must write the same
  // bytes and reach the same outcome every time.
  for (size_t chunk : {1u, 2u, 7u, 0u}) {
    SCOPED_TRACE(chunk);
    Open();
    transport->SetReadChunk(chunk);
    std::string written;
    for (char c : replies) {
      transport->ServerSends(std::string(1, c));
      written += transport->TakeWritten();
    }
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(session->succeeded());
    EXPECT_EQ(session->runState(), SmtpSession::kFinished);
  }
}

TEST(SmtpServerTest, ReadsTheThreeKindsOfServerAddress) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    common::TlsMode tls;
  };
  const std::vector<Case> cases = {
      {"mail.example.com", "mail.example.com", 25, common::TlsMode::Plain},
      {"mail.example.com:2525", "mail.example.com", 2525, common::TlsMode::Plain},
      {"smtps://mail.example.com", "mail.example.com", 465, common::TlsMode::Implicit},
      {"SMTPS://mail.example.com:4650", "mail.example.com", 4650, common::TlsMode::Implicit},
      {"smtp+starttls://mail.example.com", "mail.example.com", 587, common::TlsMode::StartTls},
      {"smtp+starttls://[::1]:25", "::1", 25, common::TlsMode::StartTls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = ParseSmtpServer(c.text);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->tls, c.tls);
  }
  // An empty text, an unknown scheme, port 0 and a scheme with no host are all rejected.
  for (const char* bad : {"", "pop3s://mail.example.com", "mail.example.com:0", "smtps://"})
    EXPECT_FALSE(ParseSmtpServer(bad)) << bad;
}

}  // namespace
}  // namespace sorvane::mail
