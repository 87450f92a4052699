/*
 * Checks Pop3Responder, an in-memory POP3 server that answers one command string per Handle call.
 * Each Step gives a command, the reply's expected first line and whatever should follow it. Expect
 * splits the reply at its first CR LF and compares both parts. The Mailbox messages have known CR
 * LF sizes, which is what the STAT and LIST expectations rely on. The tests cover a full session
 * transcript, the USER/PASS rules, QUIT before login, and NormalizeLineEnds.
 */
#include "mail/Pop3Responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::mail {
namespace {

using Message = Pop3Responder::Message;

// Sizes in CR LF octets: 43, 22 and 22 (the last text lacks its final line
// end, which the responder adds).
std::vector<Message> Mailbox() {
  // After normalising, message 1 is 14 + 2 + 8 + 11 + 8 = 43 bytes. That is "Subject: one", the
  // blank line, "body 1", ".dot line" and "body 3", each with its CR LF. Message 2 is 14 + 2 + 6 =
  // 22, and message 3 is 16 + 6 = 22 once its final line end is added. STAT therefore reports 87
  // in all.
  return {
      {"u1", Pop3Responder::NormalizeLineEnds("Subject: one\n\nbody 1\n.dot line\nbody 3\n")},
      {"u2", Pop3Responder::NormalizeLineEnds("Subject: two\n\nonly\n")},
      {"u3", Pop3Responder::NormalizeLineEnds("Subject: three\nX: y")},
  };
}

struct Step {
  const char* command;
  // The reply's first line: exactly this, or this followed by a space and
  // free text ("+OK" alone matches any positive reply).
  const char* status;
  // Everything after the first line.
  const char* rest;
};

// ASSERT_NE inside this helper returns only from Expect, so a reply with no CR LF fails this step
// and the test goes on to the next one.
void Expect(Pop3Responder& responder, const Step& step) {
  SCOPED_TRACE(step.command);
  std::string reply = responder.Handle(step.command);
  size_t end = reply.find("\r\n");
  ASSERT_NE(end, std::string::npos) << reply;
  std::string first = reply.substr(0, end);
  std::string status = step.status;
  // rfind(..., 0) == 0 is a prefix test, so "+OK" also accepts "+OK 3 87", but not "+OKAY".
  EXPECT_TRUE(first == status || first.rfind(status + " ", 0) == 0) << first;
  // An empty rest means the reply must be exactly one line; a multi-line reply has to end with its
  // ".\r\n" terminator.
  EXPECT_EQ(reply.substr(end + 2), step.rest);
}

TEST(Pop3ResponderTest, SessionTranscript) {
  Pop3Responder responder(Mailbox(), "demo", "secret");
  EXPECT_EQ(responder.Greeting().rfind("+OK", 0), 0u);
  // The steps show that STAT is refused before login. Commands may carry their own CR LF and match
  // in any case. TOP counts body lines after the blank line and doubles a leading dot. A deleted
  // message vanishes from STAT, LIST and UIDL until RSET restores the 3 87 totals, 87 - 22 giving
  // 65 in between.
  const Step steps[] = {
      {"CAPA", "+OK", "TOP\r\nUIDL\r\nUSER\r\n.\r\n"},
      {"STAT", "-ERR", ""},
      {"USER demo", "+OK", ""},
      {"PASS secret\r\n", "+OK", ""},
      {"stat", "+OK 3 87", ""},
      {"LIST", "+OK", "1 43\r\n2 22\r\n3 22\r\n.\r\n"},
      {"LIST 2\r\n", "+OK 2 22", ""},
      {"LIST 4", "-ERR", ""},
      {"LIST 0", "-ERR", ""},
      {"UIDL", "+OK", "1 u1\r\n2 u2\r\n3 u3\r\n.\r\n"},
      {"UIDL 3", "+OK 3 u3", ""},
      {"TOP 1 0", "+OK", "Subject: one\r\n\r\n.\r\n"},
      {"TOP 1 2", "+OK", "Subject: one\r\n\r\nbody 1\r\n..dot line\r\n.\r\n"},
      {"TOP 2 9", "+OK", "Subject: two\r\n\r\nonly\r\n.\r\n"},
      {"TOP 3 5", "+OK", "Subject: three\r\nX: y\r\n.\r\n"},
      {"TOP 1", "-ERR", ""},
      {"RETR 1", "+OK", "Subject: one\r\n\r\nbody 1\r\n..dot line\r\nbody 3\r\n.\r\n"},
      {"DELE 2", "+OK", ""},
      {"DELE 2", "-ERR", ""},
      {"RETR 2", "-ERR", ""},
      {"STAT", "+OK 2 65", ""},
      {"LIST", "+OK", "1 43\r\n3 22\r\n.\r\n"},
      {"UIDL", "+OK", "1 u1\r\n3 u3\r\n.\r\n"},
      {"RSET", "+OK 3 87", ""},
      {"DELE 1", "+OK", ""},
      {"NOOP", "+OK", ""},
      {"XTND", "-ERR", ""},
      {"USER demo", "-ERR", ""},
  };
  for (const Step& step : steps) Expect(responder, step);
  // DELE only marks messages. The mailbox keeps all three until QUIT, even though RSET was
  // followed by a new DELE 1.
  ASSERT_EQ(responder.mailbox().size(), 3u);  // DELE waits for QUIT

  Expect(responder, {"QUIT", "+OK", ""});
  EXPECT_TRUE(responder.quitRequested());
  // QUIT removes message 1, marked after the RSET, so u2 and u3 remain; u3's text now carries the
  // final line end that Mailbox left out.
  ASSERT_EQ(responder.mailbox().size(), 2u);
  EXPECT_EQ(responder.mailbox()[0].uid, "u2");
  EXPECT_EQ(responder.mailbox()[1].uid, "u3");
  EXPECT_EQ(responder.mailbox()[1].text, "Subject: three\r\nX: y\r\n");
}

TEST(Pop3ResponderTest, LoginNeedsTheRightUserAndPassword) {
  // The password holds a space, so PASS must take the whole remainder of the line rather than its
  // first word.
  Pop3Responder responder(Mailbox(), "demo", "two words");
  const Step steps[] = {
      {"PASS two words", "-ERR", ""},  // no USER yet
      {"USER demo", "+OK", ""},
      {"PASS two", "-ERR", ""},
      {"PASS two words", "-ERR", ""},  // a failed PASS needs a new USER
      {"USER other", "+OK", ""},       // names are not revealed ...
      {"PASS two words", "-ERR", ""},  // ... the login fails at PASS
      {"STAT", "-ERR", ""},
      {"USER demo", "+OK", ""},
      {"PASS two words", "+OK", ""},
      {"DELE 1", "+OK", ""},
  };
  for (const Step& step : steps) Expect(responder, step);
}

TEST(Pop3ResponderTest, QuitBeforeLoginDeletesNothing) {
  Pop3Responder responder(Mailbox(), "demo", "secret");
  Expect(responder, {"USER demo", "+OK", ""});
  Expect(responder, {"QUIT", "+OK", ""});
  EXPECT_TRUE(responder.quitRequested());
  EXPECT_EQ(responder.mailbox().size(), 3u);
  // After QUIT the responder refuses further commands, even USER.
  Expect(responder, {"USER demo", "-ERR", ""});
}

TEST(Pop3ResponderTest, NormalizeLineEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"\n\r\n\n", "\r\n\r\n\r\n"},
      {"a\rb\r", "a\rb\r"},
  };
  // Lone LFs become CR LF, existing CR LF pairs stay single, and a bare CR is left untouched.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Pop3Responder::NormalizeLineEnds(input), expected) << input;
  }
}

}  // namespace
}  // namespace sorvane::mail
