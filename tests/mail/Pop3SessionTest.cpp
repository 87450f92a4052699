/*
 * Tests Pop3Session against a scripted transport: each Exchange feeds server bytes and then
 * requires the exact bytes the client writes back. Afterwards the store, status and error
 * recorders are inspected. The fixture's Open creates and connects a session and Login walks
 * USER/PASS and the optional CAPA. The scenarios cover checking mail (STAT, LIST, one UIDL per
 * message, TOP 500 for unknown ones) and deleting tagged messages after a UIDL check, with an
 * optional quarantine copy fetched by RETR before DELE. They also cover retrieving a whole
 * message, STLS, and bounds on sizes and counts the server claims.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/SocketError.h"
#include "mail/Pop3SessionFixture.h"

namespace sorvane::mail::pop3_test {
namespace {

// A STAT of 0 skips LIST and goes straight to QUIT. Records of this account ("Home") are
// withdrawn, while the "Work" record with the same server number stays.
TEST_F(Pop3SessionTest, EmptyMailboxQuitsAndWithdrawsTheAccountsRecords) {
  AddKnown("old", 1, 100);
  AddKnown("elsewhere", 1, 100, "Work");
  Open(pop3_command::kCheckMail);
  Login();
  Exchange("+OK 0 0\r\n", "QUIT\r\n");
  EXPECT_EQ(worker.idle, 1);
  transport->ServerSends("+OK bye\r\n");
  EXPECT_FALSE(session->isActive());
  EXPECT_TRUE(transport->closed);
  EXPECT_EQ(store.FindMessage("old", ""), nullptr);  // withdrawn
  EXPECT_NE(store.FindMessage("elsewhere", ""), nullptr);
  EXPECT_EQ(status.last().text, "Completed (0 Msg)");
  EXPECT_EQ(status.texts(), (std::vector<std::string>{"Connected", "Authenticating", "Completed (0 Msg)"}));
}

// A UIDL matching a stored record of this account means no fetch: only the unknown message 2 gets
// TOP. The known record just takes its new server number, 1 instead of 7, and is marked seen.
TEST_F(Pop3SessionTest, FetchesNewMessagesWithTopAndKnownOnesOnlyByNumber) {
  Message known = MakeMessage("known");
  Message fresh = MakeMessage("fresh", 3);
  AddKnown("uid-known", 7, known.size());
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(2), "LIST\r\n");
  Exchange(Listing({known, fresh}), "UIDL 1\r\n");
  Exchange("+OK 1 uid-known\r\n", "UIDL 2\r\n");
  Exchange("+OK 2 uid-fresh\r\n", "TOP 2 500\r\n");
  Exchange(Top(fresh), "QUIT\r\n");
  transport->ServerSends("+OK\r\n");

  auto lock = store.Lock();
  MailMessage* k = store.FindMessage("uid-known", "");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->serverNumber, 1);
  EXPECT_EQ(k->seenOnServer, 1);

  MailMessage* f = store.FindMessage("uid-fresh", "");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->account, "Home");
  EXPECT_EQ(f->serverNumber, 2);
  EXPECT_EQ(f->size, fresh.size());
  EXPECT_EQ(f->hasHeaders, 1);
  // The TOP answer held the whole message at its listed size, so the record's text counts as
  // complete.
  EXPECT_EQ(f->textComplete, 1);
  EXPECT_EQ(f->headerText,
            "From: Sender <sender@example.com>\r\nSubject: fresh\r\nMessage-ID: <fresh@example.com>\r\n");
  EXPECT_EQ(f->bodyText, "line 0\r\nline 1\r\nline 2\r\n");
  EXPECT_EQ(f->rawText, fresh.text);
  EXPECT_EQ(status.listed(), 2);
  EXPECT_EQ(worker.serverCount, 2);
  EXPECT_EQ(status.last().text, "Completed (2 Msg)");
  EXPECT_EQ(store.messages().size(), 2u);
}

// A record with the same unique id under "Work" does not make the message known to "Home": TOP is
// still sent and a separate Home record gets the headers.
TEST_F(Pop3SessionTest, AnotherAccountsRecordWithTheSameIdIsNotThisMessage) {
  Message m = MakeMessage("mine");
  AddKnown("shared-id", 1, m.size(), "Work");
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("+OK 1 shared-id\r\n", "TOP 1 500\r\n");
  Exchange(Top(m), "QUIT\r\n");
  auto lock = store.Lock();
  ASSERT_NE(store.FindAccountMessage("shared-id", "Home"), nullptr);
  EXPECT_EQ(store.FindAccountMessage("shared-id", "Home")->hasHeaders, 1);
  EXPECT_NE(store.FindAccountMessage("shared-id", "Work"), store.FindAccountMessage("shared-id", "Home"));
}

TEST_F(Pop3SessionTest, RefusedTopSwitchesToRetrForTheRestOfTheSession) {
  Message a = MakeMessage("a");
  Message b = MakeMessage("b");
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(2), "LIST\r\n");
  Exchange(Listing({a, b}), "UIDL 1\r\n");
  Exchange("+OK 1 ua\r\n", "TOP 1 500\r\n");
  // Once TOP is refused, the same message is fetched with RETR, and so is every later unknown
  // message in this session.
  Exchange("-ERR TOP not supported\r\n", "RETR 1\r\n");
  Exchange(Top(a), "UIDL 2\r\n");
  Exchange("+OK 2 ub\r\n", "RETR 2\r\n");
  Exchange(Top(b), "QUIT\r\n");
  EXPECT_FALSE(session->topAllowed());
  auto lock = store.Lock();
  EXPECT_EQ(store.FindMessage("ua", "")->rawText, a.text);  // the refusal is not part of the text
  EXPECT_EQ(store.FindMessage("ub", "")->hasHeaders, 1);
}

TEST_F(Pop3SessionTest, DotLineIsDataUntilAReadEndsWithIt) {
  // Listed much larger than what TOP returns: a bare "." arriving mid-read is
  // data; the "." that ends a read ends the message.
  Message big = MakeMessage("big", 2);
  // A listing far above what TOP returns means the byte count cannot end the message, so only a
  // read that ends with "." does.
  const int listed = 50000;
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(1), "LIST\r\n");
  Exchange("+OK\r\n1 " + std::to_string(listed) + "\r\n.\r\n", "UIDL 1\r\n");
  Exchange("+OK 1 ubig\r\n", "TOP 1 500\r\n");
  transport->ServerSends("+OK\r\n" + big.text + ".\r\nafter the dot\r\n");
  // The "." followed by "after the dot" in the same read was taken as data, so the session is
  // still receiving and has sent nothing.
  EXPECT_EQ(session->state(), State::HeadersReceiving);
  EXPECT_EQ(transport->TakeWritten(), "");
  Exchange("last\r\n.\r\n", "QUIT\r\n");
  auto lock = store.Lock();
  MailMessage* record = store.FindMessage("ubig", "");
  // The dot followed by more data stays; the one that ended the read was the end.
  EXPECT_EQ(record->bodyText, "line 0\r\nline 1\r\n.\r\nafter the dot\r\nlast\r\n");
  EXPECT_EQ(record->hasHeaders, 1);
  // The received text falls short of the listed 50000 bytes, so it is not complete.
  EXPECT_EQ(record->textComplete, 0);
}

TEST_F(Pop3SessionTest, DotEndsTheMessageWhenTheListedSizeIsReached) {
  Message m = MakeMessage("exact");
  // The listed size equals the message, so the "." right after it ends the fetch and QUIT follows
  // at once.
  StartFetchingMessageOne(Listing({m}));
  // The whole answer and the next reply's worth of bytes in one read.
  Exchange(Top(m), "QUIT\r\n");
}

TEST_F(Pop3SessionTest, ThousandLinesEndTheMessageAtTheDot) {
  // 1200 body lines, far over TOP's 500, let the "." end the message even with a trailer in the
  // same read and the listed size unmet.
  Message m = MakeMessage("long", 1200);
  StartFetchingMessageOne("+OK\r\n1 900000\r\n.\r\n");
  transport->ServerSends("+OK\r\n" + m.text + ".\r\nUIDL-looking trailer\r\n");
  EXPECT_NE(session->state(), State::HeadersReceiving);
}

TEST_F(Pop3SessionTest, WebmailSizesAreListedLess31) {
  // With this user name, the listed 1031 is stored as 1000, 31 less.
  userName = "someone@hotmail.com";
  StartFetchingMessageOne("+OK\r\n1 1031\r\n.\r\n");
  auto lock = store.Lock();
  EXPECT_EQ(store.FindMessage("u", "")->size, 1000);
}

TEST_F(Pop3SessionTest, CheckingStatusForTheFirstNineThenEveryFifth) {
  const int count = 23;
  std::string listing = "+OK\r\n";
  for (int i = 1; i <= count; ++i) {
    AddKnown("k" + std::to_string(i), i, 10);
    listing += std::to_string(i) + " 10\r\n";
  }
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(count), "LIST\r\n");
  // The transport answers each UIDL n with "k<n>" as the client writes it; atoi reads from the
  // fifth character, just past "UIDL ". QUIT is answered too, so the whole session runs inside one
  // ServerSends.
  transport->onClientLine = [&](const std::string& line) {
    int n = std::atoi(line.c_str() + 5);
    if (line.rfind("UIDL ", 0) == 0)
      transport->ServerSends("+OK " + std::to_string(n) + " k" + std::to_string(n) + "\r\n");
    if (line == "QUIT\r\n") transport->ServerSends("+OK\r\n");
  };
  transport->ServerSends(listing + ".\r\n");
  std::vector<std::string> checking;
  for (const std::string& text : status.texts())
    if (text.rfind("Checking", 0) == 0) checking.push_back(text);
  std::vector<std::string> expected;
  // Progress rows are kept for messages 1 to 10 and then for every fifth, 15 and 20; 21 to 23 add
  // none.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20}) expected.push_back("Checking " + std::to_string(i) + " of 23");
  EXPECT_EQ(checking, expected);
  // All 23 UIDLs match stored records, so no TOP is sent.
  EXPECT_EQ(status.last().text, "Completed (23 Msg)");  // the known messages were not refetched
}

TEST_F(Pop3SessionTest, ReusedUniqueIdGetsAProvisionalRecordSettledByItsMessageId) {
  Message other = MakeMessage("other");
  MailMessage& old = AddKnown("reused", 1, 123);
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(2), "LIST\r\n");
  // Message 2 is listed at the size of "other", not the 123 bytes the "reused" record knows.
  Exchange("+OK\r\n1 50\r\n2 " + std::to_string(other.size()) + "\r\n.\r\n", "UIDL 1\r\n");
  Exchange("+OK 1 gone-first\r\n", "TOP 1 500\r\n");
  Exchange(Top(MakeMessage("first")), "UIDL 2\r\n");
  // The id now belongs to message 2, of another size than the record knows.
  Exchange("+OK 2 reused\r\n", "TOP 2 500\r\n");
  {
    auto lock = store.Lock();
    MailMessage* provisional = store.FindMessage("!-!", "");
    ASSERT_NE(provisional, nullptr);
    EXPECT_EQ(provisional->messageId, "reused");
    EXPECT_EQ(old.idChecked, 1);
    EXPECT_EQ(old.messageId, "MESSAGE-ID: <REUSED@EXAMPLE.COM>");
  }
  Exchange(Top(other), "QUIT\r\n");
  transport->ServerSends("+OK\r\n");
  auto lock = store.Lock();
  EXPECT_EQ(store.FindMessage("!-!", ""), nullptr);
  // Once TOP brings message 2's headers, the provisional record is settled under "reused" with
  // message 2's Message-ID. The old record, whose Message-ID no longer matches, is withdrawn.
  MailMessage* settled = store.FindMessage("reused", "MESSAGE-ID: <OTHER@EXAMPLE.COM>");
  ASSERT_NE(settled, nullptr);
  EXPECT_NE(settled, &old);
  EXPECT_EQ(settled->idChecked, 1);
  EXPECT_EQ(settled->hasHeaders, 1);
  EXPECT_EQ(old.withdrawn, 1);  // not seen under its own message any more
}

TEST_F(Pop3SessionTest, LoginRefusedShowsTheServersTextAndKeepsRecords) {
  AddKnown("kept", 1, 10);
  Open(pop3_command::kCheckMail);
  Exchange("+OK ready\r\n", "USER user\r\n");
  Exchange("+OK\r\n", "PASS pw\r\n");
  // A refused PASS ends with QUIT. The status shows the server's text after "-ERR ", and the error
  // row prefixes it with the account name.
  Exchange("-ERR [AUTH] Authentication failed.\r\n", "QUIT\r\n");
  EXPECT_EQ(status.last().text, "Error: [AUTH] Authentication failed.");
  EXPECT_EQ(status.last().state, model::AccountState::Failed);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0], "Home Error: [AUTH] Authentication failed.");
  EXPECT_EQ(worker.idle, 1);
  EXPECT_FALSE(session->isActive());
  EXPECT_NE(store.FindMessage("kept", ""), nullptr);
}

TEST_F(Pop3SessionTest, StatRefusedAfterLoginWithdrawsNothing) {
  AddKnown("kept", 1, 10);
  Open(pop3_command::kCheckMail);
  Login();
  // A refused STAT comes after login but before any listing, so no record is withdrawn.
  Exchange("-ERR mailbox locked\r\n", "QUIT\r\n");
  EXPECT_NE(store.FindMessage("kept", ""), nullptr);
  EXPECT_EQ(status.last().text, "Error: mailbox locked");
}

TEST_F(Pop3SessionTest, ConnectFailureReportsAndGoesIdle) {
  auto scripted = std::make_unique<test::ScriptedTransport>();
  transport = scripted.get();
  // Built by hand rather than through Open: this context has no quarantine step and no uid to
  // retrieve.
  session = std::make_unique<Pop3Session>(std::move(scripted), Pop3Context{store, worker, status, errors},
                                          Pop3Login{"Home", "user", "pw", "pop.example.com"}, pop3_command::kCheckMail);
  ASSERT_TRUE(session->Start("pop.example.com", 110, common::TlsMode::Plain));
  transport->CompleteConnect(common::socket_error::kConnectionRefused);
  EXPECT_EQ(status.last().text, "Error Connecting");
  EXPECT_EQ(status.last().state, model::AccountState::Failed);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind(
                "Acct:Home\r\nPop Socket Error Error " + std::to_string(common::socket_error::kConnectionRefused), 0),
            0u);
  EXPECT_EQ(worker.idle, 1);
  // A refused connect writes nothing to the server.
  EXPECT_EQ(transport->TakeWritten(), "");
}

struct CutCase {
  const char* name;
  int code;
  const char* text;
  const char* status;
};

TEST_F(Pop3SessionTest, ConnectionLostMidTopEndsWithAnErrorAndWithdrawsNothing) {
  const CutCase cases[] = {
      {"drop", 0, "", "Error: Connection closed by the server"},
      {"time-out", common::socket_error::kTimedOut, "No reply from the server for 120 seconds",
       "Error: No reply from the server for 120 seconds"},
  };
  // Each pass reuses the fixture, so the store and errors are cleared first; status is not
  // cleared, and only its last row is checked.
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    errors.Clear();
    AddKnown("kept", 9, 10);
    Open(pop3_command::kCheckMail);
    Login();
    Exchange(Stat(1), "LIST\r\n");
    Exchange("+OK\r\n1 5000\r\n.\r\n", "UIDL 1\r\n");
    Exchange("+OK 1 half\r\n", "TOP 1 500\r\n");
    transport->ServerSends("+OK\r\nFrom: a@example.com\r\nSubject: half\r\n");
    transport->PeerCloses(c.code, c.text);
    EXPECT_EQ(status.last().text, c.status);
    EXPECT_EQ(status.last().state, model::AccountState::Failed);
    EXPECT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(worker.idle, 1);
    // worker.currentIndex is back at 0 after the cut.
    EXPECT_EQ(worker.currentIndex, 0);
    auto lock = store.Lock();
    // The headers were half-received when the line dropped, so the record is left without headers,
    // and the known record is not withdrawn.
    EXPECT_EQ(store.FindMessage("half", "")->hasHeaders, 0);
    EXPECT_NE(store.FindMessage("kept", ""), nullptr);
  }
}

TEST_F(Pop3SessionTest, InterruptedFetchStartsAgainFromNothing) {
  Message m = MakeMessage("again");
  {
    auto lock = store.Lock();
    // Made directly rather than through AddKnown, so hasHeaders keeps its default and the stale
    // texts must be replaced by a fresh fetch rather than kept.
    MailMessage* record = store.FindOrAddMessage("again", "Home");
    record->serverNumber = 1;
    record->size = m.size();
    record->headerText = "From: stale\r\n";
    record->bodyText = "stale body\r\n";
  }
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("+OK 1 again\r\n", "TOP 1 500\r\n");
  Exchange(Top(m), "QUIT\r\n");
  auto lock = store.Lock();
  // The fetch rewrote the same record instead of adding a second one, and no stale text survives.
  EXPECT_EQ(store.messages().size(), 1u);
  EXPECT_EQ(store.FindMessage("again", "")->rawText, m.text);
  EXPECT_EQ(store.FindMessage("again", "")->bodyText, "line 0\r\nline 1\r\n");
}

TEST_F(Pop3SessionTest, GarbageLinesAreIgnored) {
  Message m = MakeMessage("g");
  Open(pop3_command::kCheckMail);
  // Lines that are neither +OK nor -ERR are skipped wherever a reply is awaited, including before
  // the greeting and inside a single-line reply.
  Exchange("* garbage before the greeting\r\n+OK ready\r\n", "USER user\r\n");
  Exchange("\x01\x02 noise\r\n+OK\r\n", "PASS pw\r\n");
  Exchange("+OK\r\n", "CAPA\r\n");
  Exchange("noise\r\n-ERR\r\n", "STAT\r\n");
  Exchange("what?\r\n" + Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("noise\r\n+OK 1 u\r\n", "TOP 1 500\r\n");
  Exchange(Top(m), "QUIT\r\n");
}

TEST_F(Pop3SessionTest, AttachmentWithQuotedNameStopsCollecting) {
  std::string body =
      "--b\r\nContent-Disposition: attachment; filename=\"x.exe\"\r\n\r\nTVqQAAMAAAAEAAAA\r\nmore data\r\n";
  // No plain body lines: the body is a MIME part whose quoted filename marks an attachment.
  Message m = MakeMessage("att", 0, body);
  StartFetchingMessageOne(Listing({m}));
  Exchange(Top(m), "QUIT\r\n");
  auto lock = store.Lock();
  MailMessage* record = store.FindMessage("u", "");
  EXPECT_EQ(record->hasAttachment, 1);
  // Collection into bodyText stops after the Content-Disposition line. rawText still holds the
  // whole message, since the fetch ended at its listed size.
  EXPECT_EQ(record->bodyText, "--b\r\nContent-Disposition: attachment; filename=\"x.exe\"\r\n");
  EXPECT_EQ(record->rawText, m.text);
  EXPECT_EQ(record->textComplete, 1);
}

TEST_F(Pop3SessionTest, ServerIgnoringTopsLimitGivesFiveHundredBodyLinesAndAnIncompleteText) {
  std::string body;
  std::string first500;
  // Each line is its number, 95 'x' and CR LF, so about 100 bytes; the loop stops past 100000
  // bytes, roughly a thousand lines.
  for (int i = 0; body.size() < 100000; ++i) {
    const std::string line = std::to_string(i) + std::string(95, 'x') + "\r\n";
    body += line;
    // kTopLines is the TOP line limit; first500 collects just that many body lines.
    if (i < Pop3Session::kTopLines) first500 += line;
  }
  Message m = MakeMessage("huge", 0, body);
  StartFetchingMessageOne(Listing({m}));
  Exchange(Top(m), "QUIT\r\n");  // the whole message, not 500 lines
  auto lock = store.Lock();
  MailMessage* record = store.FindMessage("u", "");
  // rawText keeps a prefix between 79800 and 80000 bytes of the full text, which the server sent
  // whole despite TOP 1 500.
  EXPECT_LT(record->rawText.size(), 80000u);
  EXPECT_GT(record->rawText.size(), 79800u);
  EXPECT_EQ(record->rawText, m.text.substr(0, record->rawText.size()));
  EXPECT_EQ(record->bodyText, first500);
  EXPECT_EQ(record->hasHeaders, 1);
  EXPECT_EQ(record->textComplete, 0) << "rawText holds only the start of the message";
}

TEST_F(Pop3SessionTest, StlsUpgradesBeforeLogin) {
  Open(pop3_command::kCheckMail, "", common::TlsMode::StartTls);
  // A StartTls session first connects in plain text.
  EXPECT_EQ(transport->connectTls, common::TlsMode::Plain);
  Exchange("+OK ready\r\n", "STLS\r\n");
  // After "+OK Begin TLS" the client writes nothing, not even USER, until the handshake completes.
  Exchange("+OK Begin TLS\r\n", "");
  EXPECT_TRUE(transport->tlsStarted);
  transport->CompleteTls(0);
  EXPECT_EQ(transport->TakeWritten(), "USER user\r\n");
}

TEST_F(Pop3SessionTest, PlainTextAfterTheStlsReplyIsDropped) {
  // Injected after the reply, before the handshake: a reply to a command
  // not yet sent, and the start of a line meant to prefix the first one in TLS.
  Open(pop3_command::kCheckMail, "", common::TlsMode::StartTls);
  Exchange("+OK ready\r\n", "STLS\r\n");
  // Bytes after the STLS reply in the same plain read are dropped. "+OK injected" must not be
  // taken as the USER reply, and "-ERR" must not prefix the first line read under TLS.
  Exchange("+OK Begin TLS\r\n+OK injected\r\n-ERR", "");
  transport->CompleteTls(0);
  EXPECT_EQ(transport->TakeWritten(), "USER user\r\n");
  Exchange("+OK\r\n", "PASS pw\r\n");
  Exchange("+OK\r\n", "CAPA\r\n");
  Exchange("-ERR\r\n", "STAT\r\n");
  // The later "-ERR" was the CAPA refusal, which is expected, so no error was shown.
  EXPECT_FALSE(session->errorShown());
}

TEST_F(Pop3SessionTest, StlsRefusedOrFailedIsAnError) {
  Open(pop3_command::kCheckMail, "", common::TlsMode::StartTls);
  Exchange("+OK ready\r\n", "STLS\r\n");
  Exchange("-ERR TLS not available\r\n", "QUIT\r\n");
  EXPECT_EQ(status.last().text, "Error: TLS not available");
  EXPECT_EQ(worker.idle, 1);

  // Reset so that the second session's idle report is its own.
  worker.idle = 0;
  Open(pop3_command::kCheckMail, "", common::TlsMode::StartTls);
  Exchange("+OK ready\r\n", "STLS\r\n");
  Exchange("+OK Begin TLS\r\n", "");
  transport->CompleteTls(common::socket_error::kTlsFailure);
  // A failed handshake sends neither QUIT nor USER, so no password leaves over the unprotected
  // line.
  EXPECT_EQ(transport->TakeWritten(), "");  // no password over an unprotected line
  EXPECT_EQ(status.last().state, model::AccountState::Failed);
  EXPECT_EQ(status.last().text.rfind("Error: ", 0), 0u);
  EXPECT_EQ(worker.idle, 1);
  EXPECT_FALSE(session->isActive());
}

// --- Deleting -----------------------------------------------------------------

TEST_F(Pop3SessionTest, DeletesOnlyTaggedMessagesAfterCheckingTheirIds) {
  MailMessage& keep = AddKnown("keep", 1, 10);
  MailMessage& junk = AddKnown("junk", 2, 10);
  MailMessage& other = AddKnown("other-account", 2, 10, "Work");
  // Only Home's "junk" is tagged for this session; the Work record shares server number 2 but
  // belongs to another account.
  junk.deleteTag = 1;
  other.deleteTag = 1;
  // The counter drops from 2 to 1 when "junk" is withdrawn.
  store.recordCounter = 2;
  Open(pop3_command::kDeleteMail);
  Login();
  // After STAT the session goes straight to UIDL for the tagged message's server number, and sends
  // DELE only once the id matches.
  Exchange(Stat(2), "UIDL 2\r\n");
  EXPECT_EQ(status.statusLines().back(), "Deleting #2");
  Exchange("+OK 2 junk\r\n", "DELE 2\r\n");
  Exchange("+OK deleted\r\n", "QUIT\r\n");
  EXPECT_EQ(junk.withdrawn, 1);
  EXPECT_EQ(keep.withdrawn, 0);
  EXPECT_EQ(other.withdrawn, 0);
  EXPECT_EQ(status.deleting(), 1);
  EXPECT_EQ(status.deleted(), 1);
  EXPECT_EQ(store.recordCounter, 1);
}

TEST_F(Pop3SessionTest, OneResyncPerSessionForStaleNumbers) {
  MailMessage& moved = AddKnown("moved", 5, 10);
  MailMessage& vanished = AddKnown("vanished", 9, 10);
  moved.deleteTag = 1;
  vanished.deleteTag = 1;
  Open(pop3_command::kDeleteMail);
  Login();
  // Numbers beyond the mailbox: list and scan once.
  Exchange(Stat(2), "STAT\r\n");
  EXPECT_EQ(session->command(), pop3_command::kCheckBeforeDelete);
  Exchange(Stat(2), "LIST\r\n");
  Exchange("+OK\r\n1 10\r\n2 10\r\n.\r\n", "UIDL 1\r\n");
  Exchange("+OK 1 moved\r\n", "UIDL 2\r\n");
  Exchange("+OK 2 someone-else\r\n", "STAT\r\n");
  EXPECT_EQ(session->command(), pop3_command::kDeleteMail);
  // The rescan put "moved" at number 1 and did not see "vanished" at all.
  Exchange(Stat(2), "UIDL 1\r\n");
  Exchange("+OK 1 moved\r\n", "DELE 1\r\n");
  // The vanished message still has a stale number: no second resync.
  Exchange("+OK\r\n", "QUIT\r\n");
  EXPECT_EQ(moved.withdrawn, 1);
  EXPECT_EQ(vanished.withdrawn, 1);
}

TEST_F(Pop3SessionTest, MismatchedIdAfterTheResyncCountsAsGone) {
  MailMessage& tagged = AddKnown("tagged", 1, 10);
  tagged.deleteTag = 1;
  StartDeletingMessageOne();
  // A mismatched id triggers the one resync: STAT, LIST, UIDL.
  Exchange("+OK 1 not-it\r\n", "STAT\r\n");
  Exchange(Stat(1), "LIST\r\n");
  Exchange("+OK\r\n1 10\r\n.\r\n", "UIDL 1\r\n");
  Exchange("+OK 1 not-it\r\n", "STAT\r\n");
  Exchange(Stat(1), "UIDL 1\r\n");
  // After the resync the id still does not match, so the message counts as gone: QUIT without
  // DELE, and the record is withdrawn.
  Exchange("+OK 1 not-it\r\n", "QUIT\r\n");  // never DELE a message we cannot recognise
  EXPECT_EQ(tagged.withdrawn, 1);
}

TEST_F(Pop3SessionTest, QuarantineCopyComesBeforeDele) {
  FakeQuarantine fake;
  quarantine = &fake;
  MailMessage& complete = AddKnown("complete", 1, 12);
  complete.deleteTag = 1;
  // A complete stored text is copied from the record itself, so message 1 needs no RETR before its
  // DELE.
  complete.textComplete = 1;
  complete.rawText = "whole text\r\n";
  MailMessage& partial = AddKnown("partial", 2, 22);
  partial.deleteTag = 1;
  Open(pop3_command::kDeleteMail);
  Login();
  Exchange(Stat(2), "UIDL 1\r\n");
  Exchange("+OK 1 complete\r\n", "DELE 1\r\n");
  Exchange("+OK\r\n", "UIDL 2\r\n");
  // "partial" has no complete text, so RETR fetches it for the copy before DELE 2.
  Exchange("+OK 2 partial\r\n", "RETR 2\r\n");
  Exchange("+OK\r\nHeader: x\r\n\r\n..dotted\r\n.\r\n", "DELE 2\r\n");
  Exchange("+OK\r\n", "QUIT\r\n");
  // The copy is the message itself: the server's transparency dot is gone.
  EXPECT_EQ(fake.copies, (std::vector<std::string>{"whole text\r\n", "Header: x\r\n\r\n.dotted\r\n"}));
  EXPECT_EQ(complete.quarantined, 1);
  EXPECT_EQ(partial.quarantined, 1);
  EXPECT_EQ(partial.withdrawn, 1);
}

TEST_F(Pop3SessionTest, NoDeleWhenTheCopyCannotBeMade) {
  FakeQuarantine fake;
  fake.beginSucceeds = false;
  quarantine = &fake;
  MailMessage& tagged = AddKnown("tagged", 1, 10);
  tagged.deleteTag = 1;
  StartDeletingMessageOne();
  // A Begin that fails stops that message: QUIT follows instead of RETR or DELE, and the record
  // stays.
  Exchange("+OK 1 tagged\r\n", "QUIT\r\n");
  EXPECT_EQ(tagged.withdrawn, 0);
}

TEST_F(Pop3SessionTest, DropDuringTheCopyAbandonsItWithoutDeleting) {
  FakeQuarantine fake;
  quarantine = &fake;
  MailMessage& tagged = AddKnown("tagged", 1, 10);
  tagged.deleteTag = 1;
  StartDeletingMessageOne();
  Exchange("+OK 1 tagged\r\n", "RETR 1\r\n");
  transport->ServerSends("+OK\r\nhalf of it\r\n");
  // The line drops mid-RETR: the copy is abandoned, nothing is marked quarantined, and no DELE is
  // sent.
  transport->PeerCloses(0);
  EXPECT_EQ(fake.abandoned, 1);
  EXPECT_TRUE(fake.copies.empty());
  EXPECT_EQ(tagged.withdrawn, 0);
  EXPECT_EQ(tagged.quarantined, 0);
}

// --- Whole copies before DELE -------------------------------------------------

// A message of `lines` lines of `width` bytes each: 120 KB of HTML often
// comes in a handful of lines.
std::string LongLines(const std::string& subject, int lines, size_t width) {
  std::string text = "Subject: " + subject + "\r\nContent-Type: text/html\r\n\r\n";
  // Each line is "<p>", `width` copies of one letter and "</p>" with CR LF. Three lines of 40000
  // give about 120 KB, well under 500 lines.
  for (int i = 0; i < lines; ++i) text += "<p>" + std::string(width, static_cast<char>('a' + i % 26)) + "</p>\r\n";
  return text;
}

struct FetchCase {
  const char* name;
  std::string wire;     // what the server sends between "+OK" and "."
  std::string message;  // the message itself (the wire without its stuffing)
  int64_t listed;
  bool complete;
};

// textComplete is set only when the un-stuffed text matches its listing. "stuffed dot lines" is 12
// + 2 + 8 + 3 + 5 = 30 bytes against 30 listed. "fewer" is 21 bytes against 22, and "more" is 22
// against 20. The 120 KB case and the NUL case stay incomplete even at their exact listed sizes.
TEST_F(Pop3SessionTest, HeaderFetchIsCompleteOnlyWhenItHoldsTheWholeListedMessage) {
  const std::string longLines = LongLines("long", 3, 40000);
  const std::string nul = "Subject: nul\r\n\r\nbefore" + std::string(1, '\0') + "after\r\nend\r\n";
  const std::string nulAsCut = "Subject: nul\r\n\r\nbeforeend\r\n";  // what the socket makes of it
  const FetchCase cases[] = {
      {"stuffed dot lines", "Subject: d\r\n\r\n..start\r\n..\r\nend\r\n", "Subject: d\r\n\r\n.start\r\n.\r\nend\r\n",
       30, true},
      {"body lines that look like replies", "Subject: r\r\n\r\n+OK not a reply\r\n-ERR nor this\r\n",
       "Subject: r\r\n\r\n+OK not a reply\r\n-ERR nor this\r\n", 46, true},
      {"120 KB in three lines", longLines, longLines, static_cast<int64_t>(longLines.size()), false},
      // Listed at the size the cut text has: only the cut gives it away.
      {"a NUL byte", nul, nulAsCut, static_cast<int64_t>(nulAsCut.size()), false},
      {"fewer bytes than listed", "Subject: s\r\n\r\nshort\r\n", "Subject: s\r\n\r\nshort\r\n", 22, false},
      {"more bytes than listed", "Subject: s\r\n\r\nlonger\r\n", "Subject: s\r\n\r\nlonger\r\n", 20, false},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    // The record is found under "u", the unique id that StartFetchingMessageOne's UIDL reply
    // gives.
    StartFetchingMessageOne("+OK\r\n1 " + std::to_string(c.listed) + "\r\n.\r\n");
    Exchange("+OK\r\n" + c.wire + ".\r\n", "QUIT\r\n");
    auto lock = store.Lock();
    MailMessage* record = store.FindMessage("u", "");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->hasHeaders, 1);
    EXPECT_EQ(record->textComplete, c.complete ? 1 : 0);
    if (c.complete) {
      EXPECT_EQ(record->rawText, c.message);
    }
  }
}

TEST_F(Pop3SessionTest, LongHtmlMessageIsCopiedWholeBeforeDele) {
  // Checked with TOP (fewer than 500 lines, all of it sent), then deleted.
  FakeQuarantine fake;
  quarantine = &fake;
  const Message m{LongLines("html", 3, 40000)};
  Open(pop3_command::kCheckMail);
  Login();
  Exchange(Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("+OK 1 html\r\n", "TOP 1 500\r\n");
  // The check fetched all three lines with TOP, but the 120 KB text is not marked complete, so the
  // deletion below must RETR it.
  Exchange(Top(m), "QUIT\r\n");
  // Ends the checking session before the deletion session reuses the fixture.
  transport->ServerSends("+OK\r\n");
  {
    auto lock = store.Lock();
    store.FindMessage("html", "")->deleteTag = 1;
  }
  StartDeletingMessageOne();
  Exchange("+OK 1 html\r\n", "RETR 1\r\n");
  Exchange("+OK\r\n" + m.text + ".\r\n", "DELE 1\r\n");
  ASSERT_EQ(fake.copies.size(), 1u);
  EXPECT_EQ(fake.copies[0].size(), m.text.size());
  // Compared with EXPECT_TRUE, so a failure does not print the 120 KB strings.
  EXPECT_TRUE(fake.copies[0] == m.text);
}

struct CopyCase {
  const char* name;
  std::string wire;  // the RETR data between "+OK" and "."
  int64_t listed;    // the record's size (0: not known)
  std::string copy;  // what the copy must hold; empty: no copy, no DELE
  const char* fault;
};

TEST_F(Pop3SessionTest, NoDeleUnlessTheCopyIsTheWholeMessageAsSent) {
  const std::string longLines = LongLines("long", 3, 40000);
  const std::string overlong =
      "Subject: o\r\n\r\n" + std::string(common::LineSocket::kMaxLineLength + 10, 'o') + "\r\n";
  // "fewer" is 12 + 2 + 5 = 19 bytes against a listed 500. A larger size than listed, or an
  // unknown size (0), still allows the copy; a NUL byte, an over-long line, a short text or a
  // refused RETR prevent it.
  const CopyCase cases[] = {
      {"120 KB in three lines", longLines, static_cast<int64_t>(longLines.size()), longLines, ""},
      {"stuffed dot lines", "Subject: d\r\n\r\n..start\r\n..\r\n", 25, "Subject: d\r\n\r\n.start\r\n.\r\n", ""},
      {"more bytes than listed", "Subject: m\r\n\r\nmore\r\n", 10, "Subject: m\r\n\r\nmore\r\n", ""},
      {"a NUL byte", "Subject: n\r\n\r\nbefore" + std::string(1, '\0') + "after\r\n", 0, "", "cannot be stored as sent"},
      {"an over-long line", overlong, 0, "", "cannot be stored as sent"},
      {"fewer bytes than listed", "Subject: f\r\n\r\nfew\r\n", 500, "", "arrived shorter than listed (19 of 500 bytes)"},
      {"RETR refused", "-ERR no such message\r\n", 10, "", "The server would not send message 1 for its copy"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    errors.Clear();
    FakeQuarantine fake;
    quarantine = &fake;
    MailMessage& tagged = AddKnown("tagged", 1, 0);
    tagged.size = c.listed;
    tagged.deleteTag = 1;
    StartDeletingMessageOne();
    Exchange("+OK 1 tagged\r\n", "RETR 1\r\n");
    const bool deleted = !c.copy.empty();
    const bool refused = c.wire.starts_with("-ERR");
    // A refused RETR is sent as the bare -ERR line. Otherwise the wire is wrapped as "+OK", data
    // and ".". The client must answer DELE after a good copy, and QUIT otherwise.
    Exchange(refused ? c.wire : "+OK\r\n" + c.wire + ".\r\n", deleted ? "DELE 1\r\n" : "QUIT\r\n");
    if (deleted) {
      ASSERT_EQ(fake.copies.size(), 1u);
      EXPECT_TRUE(fake.copies[0] == c.copy);
      EXPECT_EQ(tagged.quarantined, 1);
      EXPECT_TRUE(errors.errors().empty());
      continue;
    }
    EXPECT_TRUE(fake.copies.empty());
    EXPECT_EQ(fake.abandoned, 1);
    EXPECT_EQ(tagged.quarantined, 0);
    EXPECT_EQ(tagged.withdrawn, 0);
    EXPECT_EQ(status.last().state, model::AccountState::Failed);
    EXPECT_NE(status.last().text.find(c.fault), std::string::npos) << status.last().text;
    EXPECT_NE(status.last().text.find("it was not deleted"), std::string::npos) << status.last().text;
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0], "Home " + status.last().text);
    // The server's reply to QUIT must not replace the failure on the account's row.
    transport->ServerSends("+OK bye\r\n");
    EXPECT_EQ(status.last().state, model::AccountState::Failed) << "the error stays on the account's row";
  }
}

TEST_F(Pop3SessionTest, InterruptedRetrieveLeavesNoCompleteTextBehind) {
  // The record's text from its check was whole; a retrieve cut short must not
  // leave a part of the message posing as all of it.
  Message m = MakeMessage("cut", 40);
  MailMessage& target = AddKnown("want", 1, m.size());
  target.rawText = m.text;
  target.textComplete = 1;
  // A retrieve of "want" starts from a record whose stored text was complete.
  Open(pop3_command::kRetrieveMessage, "want");
  Login();
  Exchange(Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("+OK 1 want\r\n", "RETR 1\r\n");
  // Only the first 60 bytes arrive before the drop, so textComplete is cleared.
  transport->ServerSends("+OK\r\n" + m.text.substr(0, 60) + "\r\n");
  transport->PeerCloses(0);
  EXPECT_EQ(target.textComplete, 0);

  FakeQuarantine fake;
  quarantine = &fake;
  target.deleteTag = 1;
  StartDeletingMessageOne();
  Exchange("+OK 1 want\r\n", "RETR 1\r\n");
  // With textComplete cleared, the deletion fetches the message again by RETR, and the copy is the
  // whole text.
  Exchange(Top(m), "DELE 1\r\n");
  EXPECT_EQ(fake.copies, std::vector<std::string>{m.text});
}

// --- Hostile servers: claims never size anything ---------------------------------

struct Step {
  std::string server;
  std::string client;
};

struct HostileCase {
  const char* name;
  const char* command;
  std::vector<Step> steps;  // after the login
  const char* status;       // the account's last row
};

TEST_F(Pop3SessionTest, ServerClaimsAreBoundedAndOverACapNothingIsDeleted) {
  // One byte over kMessageCap, which the status texts give as 134217728 bytes.
  const std::string listed = std::to_string(Pop3Session::kMessageCap + 1);
  // The STAT cap shows as 100000 messages. A count past 64 bits is reported as over the cap rather
  // than wrapping, and "-1" counts as no number. An oversized LIST size or message number does not
  // stop the check.
  const HostileCase cases[] = {
      {"a STAT count of 2^31 - 1", pop3_command::kCheckMail, {{"+OK 2147483647 0\r\n", "QUIT\r\n"}},
       "Error: The mailbox holds more than 100000 messages"},
      {"a STAT count that is no number", pop3_command::kCheckMail, {{"+OK -1 0\r\n", "QUIT\r\n"}},
       "Error: The server's reply to STAT holds no message count"},
      {"a STAT count of 2^31 - 1 before deleting", pop3_command::kDeleteMail, {{"+OK 2147483647 0\r\n", "QUIT\r\n"}},
       "Error: The mailbox holds more than 100000 messages"},
      {"a STAT count of 2^64 + 1", pop3_command::kCheckMail, {{"+OK 18446744073709551617 0\r\n", "QUIT\r\n"}},
       "Error: The mailbox holds more than 100000 messages"},
      {"a LIST size beyond 64 bits",
       pop3_command::kCheckMail,
       {{Stat(1), "LIST\r\n"},
        {"+OK\r\n1 99999999999999999999999\r\n.\r\n", "UIDL 1\r\n"},
        {"+OK 1 new\r\n", "TOP 1 500\r\n"},
        {Top(MakeMessage("new")), "QUIT\r\n"},
        {"+OK\r\n", ""}},
       "Completed (1 Msg)"},
      {"a LIST line for message 2^31 - 1",
       pop3_command::kCheckMail,
       {{Stat(1), "LIST\r\n"},
        {"+OK\r\n1 10\r\n2147483647 10\r\n.\r\n", "UIDL 1\r\n"},
        {"+OK 1 tagged\r\n", "QUIT\r\n"},
        {"+OK\r\n", ""}},
       "Completed (1 Msg)"},
      {"a whole message listed over the cap", pop3_command::kRetrieveMessage,
       {{Stat(1), "LIST\r\n"}, {"+OK\r\n1 " + listed + "\r\n.\r\n", "UIDL 1\r\n"}, {"+OK 1 tagged\r\n", "QUIT\r\n"}},
       "Error: Message 1 is larger than 134217728 bytes"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    errors.Clear();
    FakeQuarantine fake;
    quarantine = &fake;
    MailMessage& tagged = AddKnown("tagged", 1, 10);
    tagged.deleteTag = 1;
    // The uid "tagged" matters only for the retrieve case. For checks it is a known record, so
    // "UIDL 1" answered "tagged" needs no TOP.
    Open(c.command, "tagged");
    Login();
    for (const Step& step : c.steps) Exchange(step.server, step.client);
    EXPECT_EQ(status.last().text, c.status);
    const bool failed = status.last().state == model::AccountState::Failed;
    EXPECT_EQ(errors.errors().size(), failed ? 1u : 0u);
    // A session that failed withdraws and deletes nothing.
    if (failed) {
      EXPECT_EQ(tagged.withdrawn, 0);
    }
    // No case gets as far as starting a quarantine copy.
    EXPECT_TRUE(fake.began.empty());
    auto lock = store.Lock();
    // Whatever the server claimed, no stored size is negative.
    for (const MailMessage& record : store.messages()) EXPECT_GE(record.size, 0) << record.uid;
  }
}

TEST_F(Pop3SessionTest, TaggedMessageListedOverTheCapIsNotFetchedNorDeleted) {
  FakeQuarantine fake;
  quarantine = &fake;
  MailMessage& tagged = AddKnown("big", 1, Pop3Session::kMessageCap + 1);
  tagged.deleteTag = 1;
  StartDeletingMessageOne();
  // The stored size is over the cap, so after the id matches the session quits rather than RETR or
  // DELE.
  Exchange("+OK 1 big\r\n", "QUIT\r\n");
  EXPECT_EQ(status.last().text, "Error: Message 1 is larger than 134217728 bytes; it was not deleted");
  EXPECT_TRUE(fake.began.empty());
  EXPECT_EQ(tagged.withdrawn, 0);
}

TEST_F(Pop3SessionTest, HeaderTextKeepsAtMostItsCap) {
  // Three body lines of 600 KB each: the record keeps whole lines up to the cap.
  const std::string line(600 * 1024, 'w');
  std::string body;
  for (int i = 0; i < 3; ++i) body += line + "\r\n";
  Message m = MakeMessage("wide", 0, body);
  StartFetchingMessageOne(Listing({m}));
  Exchange(Top(m), "QUIT\r\n");
  auto lock = store.Lock();
  MailMessage* record = store.FindMessage("u", "");
  EXPECT_EQ(record->hasHeaders, 1);
  // kHeaderTextCap bounds header and body text together.
  EXPECT_LE(static_cast<int64_t>(record->headerText.size() + record->bodyText.size()), Pop3Session::kHeaderTextCap);
  // Only whole lines are kept, and just one 600 KB body line fits under the cap.
  EXPECT_EQ(record->bodyText, line + "\r\n");
  EXPECT_EQ(record->textComplete, 0);
}

TEST_F(Pop3SessionTest, AReplyThatNeverEndsStopsAtTheMessageCap) {
  FakeQuarantine fake;
  quarantine = &fake;
  MailMessage& tagged = AddKnown("endless", 1, 1000);
  tagged.deleteTag = 1;
  StartDeletingMessageOne();
  Exchange("+OK 1 endless\r\n", "RETR 1\r\n");
  transport->ServerSends("+OK\r\n");
  const std::string line = std::string(1 << 20, 'e') + "\r\n";
  // 1 MiB lines are fed until the session closes the transport. The `sent <= kMessageCap` bound
  // keeps the loop finite if it never does.
  for (int64_t sent = 0; sent <= Pop3Session::kMessageCap && !transport->closed; sent += line.size())
    transport->ServerSends(line);
  EXPECT_TRUE(transport->closed);
  // Past the cap the session closes without DELE, abandons the copy and leaves the record in
  // place.
  EXPECT_EQ(transport->TakeWritten(), "");  // no DELE
  EXPECT_EQ(status.last().text, "Error: Message 1 is larger than 134217728 bytes");
  EXPECT_EQ(status.last().state, model::AccountState::Failed);
  EXPECT_EQ(fake.abandoned, 1);
  EXPECT_EQ(tagged.withdrawn, 0);
  EXPECT_EQ(worker.idle, 1);
}

// --- Retrieving a whole message --------------------------------------------------

TEST_F(Pop3SessionTest, RetrieveChecksTheIdThenFetchesTheWholeMessage) {
  // 700 body lines exceed TOP's 500, so only RETR brings the whole message.
  Message m = MakeMessage("whole", 700);
  MailMessage& target = AddKnown("want", 2, m.size());
  target.rawText = "first 500 lines";
  Open(pop3_command::kRetrieveMessage, "want");
  Login();
  Exchange(Stat(3), "LIST\r\n");
  // The record's number 2 is still valid in a listing of 3, so UIDL goes straight to it.
  Exchange("+OK\r\n1 10\r\n2 " + std::to_string(m.size()) + "\r\n3 10\r\n.\r\n", "UIDL 2\r\n");
  Exchange("+OK 2 want\r\n", "RETR 2\r\n");
  Exchange("+OK\r\n" + m.text + ".\r\n", "QUIT\r\n");
  // The earlier partial rawText is replaced, and progress ends at 100.
  EXPECT_EQ(target.rawText, m.text);
  EXPECT_EQ(status.progress().back(), 100);
  EXPECT_EQ(worker.idle, 1);
}

TEST_F(Pop3SessionTest, RetrieveScansWhenTheNumberMoved) {
  Message m = MakeMessage("moved");
  MailMessage& target = AddKnown("want", 1, m.size());
  Open(pop3_command::kRetrieveMessage, "want");
  Login();
  Exchange(Stat(2), "LIST\r\n");
  Exchange("+OK\r\n1 10\r\n2 " + std::to_string(m.size()) + "\r\n.\r\n", "UIDL 1\r\n");
  // A mismatch at the stored number starts a scan from message 1, which asks UIDL 1 again and then
  // UIDL 2.
  Exchange("+OK 1 someone-else\r\n", "UIDL 1\r\n");
  Exchange("+OK 1 someone-else\r\n", "UIDL 2\r\n");
  Exchange("+OK 2 want\r\n", "RETR 2\r\n");
  Exchange("+OK\r\n" + m.text + ".\r\n", "QUIT\r\n");
  // The record takes the number where its id was found.
  EXPECT_EQ(target.serverNumber, 2);
  EXPECT_EQ(target.rawText, m.text);
}

// --- Read sizes ------------------------------------------------------------------

TEST_F(Pop3SessionTest, SameRecordsWhateverTheReadSizes) {
  std::vector<Message> box = {MakeMessage("one"), MakeMessage("two", 40), MakeMessage("three", 0, "..dot\r\n")};
  std::vector<std::string> reference;
  // The same session is run with each read chunk size set on the transport.
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{3}, size_t{64}}) {
    SCOPED_TRACE(chunk);
    store.ClearMessages();
    Open(pop3_command::kCheckMail);
    transport->SetReadChunk(chunk);
    transport->onClientLine = [&](const std::string& line) {
      // The number after the first space is read. For "CAPA\r\n", find returns npos, npos + 1
      // wraps to 0, and atoi("CAPA") gives 0, which is unused.
      int n = std::atoi(line.c_str() + std::min(line.find(' ') + 1, line.size()));
      if (line.rfind("USER", 0) == 0 || line.rfind("PASS", 0) == 0) transport->ServerSends("+OK\r\n");
      if (line == "CAPA\r\n") transport->ServerSends("-ERR\r\n");
      if (line == "STAT\r\n") transport->ServerSends(Stat(box.size()));
      if (line == "LIST\r\n") transport->ServerSends(Listing(box));
      if (line.rfind("UIDL", 0) == 0)
        transport->ServerSends("+OK " + std::to_string(n) + " id" + std::to_string(n) + "\r\n");
      if (line.rfind("TOP", 0) == 0) transport->ServerSends(Top(box[n - 1]));
      if (line == "QUIT\r\n") transport->ServerSends("+OK bye\r\n");
    };
    transport->ServerSends("+OK ready\r\n");
    std::vector<std::string> texts;
    // The first pass's uid, header and body texts are the reference that each later chunk size
    // must reproduce.
    for (const MailMessage& m : store.messages()) texts.push_back(m.uid + "|" + m.headerText + "|" + m.bodyText);
    ASSERT_EQ(texts.size(), 3u);
    if (reference.empty()) reference = texts;
    EXPECT_EQ(texts, reference);
    EXPECT_EQ(status.last().text, "Completed (3 Msg)");
  }
}

}  // namespace
}  // namespace sorvane::mail::pop3_test
