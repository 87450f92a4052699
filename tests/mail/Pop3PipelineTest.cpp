// The POP3 session with a server that announces PIPELINING: one UIDL for the
// whole mailbox, fetches and deletions in bounded windows, and the same
// records and status rows as one command at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/Pop3Responder.h"
#include "mail/Pop3SessionFixture.h"

namespace sorvane::mail::pop3_test {
namespace {

// Tests the POP3 session when CAPA announces PIPELINING and compares it with one command at a
// time. Pop3PipelineTest either scripts exact exchanges of server bytes and the client lines that
// should follow, or hands the dialogue to a Pop3Responder through Serve, which logs every client
// line in commands and lets an Override answer chosen lines first. Snapshot flattens store
// records, status rows, errors and counters into an Outcome, so a serial run and a pipelined run
// over the same mailbox can be compared as a whole. Other tests cover the fetch window, dot
// handling, dropped connections, oversized server lists, and the order of deletions relative to
// quarantine copies and their sync. The constant below is the CAPA reply that turns pipelining on.
constexpr const char* kPipeliningCapa = "+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\nUSER\r\n.\r\n";

std::string UidListing(const std::vector<std::string>& uids) {
  std::string out = "+OK\r\n";
  // Numbers the ids from 1, e.g. {"ua", "ub"} gives "+OK\r\n1 ua\r\n2 ub\r\n.\r\n".
  for (size_t i = 0; i < uids.size(); ++i) out += std::to_string(i + 1) + " " + uids[i] + "\r\n";
  return out + ".\r\n";
}

// What a session leaves behind, for comparing two sessions.
struct Outcome {
  std::vector<std::string> records;
  std::vector<std::string> statusRows;
  std::vector<std::string> errors;
  int serverCount = 0;
  int serversTotal = 0;
  // The defaulted == compares every field, so any difference between two sessions fails the
  // comparison.
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  // Records are cut to 160 characters to keep failure output readable.
  for (const std::string& record : outcome.records) *out << "\n  record " << record.substr(0, 160);
  for (const std::string& row : outcome.statusRows) *out << "\n  row " << row;
  for (const std::string& error : outcome.errors) *out << "\n  error " << error;
  *out << "\n  serverCount " << outcome.serverCount << ", serversTotal " << outcome.serversTotal;
}

// A server's answer to one client line instead of the mailbox's; nullopt:
// the mailbox answers.
using Override = std::function<std::optional<std::string>(const std::string& line)>;

class Pop3PipelineTest : public Pop3SessionTest {
 protected:
  // Logs in and announces PIPELINING; the session then asks STAT.
  void PipelinedLogin() {
    // After the login the session asks CAPA; with PIPELINING announced it then sends STAT.
    Exchange(kLogin, "USER user\r\nPASS pw\r\nCAPA\r\n");
    Exchange(kPipeliningCapa, "STAT\r\n");
  }

  // Serves `box` through Pop3Responder until the session ends; CAPA
  // announces PIPELINING when `pipelining`, else it is refused.
  void Serve(const std::vector<Pop3Responder::Message>& box, bool pipelining, size_t readChunk,
             const Override& answer = nullptr) {
    // A fresh responder and an empty command log for each session, so Count sees only this
    // session's lines.
    responder.emplace(box, "user", "pw");
    commands.clear();
    transport->SetReadChunk(readChunk);
    transport->onClientLine = [this, pipelining, answer](const std::string& line) {
      // The line is stored without CR LF, so overrides match strings such as "TOP 3 500".
      commands.push_back(line.substr(0, line.find('\r')));
      if (answer) {
        if (std::optional<std::string> reply = answer(commands.back())) {
          transport->ServerSends(*reply);
          return;
        }
      }
      // CAPA is answered here, not by the responder, so the same mailbox can be served with or
      // without pipelining.
      if (line == "CAPA\r\n") {
        transport->ServerSends(pipelining ? kPipeliningCapa : "-ERR unknown command\r\n");
        return;
      }
      transport->ServerSends(responder->Handle(line));
    };
    // The greeting goes out last, after the handler is set, so the session's first command reaches
    // it.
    transport->ServerSends(responder->Greeting());
  }

  Outcome Snapshot() {
    auto lock = store.Lock();
    Outcome outcome;
    for (const MailMessage& m : store.messages()) {
      // Fields are joined with "|", and the six flags are written as adjacent digits.
      outcome.records.push_back(m.uid + "|" + m.account + "|" + std::to_string(m.number) + "|" +
                                std::to_string(m.serverNumber) + "|" + std::to_string(m.size) + "|" +
                                std::to_string(m.hasHeaders) + std::to_string(m.textComplete) +
                                std::to_string(m.seenOnServer) + std::to_string(m.withdrawn) +
                                std::to_string(m.idChecked) + std::to_string(m.hasAttachment) + "|" + m.messageId +
                                "|" + m.headerText + "|" + m.bodyText + "|" + m.rawText);
    }
    for (const test::RecordingStatus::Entry& row : status.entries())
      outcome.statusRows.push_back(row.text + " (" + std::to_string(static_cast<int>(row.state)) + ")");
    outcome.errors = errors.errors();
    outcome.serverCount = worker.serverCount;
    outcome.serversTotal = status.listed();
    return outcome;
  }

  // Counts lines equal to word or starting with word and a space, so "UIDL" matches "UIDL" and
  // "UIDL 3" but not "UIDLX".
  int Count(const std::string& word) const {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [&](const std::string& line) {
      return line == word || line.rfind(word + " ", 0) == 0;
    }));
  }

  std::optional<Pop3Responder> responder;
  std::vector<std::string> commands;  // the client's lines, without CR LF
};

// --- Checking -----------------------------------------------------------------

std::string LongBody(int lines) {
  std::string body;
  for (int i = 0; i < lines; ++i) body += "long line " + std::to_string(i) + " of a letter that goes on\r\n";
  return body;
}

// Known records of the "Home" account before the check.
struct Known {
  std::string uid;
  int serverNumber;
  int size;  // -1: the size the mailbox lists for it
};

struct ScanCase {
  const char* name;
  std::vector<Known> known;
  Override answer;
};

TEST_F(Pop3PipelineTest, SameRecordsAndStatusRowsAsOneCommandAtATime) {
  const std::string attachment =
      "--b\r\nContent-Disposition: attachment; filename=\"x.exe\"\r\n\r\nTVqQAAMAAAAEAAAA\r\n";
  std::vector<Pop3Responder::Message> box;
  // 14 varied messages plus "reused". Every fourth has 520 extra lines, more than TOP's 500, so
  // TOP's reply ends early; message 5 carries dot-stuffed lines, 6 lines that look like status
  // replies, and 7 an attachment.
  for (int i = 1; i <= 14; ++i) {
    std::string extra;
    if (i % 4 == 0) extra = LongBody(520);  // more than TOP brings: the end "." comes early
    if (i == 5) extra = "..dotted\r\n.\r\n";
    if (i == 6) extra = "+OK looks like a reply\r\n-ERR so does this\r\n";
    if (i == 7) extra = attachment;
    box.push_back({"uid-" + std::to_string(i), MakeMessage("m" + std::to_string(i), i % 3, extra).text});
  }
  box.push_back({"reused", MakeMessage("reused").text});
  const auto refuseTopFrom = [](int first) -> Override {
    return [first](const std::string& line) -> std::optional<std::string> {
      // Refuses TOP for every message number at or above first; atoi reads the number after "TOP
      // ".
      if (line.rfind("TOP ", 0) == 0 && std::atoi(line.c_str() + 4) >= first) return "-ERR no TOP here\r\n";
      return std::nullopt;
    };
  };
  const ScanCase cases[] = {
      {"new mailbox", {}, nullptr},
      {"known, new and a reused id", {{"uid-2", 2, -1}, {"uid-3", 3, -1}, {"uid-9", 9, -1}, {"reused", 1, 7}}, nullptr},
      {"TOP refused from message 3 on", {{"uid-5", 5, -1}}, refuseTopFrom(3)},
      {"TOP refused for message 3 alone",
       {},
       [](const std::string& line) -> std::optional<std::string> {
         if (line == "TOP 3 500") return "-ERR not this one\r\n";
         return std::nullopt;
       }},
      {"RETR refused for message 6 after TOP was",
       {},
       [&](const std::string& line) -> std::optional<std::string> {
         if (line == "RETR 6") return "-ERR gone\r\n";
         return refuseTopFrom(1)(line);
       }},
  };
  for (const ScanCase& c : cases) {
    // Each case runs under four read sizes. The serial run is recorded first and the pipelined run
    // must equal it, while sending one bare UIDL instead of one per message (15).
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{7}, size_t{500}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      std::optional<Outcome> serial;
      for (bool pipelining : {false, true}) {
        store.ClearMessages();
        status.Clear();
        errors.Clear();
        worker.serverCount = 0;
        for (const Known& known : c.known) {
          const auto listed = std::find_if(box.begin(), box.end(), [&](const auto& m) { return m.uid == known.uid; });
          // A negative size uses the listed size, while "reused" is known as message 1 with size
          // 7, so its size does not match the list.
          AddKnown(known.uid, known.serverNumber, known.size >= 0 ? known.size : static_cast<int>(listed->text.size()));
        }
        Open(pop3_command::kCheckMail);
        Serve(box, pipelining, chunk, c.answer);
        ASSERT_EQ(session->state(), State::QuitSent);
        EXPECT_EQ(session->pipelining(), pipelining);
        if (!pipelining) {
          serial = Snapshot();
          EXPECT_EQ(Count("UIDL"), 15);
          continue;
        }
        EXPECT_EQ(Snapshot(), *serial);
        EXPECT_EQ(Count("UIDL"), 1);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "UIDL"), 1) << "one UIDL for the whole mailbox";
        // The status counts all 15 messages.
        EXPECT_EQ(status.last().text, "Completed (15 Msg)");
      }
    }
  }
}

TEST_F(Pop3PipelineTest, CapabilitiesWithoutPipeliningKeepOneCommandAtATime) {
  Message m = MakeMessage("one");
  Open(pop3_command::kCheckMail);
  Exchange(kLogin, "USER user\r\nPASS pw\r\nCAPA\r\n");
  // This CAPA has no PIPELINING, so the session waits for each reply: LIST, then UIDL 1, then TOP
  // 1 500.
  Exchange("+OK\r\nTOP\r\nUIDL\r\nUSER\r\n.\r\n", "STAT\r\n");
  Exchange(Stat(1), "LIST\r\n");
  Exchange(Listing({m}), "UIDL 1\r\n");
  Exchange("+OK 1 u\r\n", "TOP 1 500\r\n");
  Exchange(Top(m), "QUIT\r\n");
  EXPECT_FALSE(session->pipelining());
}

TEST_F(Pop3PipelineTest, FetchesGoOutTogetherAndKnownMessagesAreNotFetched) {
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c")};
  // Message 2 (ub) is already known with its listed size, so only 1 and 3 are fetched, and ub is
  // just marked as seen on the server.
  AddKnown("ub", 2, box[1].size());
  Open(pop3_command::kCheckMail);
  PipelinedLogin();
  // With pipelining, LIST and UIDL go out together.
  Exchange(Stat(3), "LIST\r\nUIDL\r\n");
  Exchange(Listing(box) + UidListing({"ua", "ub", "uc"}), "TOP 1 500\r\nTOP 3 500\r\n");
  // The session stays in HeadersReceiving until both TOP replies are in.
  EXPECT_EQ(session->state(), State::HeadersReceiving);
  Exchange(Top(box[0]) + Top(box[2]), "QUIT\r\n");
  auto lock = store.Lock();
  EXPECT_EQ(store.FindMessage("ua", "")->rawText, box[0].text);
  EXPECT_EQ(store.FindMessage("uc", "")->rawText, box[2].text);
  EXPECT_EQ(store.FindMessage("ub", "")->serverNumber, 2);
  EXPECT_EQ(store.FindMessage("ub", "")->seenOnServer, 1);
}

struct WindowCase {
  const char* name;
  int messages;
  int listedSize;
  size_t inFlight;  // fetches sent before any reply
};

TEST_F(Pop3PipelineTest, TheWindowIsBoundedByCommandsAndByListedBytes) {
  // The first case is limited by kMaxCommandsInFlight. Two 3 MiB messages fit under the byte cap
  // but a third does not, and a single message over the cap still goes out alone.
  const WindowCase cases[] = {
      {"many small messages", 100, 1000, Pop3Session::kMaxCommandsInFlight},
      {"messages of 3 MiB", 10, 3 << 20, 2},
      {"one message over the byte cap", 3, 9 << 20, 1},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    Open(pop3_command::kCheckMail);
    PipelinedLogin();
    Exchange(Stat(c.messages), "LIST\r\nUIDL\r\n");
    std::string listing = "+OK\r\n";
    std::vector<std::string> uids;
    for (int i = 1; i <= c.messages; ++i) {
      listing += std::to_string(i) + " " + std::to_string(c.listedSize) + "\r\n";
      uids.push_back("u" + std::to_string(i));
    }
    // Listing and UIDL reply arrive in one read.
    transport->ServerSends(listing + ".\r\n" + UidListing(uids));
    std::string expected;
    for (size_t i = 1; i <= c.inFlight; ++i) expected += "TOP " + std::to_string(i) + " 500\r\n";
    EXPECT_EQ(transport->TakeWritten(), expected);
    // One reply in: one more fetch goes out.
    Exchange(Top(MakeMessage("first")), "TOP " + std::to_string(c.inFlight + 1) + " 500\r\n");
  }
}

TEST_F(Pop3PipelineTest, DotKeptAsDataEndsWhenTheNextReplyBegins) {
  // Listed much larger than what TOP returns: a bare "." followed by more
  // data is data; a "." followed by the next reply's status ends the message.
  Message big = MakeMessage("big", 2);
  Message next = MakeMessage("next");
  Open(pop3_command::kCheckMail);
  PipelinedLogin();
  Exchange(Stat(2), "LIST\r\nUIDL\r\n");
  // Message 1 is listed at 50000 bytes, far more than arrives, so a "." line followed by more data
  // is treated as data.
  Exchange("+OK\r\n1 50000\r\n2 " + std::to_string(next.size()) + "\r\n.\r\n" + UidListing({"ubig", "unext"}),
           "TOP 1 500\r\nTOP 2 500\r\n");
  // The second "." is followed by the "+OK" of the next reply, which ends message 1; textComplete
  // stays 0 because only TOP was used.
  Exchange("+OK\r\n" + big.text + ".\r\nafter the dot\r\nlast\r\n.\r\n" + Top(next), "QUIT\r\n");
  auto lock = store.Lock();
  MailMessage* record = store.FindMessage("ubig", "");
  EXPECT_EQ(record->bodyText, "line 0\r\nline 1\r\n.\r\nafter the dot\r\nlast\r\n");
  EXPECT_EQ(record->hasHeaders, 1);
  EXPECT_EQ(record->textComplete, 0);
  EXPECT_EQ(store.FindMessage("unext", "")->rawText, next.text);
}

TEST_F(Pop3PipelineTest, DropWithFetchesInFlightKeepsWhatArrivedAndWithdrawsNothing) {
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c"), MakeMessage("d")};
  AddKnown("kept", 9, 10);
  Open(pop3_command::kCheckMail);
  PipelinedLogin();
  Exchange(Stat(4), "LIST\r\nUIDL\r\n");
  Exchange(Listing(box) + UidListing({"ua", "ub", "uc", "ud"}), "TOP 1 500\r\nTOP 2 500\r\nTOP 3 500\r\nTOP 4 500\r\n");
  // Only the first TOP reply is whole; the second stops partway when the peer closes.
  transport->ServerSends(Top(box[0]) + "+OK\r\nFrom: b@example.com\r\n");
  transport->PeerCloses(0);
  EXPECT_EQ(status.last().text, "Error: Connection closed by the server");
  EXPECT_EQ(worker.idle, 1);
  auto lock = store.Lock();
  // ua got its headers, ub's record exists without headers, uc was never reached, and the known
  // record is kept.
  EXPECT_EQ(store.FindMessage("ua", "")->hasHeaders, 1);
  EXPECT_EQ(store.FindMessage("ub", "")->hasHeaders, 0);
  EXPECT_EQ(store.FindMessage("uc", ""), nullptr) << "the scan never reached it";
  EXPECT_NE(store.FindMessage("kept", ""), nullptr);
}

struct HostileCase {
  const char* name;
  std::string afterLogin;  // the server's bytes once the session asked CAPA
  const char* status;
};

TEST_F(Pop3PipelineTest, ServerClaimsInTheListsAreBounded) {
  std::string endlessCapa = "+OK\r\n";
  // The loop runs from 0 to the limit inclusive, one line more than kMaxCapabilityLines allows.
  for (int i = 0; i <= Pop3Session::kMaxCapabilityLines; ++i)
    endlessCapa += "X-CAPABILITY " + std::to_string(i) + "\r\n";
  const HostileCase cases[] = {
      {"a capability list that never ends", endlessCapa,
       "Error: The server's capability list is longer than 1000 lines"},
      {"a unique id of 257 bytes",
       std::string(kPipeliningCapa) + Stat(1) + "+OK\r\n1 10\r\n.\r\n+OK\r\n1 " + std::string(257, 'u') + "\r\n.\r\n",
       "Error: The server's unique id for message 1 is longer than 256 bytes"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    store.ClearMessages();
    errors.Clear();
    AddKnown("kept", 1, 10);
    Open(pop3_command::kCheckMail);
    Exchange(kLogin, "USER user\r\nPASS pw\r\nCAPA\r\n");
    transport->ServerSends(c.afterLogin);
    // Either way the session reports one error, sends no TOP, and leaves the store with only the
    // known record, not withdrawn.
    EXPECT_EQ(status.last().text, c.status);
    EXPECT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(transport->TakeWritten().find("TOP"), std::string::npos);
    auto lock = store.Lock();
    EXPECT_EQ(store.messages().size(), 1u);
    EXPECT_EQ(store.FindMessage("kept", "")->withdrawn, 0);
  }
}

// --- Deleting -------------------------------------------------------------------

class Pop3PipelineDeleteTest : public Pop3PipelineTest {
 protected:
  MailMessage& Tagged(const std::string& uid, int serverNumber, const std::string& text, bool whole,
                      const std::string& account = "Home") {
    // Adds a known record with the delete tag; whole also gives it full raw text, so its DELE
    // needs no RETR first.
    MailMessage& record = AddKnown(uid, serverNumber, static_cast<int>(text.size()), account);
    record.deleteTag = 1;
    if (whole) {
      record.rawText = text;
      record.textComplete = 1;
    }
    return record;
  }

  void StartDeleting(const std::vector<Message>& box, const std::vector<std::string>& uids) {
    Open(pop3_command::kDeleteMail);
    PipelinedLogin();
    Exchange(Stat(box.size()), "LIST\r\nUIDL\r\n");
    // The listing and UIDL reply arrive together, which lets the session send its RETR and DELE
    // commands.
    transport->ServerSends(Listing(box) + UidListing(uids));
  }

  FakeQuarantine fake;
};

TEST_F(Pop3PipelineDeleteTest, DeletesOnlyMessagesWhoseNumberAndIdTheListConfirms) {
  quarantine = &fake;
  std::vector<Message> box = {MakeMessage("keep"), MakeMessage("junk"), MakeMessage("other size"), MakeMessage("moved"),
                              MakeMessage("third")};
  // keep is untagged. gone's id is missing from the UIDL list. moved is now number 4 and not
  // whole, so it needs RETR. reused's id now names message 3 with another size. other shares
  // junk's id but belongs to Work, so it is left alone.
  MailMessage& keep = AddKnown("keep", 1, box[0].size());
  MailMessage& junk = Tagged("junk", 2, box[1].text, true);
  MailMessage& gone = Tagged("gone", 3, "gone text\r\n", true);
  MailMessage& moved = Tagged("moved", 2, box[3].text, false);         // now message 4
  MailMessage& reused = Tagged("reused", 1, "was shorter\r\n", true);  // the id now names message 3
  MailMessage& other = Tagged("junk", 2, box[1].text, true, "Work");
  MailMessage& third = Tagged("third", 5, box[4].text, true);
  StartDeleting(box, {"keep", "junk", "reused", "moved", "third"});
  // The moved message's copy comes with RETR; the copies already whole are
  // on the disk meanwhile, and their DELEs go out. Its DELE follows its copy.
  EXPECT_EQ(transport->TakeWritten(), "RETR 4\r\nDELE 2\r\nDELE 5\r\n");
  // The RETR reply and the two DELE acknowledgements arrive together, and only then does DELE 4 go
  // out.
  Exchange(Top(box[3]) + "+OK\r\n+OK\r\n", "DELE 4\r\n");
  Exchange("+OK\r\n", "QUIT\r\n");
  // Copies of whole records come first in list order; the moved message's copy follows its RETR.
  EXPECT_EQ(fake.copies, (std::vector<std::string>{box[1].text, box[4].text, box[3].text}));
  EXPECT_EQ(junk.withdrawn, 1);
  EXPECT_EQ(moved.withdrawn, 1);
  EXPECT_EQ(moved.serverNumber, 4);
  EXPECT_EQ(third.withdrawn, 1);
  // Not on the server under their number and id: counted as gone, never named by DELE.
  EXPECT_EQ(gone.withdrawn, 1);
  EXPECT_EQ(reused.withdrawn, 1);
  EXPECT_EQ(reused.serverNumber, 1);
  EXPECT_EQ(keep.withdrawn, 0);
  EXPECT_EQ(other.withdrawn, 0);
  EXPECT_TRUE(errors.errors().empty());
}

TEST_F(Pop3PipelineDeleteTest, ACopyFirstAfterTheListsHoldsTheMessageAlone) {
  quarantine = &fake;
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b")};
  MailMessage& a = Tagged("a", 1, box[0].text, false);
  MailMessage& b = Tagged("b", 2, box[1].text, true);
  StartDeleting(box, {"a", "b"});
  // RETR 1 goes out before DELE 2, and DELE 1 waits for the RETR reply.
  EXPECT_EQ(transport->TakeWritten(), "RETR 1\r\nDELE 2\r\n");
  Exchange(Top(box[0]), "DELE 1\r\n");
  Exchange("+OK\r\n+OK\r\n", "QUIT\r\n");
  EXPECT_EQ(fake.copies, (std::vector<std::string>{box[1].text, box[0].text}));
  EXPECT_EQ(a.withdrawn, 1);
  EXPECT_EQ(b.withdrawn, 1);
}

// Copies completed without a sync, then synced together, as the real
// writer does for a pipelining session.
class BatchQuarantine : public FakeQuarantine {
 public:
  // Records the uid, then finishes the copy as the base class does.
  bool FinishUnsynced(const MailMessage& message) override {
    unsynced.push_back(message.uid);
    return Finish(message);
  }
  bool SyncFinished() override {
    ++syncs;
    // Moves pending copies to synced only on success, and clears them either way.
    if (syncSucceeds) synced.insert(synced.end(), unsynced.begin(), unsynced.end());
    unsynced.clear();
    return syncSucceeds;
  }

  bool syncSucceeds = true;
  int syncs = 0;
  std::vector<std::string> unsynced;
  std::vector<std::string> synced;
};

TEST_F(Pop3PipelineDeleteTest, ADeleFollowsTheSyncOfItsCopyAndOneSyncServesManyCopies) {
  for (bool syncSucceeds : {true, false}) {
    SCOPED_TRACE(syncSucceeds ? "synced" : "the sync failed");
    store.ClearMessages();
    BatchQuarantine batch;
    batch.syncSucceeds = syncSucceeds;
    quarantine = &batch;
    std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c")};
    std::vector<MailMessage*> tagged;
    for (int i = 0; i < 3; ++i) tagged.push_back(&Tagged("u" + std::to_string(i + 1), i + 1, box[i].text, true));
    StartDeleting(box, {"u1", "u2", "u3"});
    // All three whole copies share one sync, made before any DELE.
    EXPECT_EQ(batch.syncs, 1);
    if (!syncSucceeds) {
      // After a failed sync no DELE is sent and none of the records is quarantined or withdrawn.
      EXPECT_EQ(transport->TakeWritten(), "QUIT\r\n");
      for (MailMessage* record : tagged) EXPECT_EQ(record->quarantined + record->withdrawn, 0);
      continue;
    }
    EXPECT_EQ(batch.synced, (std::vector<std::string>{"u1", "u2", "u3"}));
    EXPECT_EQ(transport->TakeWritten(), "DELE 1\r\nDELE 2\r\nDELE 3\r\n");
    Exchange("+OK\r\n+OK\r\n+OK\r\n", "QUIT\r\n");
    // A sum of 2 for each record: quarantined and withdrawn are both set.
    for (MailMessage* record : tagged) EXPECT_EQ(record->quarantined + record->withdrawn, 2);
  }
}

TEST_F(Pop3PipelineDeleteTest, DropWithDelesInFlightWithdrawsOnlyWhatTheServerConfirmed) {
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c")};
  MailMessage& a = Tagged("a", 1, box[0].text, true);
  MailMessage& b = Tagged("b", 2, box[1].text, true);
  MailMessage& c = Tagged("c", 3, box[2].text, true);
  StartDeleting(box, {"a", "b", "c"});
  EXPECT_EQ(transport->TakeWritten(), "DELE 1\r\nDELE 2\r\nDELE 3\r\n");
  // Only DELE 1 is acknowledged before the close, so only a is withdrawn and no QUIT follows.
  transport->ServerSends("+OK\r\n");
  transport->PeerCloses(0);
  EXPECT_EQ(transport->TakeWritten(), "") << "no QUIT: the server commits nothing";
  EXPECT_EQ(a.withdrawn, 1);
  EXPECT_EQ(b.withdrawn, 0);
  EXPECT_EQ(c.withdrawn, 0);
  EXPECT_EQ(status.last().state, model::AccountState::Failed);
  EXPECT_EQ(worker.idle, 1);
}

TEST_F(Pop3PipelineDeleteTest, RefusedDeleKeepsItsRecordAndTheOthersGoOn) {
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c")};
  MailMessage& a = Tagged("a", 1, box[0].text, true);
  MailMessage& b = Tagged("b", 2, box[1].text, true);
  MailMessage& c = Tagged("c", 3, box[2].text, true);
  StartDeleting(box, {"a", "b", "c"});
  EXPECT_EQ(transport->TakeWritten(), "DELE 1\r\nDELE 2\r\nDELE 3\r\n");
  // The refusal keeps b, the others proceed, and the server's reason "locked" appears in the
  // status.
  Exchange("+OK\r\n-ERR locked\r\n+OK\r\n", "QUIT\r\n");
  EXPECT_EQ(a.withdrawn, 1);
  EXPECT_EQ(b.withdrawn, 0);
  EXPECT_EQ(c.withdrawn, 1);
  EXPECT_EQ(status.last().text, "Error: The server would not delete message 2 (locked)");
  ASSERT_EQ(errors.errors().size(), 1u);
}

TEST_F(Pop3PipelineDeleteTest, NoDeleWhenACopyCannotBeMadeButConfirmedDeletionsComplete) {
  quarantine = &fake;
  std::vector<Message> box = {MakeMessage("a"), MakeMessage("b"), MakeMessage("c")};
  MailMessage& a = Tagged("a", 1, box[0].text, true);
  MailMessage& b = Tagged("b", 2, box[1].text, false);
  MailMessage& c = Tagged("c", 3, box[2].text, true);
  // 5000 is more than RETR brings, so b's copy is abandoned and DELE 2 is never sent.
  b.size = 5000;  // the copy will arrive shorter than listed
  StartDeleting(box, {"a", "b", "c"});
  EXPECT_EQ(transport->TakeWritten(), "RETR 2\r\nDELE 1\r\nDELE 3\r\n");
  Exchange(Top(box[1]) + "+OK\r\n+OK\r\n", "QUIT\r\n");
  EXPECT_EQ(a.withdrawn, 1);
  EXPECT_EQ(b.withdrawn, 0);
  EXPECT_EQ(c.withdrawn, 1);
  EXPECT_EQ(fake.abandoned, 1);
  EXPECT_NE(status.last().text.find("it was not deleted"), std::string::npos) << status.last().text;
}

TEST_F(Pop3PipelineDeleteTest, ManyDeletionsAgainstTheResponder) {
  // Against a real POP3 dialogue: 150 messages, every other one tagged, in
  // reads of odd sizes; the mailbox keeps exactly the others.
  std::vector<Pop3Responder::Message> box;
  // Even-numbered messages are tagged, 75 of 150, and served in reads of 13 bytes.
  for (int i = 1; i <= 150; ++i) {
    box.push_back({"id" + std::to_string(i), MakeMessage("m" + std::to_string(i)).text});
    if (i % 2 == 0) Tagged(box.back().uid, i, box.back().text, true);
  }
  Open(pop3_command::kDeleteMail);
  Serve(box, true, 13);
  EXPECT_EQ(Count("DELE"), 75);
  EXPECT_EQ(Count("UIDL"), 1);
  EXPECT_EQ(status.last().text, "Completed (75 Msg)");
  ASSERT_EQ(responder->mailbox().size(), 75u);
  // atoi after the "id" prefix gives the number; only odd numbers remain.
  for (const Pop3Responder::Message& kept : responder->mailbox()) EXPECT_EQ(std::atoi(kept.uid.c_str() + 2) % 2, 1);
  auto lock = store.Lock();
  // The store holds only the tagged records, and each is withdrawn.
  for (const MailMessage& record : store.messages()) EXPECT_EQ(record.withdrawn, 1);
}

}  // namespace
}  // namespace sorvane::mail::pop3_test
