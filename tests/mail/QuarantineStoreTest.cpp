// The quarantine store: copy names, the index line and its reader, the copy
// made inside a POP3 deletion, purging and updating entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mail/Pop3Session.h"
#include "mail/QuarantineDate.h"
#include "mail/QuarantineIndex.h"
#include "mail/QuarantineName.h"
#include "mail/QuarantineStore.h"
#include "mail/QuarantineWriter.h"
#include "model/ListDate.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedTransport.h"

namespace sorvane::mail {
namespace {

using model::MailMessage;
using test::ReadFile;
using test::ScratchFolder;

// --- Names --------------------------------------------------------------------------

TEST(QuarantineFileNameTest, ReplacesTheListedCharactersAndMakesEveryNameAPlainFile) {
  // Each case pairs a UID with the file name QuarantineFileName must give for it, and `why` labels
  // the case when it fails.
  struct Case {
    const char* why;
    std::string uid;
    std::string name;
  };
  // Per these cases, each of the 21 listed characters, each control byte (tab, 0x01, 0x7f) and a
  // name made only of dots become 'Z'. Other punctuation, dots inside a name and bytes above 0x7f
  // pass through unchanged, and an empty UID yields "1", so no name is ever empty.
  const std::vector<Case> cases = {
      {"angle brackets and colon", "<a1:b2>", "Za1Zb2Z"},
      {"all 21 characters", "<\"'>+/{}()%&!\\@*:;?^`", std::string(21, 'Z')},
      {"other punctuation stays", "a-b_c.d~e#f$g,h=i", "a-b_c.d~e#f$g,h=i"},
      {"empty", "", "1"},
      {"one dot", ".", "Z"},
      {"two dots", "..", "ZZ"},
      {"dots inside stay", "a..b", "a..b"},
      {"control bytes", std::string("a\tb\x01" "c\x7f", 6), "aZbZcZ"},
      {"8-bit bytes stay", "\xe9t\xe9", "\xe9t\xe9"},
  };
  // The streamed `why` names the failing case, which the loop alone would not show.
  for (const Case& c : cases) EXPECT_EQ(QuarantineFileName(c.uid), c.name) << c.why;
  // A 500-byte UID is cut to exactly kMaxNameLength, so no file name outgrows that bound however
  // long the server's UID is.
  EXPECT_EQ(QuarantineFileName(std::string(500, 'x')).size(), kMaxNameLength);
}

// --- Index lines ---------------------------------------------------------------------

TEST(QuarantineIndexTest, WritesTheIndexLineFormat) {
  // Fields in IndexFields order: quarantine date, copy path, category, message date, account
  // address, From header, subject.
  IndexFields fields{"01/02/24", "Q/uid1", "Spam", "Mon 1 Jan 2024", "me@example.com",
                     "\"Bob\" <Bob@Example.com>", "Cheap stuff"};
  // The path is quoted, account and sender get "Acct:" and "From:" prefixes, the subject gets
  // "Subject:", and the line ends in CR LF.
  EXPECT_EQ(FormatIndexLine(fields),
            "01/02/24 \"Q/uid1\" Spam Mon 1 Jan 2024 Acct:me@example.com From:\"Bob\" <Bob@Example.com> "
            "Subject:Cheap stuff\r\n");

  // An empty category and an empty account address are each written as "-", so the reader still
  // finds the same fields in the same places.
  fields.category = "";
  fields.accountAddress = "";
  EXPECT_EQ(FormatIndexLine(fields),
            "01/02/24 \"Q/uid1\" - Mon 1 Jan 2024 Acct:- From:\"Bob\" <Bob@Example.com> Subject:Cheap stuff\r\n");

  // A header must not add lines to the index, nor a blank split the category.
  fields.subject = "one\r\n01/01/00 \"/etc/passwd\" - x";
  // A category holding a blank must be quoted, or the reader would split it into a category and
  // the start of the date.
  fields.category = "My Rule";
  const std::string line = FormatIndexLine(fields);
  // The only '\n' must be the last byte: the CR LF inside the subject may not reach the file,
  // where it would start what reads as a second entry.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_NE(line.find(" \"My Rule\" "), std::string::npos);
  // Round trip: the reader removes the quotes that FormatIndexLine put around the category.
  EXPECT_EQ(ParseIndexLine(line).category, "My Rule");
}

TEST(QuarantineIndexTest, ReadsLinesAsTheViewerShowsThem) {
  // `entry` holds the fields ParseIndexLine should fill, in the order quarantined, path, category,
  // date, account, fromName, address, subject.
  struct Case {
    const char* why;
    std::string line;
    QuarantineEntry entry;
  };
  // Per these cases, a From with a display name splits into the unquoted name and a lower-cased
  // address, and a bare address fills both, lower-cased only in `address`. The subject is trimmed,
  // a "-" category reads as empty while a "-" account stays "-", a missing Acct: field leaves the
  // account empty, and an unquoted path is accepted.
  const std::vector<Case> cases = {
      {"name and address",
       "01/02/24 \"Q/a b\" Spam Mon, 1 Jan 2024 10:00 Acct:me@example.com From:\"Bob Smith\" <Bob@Example.COM> "
       "Subject: Hello there \r\n",
       {"01/02/24", "Q/a b", "Spam", "Mon, 1 Jan 2024 10:00", "me@example.com", "Bob Smith", "bob@example.com",
        "Hello there"}},
      {"bare address, dash category, no account",
       "01/02/24 \"Q/x\" - date Acct:- From:Bob@Example.com Subject:s",
       {"01/02/24", "Q/x", "", "date", "-", "Bob@Example.com", "bob@example.com", "s"}},
      {"quoted category after an update",
       "01/02/24 \"Q/x\" \"Junk\" d Acct:a From:f Subject:s",
       {"01/02/24", "Q/x", "Junk", "d", "a", "f", "f", "s"}},
      {"no Acct: field", "01/02/24 Q/x Restored d From:f Subject:s",
       {"01/02/24", "Q/x", "Restored", "d", "", "f", "f", "s"}},
      {"malformed", "garbage", {"garbage", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A line that matches nothing still yields an entry, with the whole text in `quarantined` and
    // every other field empty, rather than failing.
    QuarantineEntry e = ParseIndexLine(c.line);
    // Fields are compared one by one so that a failure names the field that differs.
    EXPECT_EQ(e.quarantined, c.entry.quarantined);
    EXPECT_EQ(e.path, c.entry.path);
    EXPECT_EQ(e.category, c.entry.category);
    EXPECT_EQ(e.date, c.entry.date);
    EXPECT_EQ(e.account, c.entry.account);
    EXPECT_EQ(e.fromName, c.entry.fromName);
    EXPECT_EQ(e.address, c.entry.address);
    EXPECT_EQ(e.subject, c.entry.subject);
  }
}

TEST(QuarantineDateTest, WritesAndReadsTheShortDateAndTheFixedForm) {
  const CalendarDate date{2024, 3, 9};
  // In the "C" locale the short date is MM/DD/YY, zero-padded: 9 March 2024 gives "03/09/24".
  const std::string c = IndexDateIn("C", date);
  EXPECT_EQ(c, "03/09/24");
  // Reading the short date back restores the four-digit year 2024 from "24".
  auto back = ParseIndexDateIn("C", c);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->year, 2024);
  EXPECT_EQ(back->month, 3);
  EXPECT_EQ(back->day, 9);
  // The fixed form YYYY-MM-DD is read as well as the locale's short form.
  auto fixed = ParseIndexDateIn("C", "2023-12-31");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->year, 2023);
  // Month 13 with day 45, a word, and trailing characters after a valid date are all rejected
  // rather than clamped or partly read.
  EXPECT_FALSE(ParseIndexDateIn("C", "13/45/24"));
  EXPECT_FALSE(ParseIndexDateIn("C", "yesterday"));
  EXPECT_FALSE(ParseIndexDateIn("C", "03/09/24x"));
}

// --- The copy inside a deletion ---------------------------------------------------------

class QuarantineWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first account has an address and is the one RunDelete logs in with; the second has an
    // empty address, for the dash case.
    store.accounts.push_back(model::MailAccount{"me@example.com", "Home", "user", "pop", "pw"});
    store.accounts.push_back(model::MailAccount{"", "NoAddress", "user", "pop", "pw"});
    settings.enabled = true;
    settings.path = dir.path().string();
  }

  // Finds or adds the message under the store lock and sets what Wants and the index line need:
  // delete tag, category, headers flag and the display fields. Tests keep using the returned
  // reference after the lock goes out of scope.
  MailMessage& Tagged(const std::string& uid, int number, const std::string& account = "Home") {
    auto lock = store.Lock();
    MailMessage* m = store.FindOrAddMessage(uid, account);
    m->serverNumber = number;
    m->size = 10;
    m->hasHeaders = 1;
    m->deleteTag = 1;
    m->category = "Spam";
    m->dateDisplay = "1 Jan 2024";
    m->fromField = "Bob <bob@example.com>";
    m->subject = "Buy now";
    return *m;
  }

  // Runs a "Delete Mail" session with the real writer; the scripted server
  // answers each client line from `replies`, else CAPA with "-ERR" (one
  // command at a time) and anything else with "+OK".
  std::string RunDelete(QuarantineWriter& writer, const std::map<std::string, std::string>& replies) {
    WorkerState worker;
    // The session runs as the first account, whose address then appears after Acct: in every index
    // line.
    worker.account = store.accounts.front();
    auto scripted = std::make_unique<::sorvane::test::ScriptedTransport>();
    ::sorvane::test::ScriptedTransport* transport = scripted.get();
    std::string transcript;
    // Each client line is recorded and answered at once, so the whole dialogue runs inside the
    // calls below.
    transport->onClientLine = [&](const std::string& line) {
      transcript += line;
      // Replies are keyed on the line without its trailing CR LF, so "STAT" in the map matches
      // "STAT\r\n" from the client.
      auto found = replies.find(line.substr(0, line.size() - 2));
      if (found != replies.end()) {
        transport->ServerSends(found->second);
      } else {
        // Refusing CAPA leaves the session without PIPELINING, so it sends one command at a time.
        transport->ServerSends(line == "CAPA\r\n" ? "-ERR\r\n" : "+OK\r\n");
      }
    };
    // Passing &writer is what makes the session copy each tagged message into quarantine before
    // deleting it.
    Pop3Session session(std::move(scripted), Pop3Context{store, worker, status, errors, &writer},
                        Pop3Login{"Home", "user", "pw", "pop"}, pop3_command::kDeleteMail);
    EXPECT_TRUE(session.Start("pop", 110, common::TlsMode::Plain));
    // Completing the connect and sending the greeting drive the dialogue to QUIT, so the
    // transcript is complete when it is returned.
    transport->CompleteConnect(0);
    transport->ServerSends("+OK ready\r\n");
    return transcript;
  }

  // Splits Quarantine.lst at each CR LF into lines without their ends; every line the writer
  // appends ends in CR LF.
  std::vector<std::string> IndexLines() {
    std::vector<std::string> lines;
    std::string text = ReadFile(dir / "Quarantine.lst");
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // A fresh folder per test, used as the quarantine path by SetUp.
  ScratchFolder dir;
  model::ListStore store;
  QuarantineSettings settings;
  ::sorvane::test::RecordingStatus status;
  ::sorvane::test::RecordingErrors errors;
};

// Wants needs quarantining enabled, a message not yet quarantined, and, when skipVirus is set, a
// category other than "Virus"; a fresh writer is built for each changed setting.
TEST_F(QuarantineWriterTest, WantsOnlyWhatIsToBeQuarantined) {
  MailMessage& m = Tagged("u", 1);
  QuarantineWriter on(store, settings, errors);
  EXPECT_TRUE(on.Wants(m));
  m.category = "Virus";
  EXPECT_TRUE(on.Wants(m));
  settings.skipVirus = true;
  EXPECT_FALSE(QuarantineWriter(store, settings, errors).Wants(m));
  m.category = "Spam";
  m.quarantined = 1;
  EXPECT_FALSE(on.Wants(m));
  settings.enabled = false;
  m.quarantined = 0;
  EXPECT_FALSE(QuarantineWriter(store, settings, errors).Wants(m));
}

// One scripted dialogue: the replies that differ from "+OK", and the exact client lines expected
// after USER and PASS.
struct DeletionCase {
  const char* name;
  std::map<std::string, std::string> replies;  // beside "+OK"
  const char* transcript;                      // after the login
};

TEST_F(QuarantineWriterTest, DeletionSavesCopiesAndIndexLinesBeforeDele) {
  // `whole` already has its complete text, so its copy is written from memory and no RETR 1 is
  // sent; `partial` has to be fetched with RETR 2.
  const std::string wholeText = "Subject: whole\r\n\r\nbody\r\n";
  // The RETR reply is dot-stuffed ("..stuffed") and ends in ".\r\n"; the saved copy must hold the
  // text unstuffed and without that terminator.
  const std::string retr = "+OK\r\nSubject: partial\r\n\r\n..stuffed\r\nend\r\n.\r\n";
  // In the pipelined case LIST and UIDL are each sent once for all messages, only message 2 is
  // fetched, and both DELEs come after the RETR, once both copies are saved.
  const DeletionCase cases[] = {
      {"one command at a time",
       {{"STAT", "+OK 2 100\r\n"}, {"UIDL 1", "+OK 1 <a1:b2>\r\n"}, {"UIDL 2", "+OK 2 (a1;b2)\r\n"}, {"RETR 2", retr}},
       "CAPA\r\nSTAT\r\nUIDL 1\r\nDELE 1\r\nUIDL 2\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n"},
      // The copies go to the disk together before their DELEs.
      {"pipelining",
       {{"CAPA", "+OK\r\nPIPELINING\r\n.\r\n"},
        {"STAT", "+OK 2 100\r\n"},
        {"LIST", "+OK\r\n1 " + std::to_string(wholeText.size()) + "\r\n2 10\r\n.\r\n"},
        {"UIDL", "+OK\r\n1 <a1:b2>\r\n2 (a1;b2)\r\n.\r\n"},
        {"RETR 2", retr}},
       "CAPA\r\nSTAT\r\nLIST\r\nUIDL\r\nRETR 2\r\nDELE 1\r\nDELE 2\r\nQUIT\r\n"},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder and message list, so the names Za1Zb2Z and Za1Zb2Z1
    // are handed out afresh.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
    store.ClearMessages();
    status.Clear();
    MailMessage& whole = Tagged("<a1:b2>", 1);
    whole.textComplete = 1;
    whole.rawText = wholeText;
    whole.size = static_cast<int64_t>(whole.rawText.size());
    // "<a1:b2>" and "(a1;b2)" both map to "Za1Zb2Z", so the second copy is named "Za1Zb2Z1" and
    // does not overwrite the first.
    MailMessage& partial = Tagged("(a1;b2)", 2);  // the same name: gets "1" appended
    QuarantineWriter writer(store, settings, errors);
    EXPECT_EQ(RunDelete(writer, c.replies), std::string("USER user\r\nPASS pw\r\n") + c.transcript);
    EXPECT_TRUE(errors.errors().empty()) << errors.Transcript();
    // The sum of 2 counts both messages as withdrawn once their DELEs have gone out.
    EXPECT_EQ(whole.withdrawn + partial.withdrawn, 2);

    EXPECT_EQ(ReadFile(dir / "Za1Zb2Z"), "Subject: whole\r\n\r\nbody\r\n");
    // The copy holds the message as the server meant it: ".." at a line start reduced to "." and
    // the final ".\r\n" dropped.
    EXPECT_EQ(ReadFile(dir / "Za1Zb2Z1"), "Subject: partial\r\n\r\n.stuffed\r\nend\r\n");
    // The quarantine date is today's in the short index form, so the expected lines are built the
    // same way.
    const std::string today = IndexDate(Today());
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{
                                today + " \"" + (dir / "Za1Zb2Z").string() +
                                    "\" Spam 1 Jan 2024 Acct:me@example.com From:Bob <bob@example.com> Subject:Buy now",
                                today + " \"" + (dir / "Za1Zb2Z1").string() +
                                    "\" Spam 1 Jan 2024 Acct:me@example.com From:Bob <bob@example.com> Subject:Buy now",
                            }));
    // Status reports how many messages are being quarantined and the size of the fetched copy,
    // counted after unstuffing.
    EXPECT_TRUE(status.Saw("Quarantining 1"));
    EXPECT_TRUE(status.Saw("Quarantine (" +
                           std::to_string(std::string("Subject: partial\r\n\r\n.stuffed\r\nend\r\n").size()) +
                           " bytes)"));
  }
}

TEST_F(QuarantineWriterTest, CopiesFinishedUnsyncedAreDeletedOnlyOnceTheSyncSucceeds) {
  MailMessage& first = Tagged("first", 1);
  MailMessage& second = Tagged("second", 2);
  QuarantineWriter writer(store, settings, errors);
  auto lock = store.Lock();
  // FinishUnsynced writes each copy and its index line at once but leaves the sync pending, so one
  // SyncFinished call later covers the whole batch.
  for (MailMessage* m : {&first, &second}) {
    ASSERT_TRUE(writer.Begin(*m));
    writer.Write("text of " + m->uid + "\r\n");
    ASSERT_TRUE(writer.FinishUnsynced(*m));
  }
  // Complete already: the copies and their lines are there.
  EXPECT_EQ(ReadFile(dir / "second"), "text of second\r\n");
  EXPECT_EQ(IndexLines().size(), 2u);
  // A second call with nothing pending succeeds too.
  EXPECT_TRUE(writer.SyncFinished());
  EXPECT_TRUE(writer.SyncFinished()) << "nothing left to sync";

  // A copy gone before its sync: none of that batch may be deleted.
  ASSERT_TRUE(writer.Begin(first));
  writer.Write("again\r\n");
  ASSERT_TRUE(writer.FinishUnsynced(first));
  // Takes the newest index line from its first double quote, and the next line cuts at the closing
  // quote, leaving the copy's path.
  const std::string path = IndexLines().back().substr(IndexLines().back().find('"') + 1);
  std::filesystem::remove(path.substr(0, path.find('"')));
  // With its copy gone before the sync, SyncFinished fails and reports exactly one error.
  EXPECT_FALSE(writer.SyncFinished());
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind("Unable to Quarantine Message:", 0), 0u) << errors.errors()[0];
}

TEST_F(QuarantineWriterTest, AFolderThatCannotTakeTheCopyOrTheIndexStopsTheDeletion) {
  struct Case {
    const char* why;
    // Each case breaks the quarantine folder its own way and returns the path to store in
    // settings.path.
    std::function<std::string(const ScratchFolder&)> breakIt;  // returns the folder to use
    std::string report;
  };
  const std::vector<Case> cases = {
      {"no such folder", [](const ScratchFolder& d) { return (d / "missing").string(); },
       "Unable to Quarantine Message:"},
      {"index cannot be opened",
       [](const ScratchFolder& d) {
         // A directory named Quarantine.lst cannot be opened as the index, although the folder
         // itself is writable.
         std::filesystem::create_directory(d / "Quarantine.lst");
         return d.path().string();
       },
       "Unable to open Quarantine Message List"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchFolder folder;
    settings.path = c.breakIt(folder);
    errors.Clear();
    store.ClearMessages();
    MailMessage& m = Tagged("u", 1);
    QuarantineWriter writer(store, settings, errors);
    const std::string transcript = RunDelete(writer, {{"STAT", "+OK 1 100\r\n"}, {"UIDL 1", "+OK 1 u\r\n"}});
    // No DELE follows UIDL 1: a copy or index that cannot be written stops the deletion, and QUIT
    // ends the session.
    EXPECT_EQ(transcript, "USER user\r\nPASS pw\r\nCAPA\r\nSTAT\r\nUIDL 1\r\nQUIT\r\n");
    ASSERT_EQ(errors.errors().size(), 1u) << errors.Transcript();
    EXPECT_EQ(errors.errors()[0].rfind(c.report, 0), 0u) << errors.errors()[0];
    // Neither counter moves when the copy fails.
    EXPECT_EQ(m.withdrawn, 0);
    EXPECT_EQ(m.quarantined, 0);
    EXPECT_FALSE(test::Exists(folder / "u")) << "no orphan copy is left behind";
  }
}

TEST_F(QuarantineWriterTest, AnAccountWithoutAddressIsIndexedWithADash) {
  MailMessage& m = Tagged("u", 1, "NoAddress");
  m.category.clear();
  QuarantineWriter writer(store, settings, errors);
  auto lock = store.Lock();
  ASSERT_TRUE(writer.Begin(m));
  writer.Write("text\r\n");
  // Finish completes the copy and its index line in one call, with no SyncFinished after it.
  ASSERT_TRUE(writer.Finish(m));
  EXPECT_EQ(ReadFile(dir / "u"), "text\r\n");
  // The empty account address and the cleared category both come out as "-".
  EXPECT_EQ(IndexLines(),
            (std::vector<std::string>{IndexDate(Today()) + " \"" + (dir / "u").string() +
                                      "\" - 1 Jan 2024 Acct:- From:Bob <bob@example.com> Subject:Buy now"}));
}

// A copy in progress has no name in the folder: a program killed in the
// middle leaves no partial copy behind, and none under the copy's name.
TEST_F(QuarantineWriterTest, ACopyInProgressIsNowhereInTheFolderAndAnAbandonedOneLeavesNothing) {
  MailMessage& m = Tagged("u", 1);
  QuarantineWriter writer(store, settings, errors);
  auto lock = store.Lock();
  ASSERT_TRUE(writer.Begin(m));
  writer.Write("half of it\r\n");
  // Lists every name in the folder, dot-names included, so a partial copy under any name would
  // show up.
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.push_back(entry.path().filename().string());
    return found;
  };
  // Begin has already created Quarantine.lst, still empty, and nothing else is in the folder.
  EXPECT_EQ(names(), std::vector<std::string>{"Quarantine.lst"});
  // Abandon drops the partial text and leaves the index as it was.
  writer.Abandon();
  EXPECT_EQ(names(), std::vector<std::string>{"Quarantine.lst"});
  EXPECT_EQ(ReadFile(dir / "Quarantine.lst"), "");

  // Finished, it has its name and its line.
  ASSERT_TRUE(writer.Begin(m));
  writer.Write("all of it\r\n");
  ASSERT_TRUE(writer.Finish(m));
  EXPECT_EQ(ReadFile(dir / "u"), "all of it\r\n");
  EXPECT_EQ(IndexLines().size(), 1u);
}

// --- Purge and update ---------------------------------------------------------------------

class QuarantineStoreTest : public ::testing::Test {
 protected:
  // Writes a copy named `name` into the folder and returns its index line for `date`, with the
  // category unquoted and fixed filler in the other fields.
  std::string Line(const CalendarDate& date, const std::string& name, const std::string& category = "Spam") {
    WriteFileAt(name, "copy of " + name);
    return IndexDate(date) + " \"" + (dir / name).string() + "\" " + category + " d t Acct:me@x From:f Subject:s\r\n";
  }
  void WriteFileAt(const std::string& name, const std::string& text) { test::WriteFile(dir / name, text); }
  // Turns "today minus `days`" in local time into a calendar date; DaysAgo(0) is today.
  static CalendarDate DaysAgo(int days) {
    model::CivilTime t = model::ToCivil(model::DateTime{model::NowLocal().days - days, model::DateTime::Status::Valid});
    return {t.year, t.month, t.day};
  }

  ScratchFolder dir;
  // The store works in the scratch folder and keeps its index at IndexPath there.
  QuarantineStore store{dir.path().string()};
};

TEST_F(QuarantineStoreTest, PurgeRemovesExpiredEntriesWithTheirFiles) {
  const std::string old = Line(DaysAgo(8), "old");
  const std::string week = Line(DaysAgo(6), "week");
  const std::string today = Line(DaysAgo(0), "today");
  const std::string unreadable = "someday \"" + (dir / "keep").string() + "\" Spam d Acct:a From:f Subject:s\r\n";
  WriteFileAt("keep", "x");
  // The index mixes an expired line, a line with no blank, an empty line, a line whose date cannot
  // be read, and current lines.
  test::WriteFile(store.IndexPath(), old + "noblank\r\n" + week + "\r\n" + unreadable + today);

  // Keeping 7 days: the 8-day-old entry goes with its file, while the 6-day-old one and today's
  // stay.
  ASSERT_TRUE(store.PurgeQuarantine(7, model::NowLocal()));
  // The line with no blank and the empty line are dropped; the line with the unreadable date is
  // kept, and so is its file.
  EXPECT_EQ(ReadFile(store.IndexPath()), week + unreadable + today);
  EXPECT_FALSE(test::Exists(dir / "old"));
  EXPECT_TRUE(test::Exists(dir / "week"));
  EXPECT_TRUE(test::Exists(dir / "today"));
  EXPECT_TRUE(test::Exists(dir / "keep"));
  // The temporary rewrite file Quarantine.ls2 is gone once the purge succeeds.
  EXPECT_FALSE(test::Exists(dir / "Quarantine.ls2"));
}

TEST_F(QuarantineStoreTest, OnlyOldCopiesInProgressAreRemoved) {
  namespace fs = std::filesystem;
  // One clock reading is both the reference time and the time of the fresh file.
  const fs::file_time_type now = fs::file_time_type::clock::now();
  // Every name without "new" is set two days back; among them only ".partial-old123" is both old
  // and a regular file with the ".partial-" prefix.
  for (const char* name : {".partial-old123", ".partial-new123", "old-copy", ".partial-folder"}) {
    if (std::string(name) == ".partial-folder") {
      fs::create_directory(dir / name);
    } else {
      WriteFileAt(name, "x");
    }
    fs::last_write_time(dir / name, std::string(name).find("new") != std::string::npos ? now : now - std::chrono::hours(48));
  }
  // A ".partial-" symlink to an old file must survive the cleanup.
  fs::create_symlink(dir / "old-copy", dir / ".partial-link");

  // The return value counts the removed files: the new one is recent, "old-copy" lacks the prefix,
  // and the folder and the link are left alone.
  EXPECT_EQ(store.RemoveAbandonedCopies(now), 1);
  EXPECT_FALSE(test::Exists(dir / ".partial-old123"));
  EXPECT_TRUE(test::Exists(dir / ".partial-new123"));  // may be a copy being written right now
  EXPECT_TRUE(test::Exists(dir / "old-copy"));
  EXPECT_TRUE(test::Exists(dir / ".partial-folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".partial-link"));
}

TEST_F(QuarantineStoreTest, AnInterruptedRewriteIsRecoveredFromTheTemporaryCopy) {
  const std::string old = Line(DaysAgo(30), "old");
  const std::string today = Line(DaysAgo(0), "today");
  // The rewrite had written Quarantine.ls2 and removed Quarantine.lst.
  test::WriteFile(dir / "Quarantine.ls2", old + today);
  // With only Quarantine.ls2 present, the purge first takes it as the index, then drops the
  // 30-day-old entry and its file.
  ASSERT_TRUE(store.PurgeQuarantine(7, model::NowLocal()));
  EXPECT_EQ(ReadFile(store.IndexPath()), today);
  EXPECT_FALSE(test::Exists(dir / "Quarantine.ls2"));
  EXPECT_FALSE(test::Exists(dir / "old"));

  // The same for an update, which then goes on with its own change.
  std::filesystem::rename(store.IndexPath(), dir / "Quarantine.ls2");
  // Unquarantining without deleting and with an empty category writes "Restored" as the category.
  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "today").string(), false, ""));
  EXPECT_EQ(store.ReadEntries().at(0).category, "Restored");
}

TEST_F(QuarantineStoreTest, UpdateReplacesTheCategoryOrDropsTheEntryWithItsFile) {
  const CalendarDate today = DaysAgo(0);
  // Three entries, with a blank-only line between b and c.
  test::WriteFile(store.IndexPath(), Line(today, "a") + Line(today, "b") + "  \r\n" + Line(today, "c"));
  const std::string tail = " d t Acct:me@x From:f Subject:s\r\n";
  const std::string date = IndexDate(today);

  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "b").string(), false, ""));
  // Only b's category changes; a and c are kept byte for byte, and the blank-only line is dropped.
  EXPECT_EQ(ReadFile(store.IndexPath()),
            Line(today, "a") + date + " \"" + (dir / "b").string() + "\" Restored" + tail + Line(today, "c"));
  // A one-word category is written unquoted and one with a blank quoted; each update replaces the
  // category before it.
  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "b").string(), false, "Junk"));
  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "b").string(), false, "My Rule"));
  EXPECT_EQ(ReadFile(store.IndexPath()),
            Line(today, "a") + date + " \"" + (dir / "b").string() + "\" \"My Rule\"" + tail + Line(today, "c"));

  // `true` drops the entry from the index and deletes its copy.
  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "a").string(), true, ""));
  EXPECT_FALSE(test::Exists(dir / "a"));
  EXPECT_TRUE(test::Exists(dir / "c"));
  std::vector<QuarantineEntry> entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, (dir / "b").string());
  EXPECT_EQ(entries[0].category, "My Rule");
  EXPECT_EQ(entries[1].path, (dir / "c").string());

  // A path the index does not list deletes nothing.
  WriteFileAt("stranger", "x");
  // A path the index does not list still returns true.
  ASSERT_TRUE(store.UpdateQuarantineEntry((dir / "stranger").string(), true, ""));
  EXPECT_TRUE(test::Exists(dir / "stranger"));
}

TEST_F(QuarantineStoreTest, AppendAfterALastLineWithoutItsLineEndStartsANewLine) {
  // The index's last line has no CR LF.
  test::WriteFile(store.IndexPath(), "01/01/24 \"x\" - d Acct:a From:f Subject:s");
  // AppendLine must end the open line first, or the new entry would be glued to it and read back
  // as a single entry.
  ASSERT_TRUE(store.AppendLine("01/02/24 \"y\" - d Acct:a From:f Subject:s\r\n"));
  std::vector<QuarantineEntry> entries = store.ReadEntries();
  ASSERT_EQ(entries.size(), 2u);
  // The second entry's unquoted path is read as "y".
  EXPECT_EQ(entries[1].path, "y");
}

}  // namespace
}  // namespace sorvane::mail
