// Restore, forward, redirect and saving an attachment, over fakes of the
// sender, the dialogs and the retrieve step.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mail/ForwardMessage.h"
#include "mail/ForwardText.h"
#include "mail/RestoreMessages.h"
#include "mail/SaveAttachment.h"
#include "parse/BodyAnalyzer.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"

namespace sorvane::mail {
namespace {

using model::MailMessage;

// Tests the restore, forward, redirect and save-attachment commands by driving each one through
// recording fakes and then checking what they captured. FakeSender keeps every outgoing message
// and mode. FakeWindow logs cursor toggles, list reloads, redraws and opened files. FakeDialogs
// hands out queued recipient answers and one fixed save path. FakeFetcher shares the test's
// ListStore and can complete a stored record in place. Each test sets up the store and the fakes,
// runs one command, and compares its return value, message boxes, record fields and files on disk
// with fixed expectations.
class FakeSender : public MessageSender {
 public:
  // Records the message and mode before answering, so a refused send (accept false) still shows up
  // in sent and modes.
  bool Send(const OutgoingMessage& message, const std::string& mode) override {
    sent.push_back(message);
    modes.push_back(mode);
    return accept;
  }
  bool accept = true;
  std::vector<OutgoingMessage> sent;
  std::vector<std::string> modes;
};

class FakeWindow : public CommandWindow {
 public:
  // Appends "+" when the cursor is shown and "-" when it is hidden, so "+-+-" means two balanced
  // show/hide pairs in call order.
  void ShowWaitCursor(bool shown) override { cursor += shown ? "+" : "-"; }
  void ReloadQuarantineList() override { ++reloads; }
  void RedrawMessageList() override { ++redraws; }
  void OpenFile(const std::string& path) override { opened.push_back(path); }
  std::string cursor;
  int reloads = 0;
  int redraws = 0;
  std::vector<std::string> opened;
};

class FakeDialogs : public AddressDialog, public SaveFileDialog {
 public:
  // Keeps the offered list from the latest call, then pops answers from the front. An empty queue
  // means cancel (nullopt); an empty-string answer is returned as it is, so the command can ask
  // again.
  std::optional<std::string> AskRecipient(const MailMessage&, const std::vector<std::string>& offered) override {
    contacts = offered;
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // Records "folder|name" for every proposal and returns the same savePath each time; nullopt
  // stands for a cancelled dialog.
  std::optional<std::string> AskSavePath(const std::string& folder, const std::string& name) override {
    proposed.push_back(folder + "|" + name);
    return savePath;
  }
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> contacts;
  std::vector<std::string> proposed;
  std::optional<std::string> savePath;
};

// Completes the message (or not) as the account worker would.
class FakeFetcher : public WholeMessageFetcher {
 public:
  explicit FakeFetcher(model::ListStore& store) : store_(store) {}
  // Counts every call and returns true even when nothing arrived, so the command itself must find
  // that the record is still short. Only a non-empty whole replaces rawText and sets bytesReceived
  // to size, which makes the record count as complete.
  bool RetrieveWhole(const MailMessage& message) override {
    ++calls;
    auto lock = store_.Lock();
    MailMessage* record = store_.FindMessage(message.uid, "");
    if (record != nullptr && !whole.empty()) {
      record->rawText = whole;
      record->bytesReceived = record->size;
    }
    return true;
  }
  std::string whole;  // empty: the fetch brings nothing
  int calls = 0;

 private:
  model::ListStore& store_;
};

// --- Restore ----------------------------------------------------------------------------

TEST(RestoreSelectedTest, SendsEachRowToItsAccountAndStopsAtAnUnusableOne) {
  // Only files a and c are written; "missing" never exists, so the gone row fails when its file is
  // opened.
  test::ScratchFolder dir;
  test::WriteFile(dir / "a", "Subject: a\r\n\r\nbody a\r\n");
  test::WriteFile(dir / "c", "Subject: c\r\n\r\nbody c\r\n");
  QuarantineEntry a{"d", (dir / "a").string(), "Spam", "", " me@example.com ", "", "", ""};
  // "-" is not a usable account and yields "No valid account to send to".
  QuarantineEntry noAccount{"d", (dir / "c").string(), "Spam", "", "-", "", "", ""};
  QuarantineEntry gone{"d", (dir / "missing").string(), "Spam", "", "me@example.com", "", "", ""};
  QuarantineEntry c{"d", (dir / "c").string(), "Spam", "", "other@example.com", "", "", ""};
  QuarantineEntry stranger{"d", (dir / "c").string(), "Spam", "", "evil@attacker.example", "", "", ""};
  const std::vector<std::string> configured = {"", "Me@Example.com", "other@example.com"};

  struct Case {
    const char* why;
    std::vector<QuarantineEntry> rows;
    std::vector<RestoreOutcome> outcomes;
    std::vector<std::string> boxes;
    size_t sent;
  };
  using O = RestoreOutcome;
  // Each case lists its rows in order, one outcome per row, the expected message boxes and the
  // number of sends. After the first Failed row the rest are NotSent and never tried, e.g. {a,
  // noAccount, c} gives Restored, Failed, NotSent and exactly 1 send.
  const std::vector<Case> cases = {
      {"two good rows", {a, c}, {O::Restored, O::Restored}, {}, 2},
      {"no account stops the rest", {a, noAccount, c}, {O::Restored, O::Failed, O::NotSent},
       {"Error: No valid account to send to"}, 1},
      {"missing file stops the rest", {gone, a}, {O::Failed, O::NotSent}, {"Error: Could not open Message"}, 0},
      {"an address no account has is refused and stops the rest", {stranger, a}, {O::Failed, O::NotSent},
       {"Error: Not restored: no account has the address 'evil@attacker.example'"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    FakeSender sender;
    FakeWindow window;
    ::sorvane::test::RecordingErrors errors;
    EXPECT_EQ(RestoreSelected(k.rows, configured, "smtp.example.com", sender, errors, window), k.outcomes);
    EXPECT_EQ(errors.messageBoxes(), k.boxes);
    ASSERT_EQ(sender.sent.size(), k.sent);
    // The cursor is shown and hidden once, and the list reloaded once, whether the batch succeeds
    // or stops early.
    EXPECT_EQ(window.cursor, "+-");
    EXPECT_EQ(window.reloads, 1);
  }

  FakeSender sender;
  FakeWindow window;
  ::sorvane::test::RecordingErrors errors;
  RestoreSelected({a}, configured, "smtp.example.com", sender, errors, window);
  EXPECT_EQ(sender.sent[0].recipient, "Me@Example.com");  // the configured spelling
  EXPECT_EQ(sender.sent[0].text, "Subject: a\r\n\r\nbody a\r\n");
  EXPECT_EQ(sender.sent[0].quarantinePath, (dir / "a").string());
  // Restore passes an empty mode, unlike forward and redirect.
  EXPECT_EQ(sender.modes[0], "");

  // Without a server nothing is tried.
  EXPECT_TRUE(RestoreSelected({a}, configured, " ", sender, errors, window).empty());
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].rfind("No SMTP Server Defined.", 0), 0u);
}

// --- Forward and redirect -------------------------------------------------------------

TEST(ForwardTextTest, WrapsTheBodyInTheForwardHeader) {
  MailMessage m;
  m.subject = "Hello";
  m.fromName = "Bob";
  m.fromAddress = "bob@example.com";
  m.dateDisplay = "1 Jan 2024";
  m.bodyText = ".a dot line\r\nbody\r\n";
  const ForwardIdentity me{"Me", "me@example.com"};
  // Header lines, blank lines, then the separator and the original sender written as "Name
  // [address]".
  const std::string head = "From: \"Me\" <me@example.com>\r\nTo: you@example.org\r\nDate: now\r\n"
                           "Subject: Fwd: Hello\r\n\r\n\r\n\r\n---- Original Message ----\r\n"
                           "From: Bob [bob@example.com]\r\n";
  // The body as it stands: the SMTP session stuffs what it sends.
  const std::string tail = "Subject: Hello\r\nSent: 1 Jan 2024\r\n\r\n.a dot line\r\nbody\r\n";
  EXPECT_EQ(BuildForwardText(m, me, "you@example.org", "now"), head + tail);
  // A non-empty toList adds a "To:" line between From and Subject in the quoted block; an empty
  // one leaves the line out.
  m.toList = "a@example.com, b@example.com";
  EXPECT_EQ(BuildForwardText(m, me, "you@example.org", "now"),
            head + "To: a@example.com, b@example.com\r\n" + tail);

  // A field with a line break cannot add lines (or end the data early).
  m.subject = "x\r\n.\r\nMAIL FROM:<evil>";
  const std::string text = BuildForwardText(m, me, "you@example.org", "now");
  EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos);
  EXPECT_NE(text.find("Subject: Fwd: x  .  MAIL FROM:<evil>\r\n"), std::string::npos);
}

class SendMessageAsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lock = store.Lock();
    MailMessage* m = store.FindOrAddMessage("uid-1", "Home");
    m->hasHeaders = 1;
    m->subject = "Hello";
    m->fromName = "Bob";
    m->fromAddress = "bob@example.com";
    m->rawText = "Subject: Hello\r\n\r\nbody\r\n";
    m->bodyText = "body\r\n";
    // size equal to bytesReceived marks the record complete, so these tests need no fetch unless
    // they change size.
    m->size = m->bytesReceived = static_cast<int>(m->rawText.size());
    // An earlier contact, so the test below can see where a newly chosen address lands.
    store.AddEntry(store.contactList, "old@example.com");
  }
  bool Send(const std::string& mode) {
    return SendMessageAs(mode, {"uid-1", ""}, "smtp.example.com", {"Me", "me@example.com"},
                         {store, sender, errors, window, dialogs, fetcher});
  }
  MailMessage& Record() { return *store.FindMessage("uid-1", ""); }

  model::ListStore store;
  FakeSender sender;
  FakeWindow window;
  FakeDialogs dialogs;
  FakeFetcher fetcher{store};
  ::sorvane::test::RecordingErrors errors;
};

TEST_F(SendMessageAsTest, ForwardAndRedirectSendToTheChosenAddressAndMarkTheMessage) {
  // An empty mode behaves as Redirect: word is both the mode the sender gets and the stem of the
  // box text, with "ed" appended, as in "Message Forwarded".
  for (const std::string mode : {"Forward", "Redirect", ""}) {
    SCOPED_TRACE(mode);
    const std::string word = mode.empty() ? "Redirect" : mode;
    sender.sent.clear();
    errors.Clear();
    Record().mark.clear();
    // The empty first answer makes the dialog ask again; the second is trimmed before use.
    dialogs.answers = {std::string(""), std::string(" you@example.org ")};  // empty asks again
    EXPECT_TRUE(Send(mode));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.modes.back(), word);
    EXPECT_EQ(sender.sent[0].recipient, "you@example.org");
    // Redirect sends the stored raw text unchanged; Forward builds new text that starts with the
    // identity header.
    if (word == "Redirect") {
      EXPECT_EQ(sender.sent[0].text, "Subject: Hello\r\n\r\nbody\r\n");
    } else {
      EXPECT_EQ(sender.sent[0].text.rfind("From: \"Me\" <me@example.com>\r\nTo: you@example.org\r\n", 0), 0u);
    }
    EXPECT_EQ(errors.messageBoxes(), std::vector<std::string>{"Message: Message " + word + "ed"});
    // A successful send marks the record "F" and puts '>' in its status.
    EXPECT_EQ(Record().mark, "F");
    EXPECT_EQ(store.FindStatus("uid-1").find('>') != std::string::npos, true);
  }
  // The list captured at the last dialog starts with the address chosen earlier, so a successful
  // send puts it at the front of the contacts.
  EXPECT_EQ(dialogs.contacts.front(), "you@example.org");  // added on OK
  EXPECT_EQ(fetcher.calls, 0);
}

TEST_F(SendMessageAsTest, AnIncompleteMessageIsRetrievedTwiceAtMost) {
  // size 5000 is more than bytesReceived, and whole is empty, so each retrieval leaves the message
  // short; the command tries twice, then warns and leaves the mark unset.
  Record().size = 5000;
  dialogs.answers = {std::string("you@example.org")};
  EXPECT_FALSE(Send("Forward"));
  EXPECT_EQ(fetcher.calls, 2);
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(errors.messageBoxes(),
            std::vector<std::string>{"Warning: Unable to retrieve complete message.  Message was not Forwarded."});
  EXPECT_EQ(Record().mark, "");

  // Now the first retrieval completes the record, so one call is enough and the sent text is the
  // fetched raw text.
  fetcher.whole = "Subject: Hello\r\n\r\nthe whole body\r\n";
  fetcher.calls = 0;
  dialogs.answers = {std::string("you@example.org")};
  EXPECT_TRUE(Send("Redirect"));
  EXPECT_EQ(fetcher.calls, 1);
  EXPECT_EQ(sender.sent.back().text, fetcher.whole);
}

TEST_F(SendMessageAsTest, CancelOrARefusedSendLeavesTheMessageAlone) {
  // No queued answer: the dialog returns nullopt, which is cancel.
  dialogs.answers = {};
  EXPECT_FALSE(Send("Forward"));
  EXPECT_TRUE(sender.sent.empty());
  sender.accept = false;
  dialogs.answers = {std::string("you@example.org")};
  EXPECT_FALSE(Send("Forward"));
  EXPECT_TRUE(errors.messageBoxes().empty());
  EXPECT_EQ(Record().mark, "");
  // Over both calls the cursor is shown and hidden twice but the list is redrawn only once.
  EXPECT_EQ(window.redraws, 1);
  EXPECT_EQ(window.cursor, "+-+-");
}

// --- Attachments -----------------------------------------------------------------------

TEST(AttachmentNameTest, ProposesOnlyAPlainNameInTheFolder) {
  EXPECT_EQ(ProposedAttachmentName("report.pdf"), "report.pdf");
  // Both '/' and '\' separators are stripped down to the last component; ".." and a trailing slash
  // leave no name, giving "attachment"; control characters are dropped and trailing dots and
  // spaces trimmed, so "a\tb\x01.txt. " becomes "ab.txt".
  EXPECT_EQ(ProposedAttachmentName("../../.bashrc"), ".bashrc");
  EXPECT_EQ(ProposedAttachmentName("C:\\Windows\\evil.txt"), "evil.txt");
  EXPECT_EQ(ProposedAttachmentName(".."), "attachment");
  EXPECT_EQ(ProposedAttachmentName("dir/"), "attachment");
  EXPECT_EQ(ProposedAttachmentName("a\tb\x01.txt. "), "ab.txt");
}

class SaveAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lock = store.Lock();
    MailMessage* m = store.FindOrAddMessage("uid-1", "Home");
    m->hasHeaders = 1;
    m->size = m->bytesReceived = 100;
    // Three parts: two BASE64 parts with decoded bytes (one named run.exe) and one 7BIT part whose
    // content is in text. The quoted names match the strings passed to Save.
    model::MimePart part;
    part.name = "\"report.pdf\"";
    part.encoding = "BASE64";
    // The explicit length keeps the embedded NUL byte.
    part.decoded = std::string("%PDF\0binary", 11);
    m->parts.push_back(part);
    part.name = "\"run.exe\"";
    m->parts.push_back(part);
    part.name = "notes.txt";
    part.encoding = "7BIT";
    part.decoded.clear();
    part.text = "plain notes\r\n";
    m->parts.push_back(part);
  }
  std::string Save(const std::string& name) {
    return SaveAttachment({"uid-1", ""}, name, {store, classifier, errors, window, dialogs, fetcher});
  }

  test::ScratchFolder dir;
  model::ListStore store;
  filter::Classifier classifier{store, {}};
  FakeWindow window;
  FakeDialogs dialogs;
  FakeFetcher fetcher{store};
  ::sorvane::test::RecordingErrors errors;
};

TEST_F(SaveAttachmentTest, WritesTheDecodedBytesAndRefusesDangerousNames) {
  dialogs.savePath = (dir / "saved.pdf").string();
  EXPECT_EQ(Save("\"report.pdf\""), (dir / "saved.pdf").string());
  // The dialog is offered the folder "attach" and the name without its quotes.
  EXPECT_EQ(dialogs.proposed, std::vector<std::string>{"attach|report.pdf"});
  EXPECT_EQ(test::ReadFile(dir / "saved.pdf"), std::string("%PDF\0binary", 11));
  EXPECT_EQ(window.opened, std::vector<std::string>{(dir / "saved.pdf").string()});

  // A 7BIT part is written from its text field.
  dialogs.savePath = (dir / "notes").string();
  EXPECT_EQ(Save("notes.txt"), (dir / "notes").string());
  EXPECT_EQ(test::ReadFile(dir / "notes"), "plain notes\r\n");

  dialogs.savePath = (dir / "run.exe").string();
  // run.exe is refused before anything is written: empty result, no file, a warning box.
  EXPECT_EQ(Save("\"run.exe\""), "");
  EXPECT_FALSE(test::Exists(dir / "run.exe"));
  EXPECT_EQ(errors.messageBoxes(), std::vector<std::string>{"Warning: Possible Virus. Attachment was not saved."});

  errors.Clear();
  // Writing into a missing folder fails with an error box naming the full path.
  dialogs.savePath = (dir / "no-such-folder/x").string();
  EXPECT_EQ(Save("notes.txt"), "");
  EXPECT_EQ(errors.messageBoxes(),
            std::vector<std::string>{"Error: Could not save file '" + (dir / "no-such-folder").string() + "/x'"});
  EXPECT_EQ(Save("other"), "");  // no such part: nothing happens
}

TEST_F(SaveAttachmentTest, AFileThatCouldRunIsSavedButNotOpened) {
  struct Case {
    const char* name;
    const char* partName;
    const char* savedAs;
    std::string bytes;
    bool existingExecutable;  // the chosen file exists with an execute bit
    bool opened;
  } cases[] = {
      {"document-opens", "doc.pdf", "doc.pdf", "%PDF", false, true},
      {"desktop-entry", "doc.desktop", "doc.desktop", "[Desktop Entry]\n", false, false},
      {"shell-script", "fix.sh", "fix.sh", "echo", false, false},
      {"installer", "setup.run", "setup.run", "x", false, false},
      {"appimage-any-case", "Tool.AppImage", "Tool.APPIMAGE", "x", false, false},
      {"java-archive", "app.jar", "app.jar", "PK", false, false},
      {"python", "a.py", "a.py", "x", false, false},
      {"perl", "a.pl", "a.pl", "x", false, false},
      {"saved-under-a-program-name", "doc.pdf", "doc.sh", "%PDF", false, false},
      {"saved-under-a-dangerous-name", "doc.pdf", "doc.exe", "%PDF", false, false},
      {"overwritten-file-keeps-its-execute-bit", "doc.pdf", "tool", "%PDF", true, false},
      {"script-by-its-first-line", "readme.txt", "readme.txt", "#!/bin/sh\n", false, false},
      {"binary-by-its-first-bytes", "data.bin", "data.bin", "\177ELF\2\1", false, false},
  };
  for (const Case& c : cases) {
    {
      auto lock = store.Lock();
      model::MimePart part;
      part.name = c.partName;
      part.encoding = "7BIT";
      part.text = c.bytes;
      store.FindMessage("uid-1", "")->parts.push_back(part);
    }
    // Each case writes into its own subfolder, so an earlier case's file cannot affect a later
    // one.
    const std::filesystem::path saved = dir / c.name / c.savedAs;
    std::filesystem::create_directories(saved.parent_path());
    // The file already exists with owner read, write and execute; saving over it keeps that mode,
    // so the file is not opened.
    if (c.existingExecutable) {
      test::WriteFile(saved, "old");
      std::filesystem::permissions(saved, std::filesystem::perms::owner_all);
    }
    dialogs.savePath = saved.string();
    window.opened.clear();
    EXPECT_EQ(Save(c.partName), saved.string()) << c.name;
    EXPECT_EQ(test::ReadFile(saved), c.bytes) << c.name;
    // Only the plain document opens. A risky part name, saved name, execute bit or first bytes
    // still lets the file be saved but stops it from being opened.
    EXPECT_EQ(window.opened.size(), c.opened ? 1u : 0u) << c.name;
  }
  // None of these cases raised a box, unlike the refused .exe in the test above.
  EXPECT_TRUE(errors.messageBoxes().empty());
}

TEST_F(SaveAttachmentTest, AnIncompleteMessageIsRetrievedAndDecodedAgain) {
  {
    auto lock = store.Lock();
    // 500 is more than the 100 bytes received, and the fetch brings nothing, so two retrievals
    // fail and a warning follows.
    store.FindMessage("uid-1", "")->size = 500;
  }
  EXPECT_EQ(Save("\"report.pdf\""), "");
  EXPECT_EQ(fetcher.calls, 2);
  EXPECT_EQ(errors.messageBoxes(),
            std::vector<std::string>{"Warning: Unable to retrieve complete message.  Attachment was not saved."});

  // A full multipart message whose base64 attachment "AAEC" decodes to the bytes 0, 1, 2.
  fetcher.whole =
      "Subject: x\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
      "hi\r\n--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\nAAEC\r\n--b--\r\n";
  {
    auto lock = store.Lock();
    store.FindMessage("uid-1", "")->headerText = "Subject: x\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n";
  }
  std::string name;
  fetcher.calls = 0;
  dialogs.savePath = (dir / "data.bin").string();
  // The part's name as the decoder gives it.
  {
    // Splits the full text once only to learn the part name as the decoder spells it, then clears
    // the parts so Save has to fetch and decode again.
    auto lock = store.Lock();
    MailMessage* m = store.FindMessage("uid-1", "");
    m->rawText = fetcher.whole;
    parse::SplitParts(*m);
    for (const model::MimePart& part : m->parts)
      if (!part.name.empty()) name = part.name;
    m->parts.clear();
  }
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Save(name), (dir / "data.bin").string());
  EXPECT_EQ(fetcher.calls, 1);
  EXPECT_EQ(test::ReadFile(dir / "data.bin"), std::string("\0\1\2", 3));
  auto lock = store.Lock();
  // After the fetch the record has been through the classifier, which sets classified.
  EXPECT_EQ(store.FindMessage("uid-1", "")->classified, 1);
}

}  // namespace
}  // namespace sorvane::mail
