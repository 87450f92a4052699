#include "store/MessageCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filter/Classifier.h"
#include "filter/Lists.h"
#include "model/StatusFlags.h"
#include "store/CachedRecord.h"
#include "support/DataFolder.h"
#include "support/FetchedMessage.h"
#include "support/Files.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;
using model::MailMessage;

const std::set<std::string> kAccounts = {"Home", "Work"};

std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
  return "Received: from relay ([192.0.2.7]) by mx.example.org\r\nFrom: " + from +
         "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject + "@example.net>\r\n\r\n" +
         body;
}

// One run of the program: a store with its status list, and the cache file
// of the current folder.
struct ProgramRun {
  ProgramRun() : lock(store.Lock()) {}

  MailMessage& Fetch(const std::string& uid, const std::string& text, const std::string& account = "Home") {
    MailMessage& m = test::AddFetchedMessage(store, uid, text, account);
    while (classifier.ClassifyStep(&m, lock) != 0) {
    }
    return m;
  }
  MessageCache::LoadReport Load() { return cache.Load(store, kAccounts); }
  MessageCache::SaveReport Save() {
    std::string problem;
    MessageCache::SaveReport report = cache.Save(store, problem);
    EXPECT_EQ(problem, "");
    return report;
  }
  // The status list as Status.dat carries it to the next run.
  void TakeStatusFrom(const ProgramRun& before) {
    for (const model::StatusEntry& entry : before.store.statusList) store.statusList.PushFront(entry);
  }
  MailMessage* Find(const std::string& uid, const std::string& account = "Home") {
    return store.FindAccountMessage(uid, account);
  }

  model::ListStore store;
  std::unique_lock<std::mutex> lock;
  filter::Classifier classifier{store, {}};
  MessageCache cache{kMessageCacheFileName};
};

// Every value the cache keeps comes back, on a record that has its headers
// and is not classified again; what the next check finds out again does not.
TEST(MessageCache, ARecordComesBackAsTheEngineLeftIt) {
  test::DataFolder folder;
  ProgramRun first;
  MailMessage& junk =
      first.Fetch("u1", Mail("Deals <deals@spam.example>", "Cheap V1agra", "Go to http://www.spam.example/buy now\r\n"));
  ASSERT_EQ(junk.category, "Spam");
  junk.serverNumber = 12;
  junk.idChecked = 1;
  junk.messageId = "MESSAGE-ID: <X>";
  junk.mark = "Y";
  junk.colour = 0x112233;
  junk.quarantined = 1;
  first.store.UpdateStatus(junk);
  const MailMessage saved = junk;
  first.Fetch("u2", Mail("Ann <ann@example.com>", "Lunch", "Friday?\r\n"), "Work");
  EXPECT_EQ(first.Save().written, 2);
  EXPECT_EQ(fs::status(kMessageCacheFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ProgramRun next;
  next.TakeStatusFrom(first);
  const MessageCache::LoadReport report = next.Load();
  EXPECT_EQ(report.records, 2);
  EXPECT_EQ(report.unusable, 0);
  EXPECT_EQ(report.problem, "");
  ASSERT_EQ(next.store.messages().size(), 2u);
  EXPECT_EQ(next.store.messages().front().uid, "u1");  // the order they were first written in
  const MailMessage& m = *next.Find("u1");
  for (auto field : {&MailMessage::rawText, &MailMessage::headerText, &MailMessage::bodyText, &MailMessage::subject,
                     &MailMessage::subjectDisplay, &MailMessage::fromNameDisplay, &MailMessage::toListDisplay,
                     &MailMessage::toList, &MailMessage::fromField, &MailMessage::fromName, &MailMessage::fromAddress,
                     &MailMessage::dateDisplay, &MailMessage::dateHeader, &MailMessage::boundary,
                     &MailMessage::transferEncoding, &MailMessage::attachmentName, &MailMessage::category,
                     &MailMessage::reason, &MailMessage::mark})
    EXPECT_EQ(m.*field, saved.*field);
  for (auto field : {&MailMessage::textComplete, &MailMessage::hasAttachment, &MailMessage::headersParsed,
                     &MailMessage::rulesDone, &MailMessage::contentDone, &MailMessage::dnsblDone,
                     &MailMessage::classified, &MailMessage::quarantined, &MailMessage::junkTag, &MailMessage::junkBin,
                     &MailMessage::friendTag, &MailMessage::acceptTag, &MailMessage::deleteTag,
                     &MailMessage::restoredFlag, &MailMessage::keepFlag})
    EXPECT_EQ(m.*field, saved.*field);
  EXPECT_EQ(m.size, saved.size);
  EXPECT_EQ(m.bytesReceived, saved.bytesReceived);
  EXPECT_EQ(m.checksum, saved.checksum);
  // Filed under it, so that a junk checksum learned later finds it.
  EXPECT_EQ(next.store.MessagesWithChecksum(m.checksum), std::vector<MailMessage*>{next.Find("u1")});
  EXPECT_EQ(m.colour, saved.colour);
  ASSERT_EQ(m.urls.size(), saved.urls.size());
  for (size_t i = 0; i < m.urls.size(); ++i) EXPECT_EQ(m.urls[i].text, saved.urls[i].text);
  ASSERT_EQ(m.relayIps.size(), 1u);
  EXPECT_EQ(m.relayIps[0].text, "192.0.2.7");
  EXPECT_EQ(m.hasHeaders, 1);
  EXPECT_EQ(m.analysisReleased, 1);
  EXPECT_EQ(m.serverNumber, 0);
  EXPECT_EQ(m.idChecked, 0);
  EXPECT_EQ(m.messageId, "");
  EXPECT_EQ(next.store.FindStatus("u1"), model::StatusFlags(saved));
  EXPECT_EQ(next.classifier.ClassifyStep(next.Find("u1"), next.lock), 0);  // nothing left to do
  EXPECT_NE(next.Find("u2", "Work"), nullptr);

  // An account that is not loaded loses its rows at the next save.
  ProgramRun third;
  EXPECT_EQ(third.cache.Load(third.store, {"Home"}).records, 1);
  EXPECT_EQ(third.Save().removed, 1);
}

TEST(MessageCache, OnlyChangedRecordsAreWrittenAndRecordsNoLongerHeldAreRemoved) {
  test::DataFolder folder;
  ProgramRun run;
  MailMessage& a = run.Fetch("a", Mail("Ann <ann@example.com>", "One", "Words.\r\n"));
  MailMessage& b = run.Fetch("b", Mail("Bob <bob@example.com>", "Two", "More words.\r\n"));
  MailMessage& c = run.Fetch("c", Mail("Cy <cy@example.com>", "Three", "Yet more.\r\n"));
  run.store.FindOrAddMessage("fetching", "Home");  // no headers yet
  MailMessage& provisional = run.Fetch("!-!", Mail("Di <di@example.com>", "Four", "Text.\r\n"));
  EXPECT_EQ(run.Save().written, 3);
  EXPECT_EQ(run.Save().written, 0);

  a.deleteTag = 1;
  run.store.UpdateStatus(a);
  b.withdrawn = 1;
  const std::string cHeaderFetch = c.rawText;
  c.rawText = std::string(kMaxCachedRawText + 1, 'x');  // retrieved whole: its row stays as it was
  provisional.withdrawn = 1;
  MessageCache::SaveReport report = run.Save();
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(report.removed, 1);
  EXPECT_EQ(run.Save().written, 0);

  ProgramRun next;
  next.TakeStatusFrom(run);
  EXPECT_EQ(next.Load().records, 2);
  ASSERT_NE(next.Find("a"), nullptr);
  EXPECT_EQ(next.Find("a")->deleteTag, 1);
  EXPECT_EQ(next.Find("b"), nullptr);
  ASSERT_NE(next.Find("c"), nullptr);
  EXPECT_EQ(next.Find("c")->rawText, cHeaderFetch);
}

// The status list decides the tags: a record whose cached letters differ
// from it keeps its texts and is classified again as a new one would be.
TEST(MessageCache, TagsThatDisagreeWithTheStatusListAreTakenFromItAndTheRecordClassifiedAgain) {
  test::DataFolder folder;
  ProgramRun first;
  first.Fetch("u1", Mail("Deals <deals@spam.example>", "Cheap V1agra", "Buy.\r\n"));
  first.Fetch("u2", Mail("Ann <ann@example.com>", "Lunch", "Friday?\r\n"));
  first.Save();

  ProgramRun next;
  next.store.AddStatusLine("01/01/30 F u1");  // the user made the sender a friend meanwhile
  next.store.AddStatusLine("01/01/30 - u2");  // agrees: no letters either way
  next.Load();
  MailMessage& friendly = *next.Find("u1");
  EXPECT_EQ(friendly.friendTag, 1);
  EXPECT_EQ(friendly.junkTag, 0);
  EXPECT_EQ(friendly.classified, 0);
  EXPECT_EQ(friendly.category, "");
  EXPECT_EQ(friendly.headersParsed, 1);
  EXPECT_EQ(friendly.subject, "Cheap V1agra");
  EXPECT_EQ(next.Find("u2")->classified, 1);
  filter::AddFriend(next.store, "deals@spam.example");  // as friend.dat carries it
  while (next.classifier.ClassifyStep(&friendly, next.lock) != 0) {
  }
  EXPECT_EQ(friendly.classified, 1);
  EXPECT_EQ(friendly.category, "Friend");
  EXPECT_EQ(friendly.junkTag, 0);
  EXPECT_NE(friendly.checksum, 0);
}

// Whatever is wrong with the file, the run goes on: the cache is made anew
// (the reason given) or the rows it cannot use are skipped (counted), and
// the records it still has come back.
TEST(MessageCache, AFileThatCannotBeUsedIsRebuiltOrItsBadRowsSkipped) {
  struct Case {
    const char* what;
    std::string sql;   // run on the saved file, when set
    std::string file;  // the file's bytes instead, when set
    bool rebuilt;
    int records;  // of the two saved
  };
  const std::string big(kMaxCachedRowBytes + 1, 'x');
  const Case cases[] = {
      {"not a database", "", "From: someone\r\n\r\nnot a database\r\n", true, 0},
      {"another version", "PRAGMA user_version = 99", "", true, 0},
      {"another table of the same name", "DROP TABLE messages; CREATE TABLE messages(x)", "", true, 0},
      {"a value longer than any row may be", "UPDATE messages SET bodyText = '" + big + "' WHERE uid = CAST('u2' AS BLOB)", "",
       true, 0},
      {"a flag that is not one", "UPDATE messages SET junkTag = 7 WHERE uid = CAST('u2' AS BLOB)", "", false, 1},
      {"a negative size", "UPDATE messages SET size = -1 WHERE uid = CAST('u2' AS BLOB)", "", false, 1},
      {"a raw text longer than a header fetch keeps",
       "UPDATE messages SET rawText = zeroblob(" + std::to_string(kMaxCachedRawText + 1) + ") WHERE uid = CAST('u2' AS BLOB)", "",
       false, 1},
      {"an empty uid", "UPDATE messages SET uid = '' WHERE uid = CAST('u2' AS BLOB)", "", false, 1},
      {"a provisional uid", "UPDATE messages SET uid = '!-!' WHERE uid = CAST('u2' AS BLOB)", "", false, 1},
      {"more links than a body gives",
       "UPDATE messages SET urls = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= " +
           std::to_string(kMaxCachedListEntries) + ") SELECT group_concat('http://a/', char(10)) FROM n) " +
           "WHERE uid = CAST('u2' AS BLOB)",
       "", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DataFolder folder;
    {
      ProgramRun first;
      first.Fetch("u1", Mail("Ann <ann@example.com>", "One", "Words.\r\n"));
      first.Fetch("u2", Mail("Bob <bob@example.com>", "Two", "http://www.b.example/x\r\nMore.\r\n"));
      first.Save();
    }
    if (!c.file.empty()) test::WriteFile(kMessageCacheFileName, c.file);
    if (!c.sql.empty()) {
      std::string problem;
      auto database =
          SqliteDatabase::OpenOrRebuild(kMessageCacheFileName, kMessageCacheVersion, CachedRecordSchema(), problem);
      ASSERT_NE(database, nullptr);
      ASSERT_TRUE(database->Execute(c.sql)) << database->lastError();
    }
    ProgramRun next;
    const MessageCache::LoadReport report = next.Load();
    EXPECT_EQ(!report.problem.empty(), c.rebuilt) << report.problem;
    EXPECT_EQ(report.records, c.records);
    EXPECT_EQ(report.unusable, c.rebuilt ? 0 : 1);
    EXPECT_EQ(next.store.messages().size(), static_cast<size_t>(c.records));

    // The next save leaves a file that holds what the run holds.
    next.Fetch("u3", Mail("Cy <cy@example.com>", "Three", "Text.\r\n"));
    next.Save();
    ProgramRun after;
    const MessageCache::LoadReport again = after.Load();
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.unusable, 0);
    EXPECT_EQ(again.records, c.records + 1);
  }
}

}  // namespace
}  // namespace sorvane::store
