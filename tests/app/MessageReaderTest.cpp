// The message window's work on the records, without widgets: stepping
// through a bin, the tags' special cases, what is fetched at opening, and
// the quarantine index as the viewer lists it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <fstream>

#include "app/MessageReader.h"
#include "app/QuarantineListModel.h"
#include "filter/MessageCategory.h"
#include "mail/QuarantineStore.h"
#include "parse/HeaderParser.h"
#include "support/FetchedMessage.h"
#include "support/ScratchFolder.h"

namespace sorvane::app {
namespace {

class MessageReaderTest : public ::testing::Test {
 protected:
  // The uid is "u" plus the subject, so each subject must be unique within a test. `junk` sets
  // both the junk tag and the junk bin.
  MessageKey Add(const std::string& subject, const std::string& category = "", bool junk = false) {
    auto lock = store.Lock();
    model::MailMessage& m = test::AddFetchedMessage(
        store, "u" + subject, "From: Ann <ann@example.com>\nTo: me@example.org\nSubject: " + subject + "\n\nHi.\n");
    parse::ParseHeaders(m);
    m.category = category;
    m.junkTag = m.junkBin = junk ? 1 : 0;
    m.classified = m.contentDone = 1;
    return KeyOf(m);
  }
  // Gives "none" when no message was found, so a missing result can be compared like a subject.
  std::string SubjectOf(const std::optional<MessageKey>& key) {
    if (!key) return "none";
    auto lock = store.Lock();
    return FindRecord(store, *key)->subject;
  }

  model::ListStore store;
  filter::Classifier classifier{store, {}};
  MessageReader reader{store, classifier};
};

// `ask` counts its calls and always answers false. A final count of 0 shows that no step here
// needed a question.
TEST_F(MessageReaderTest, NextInNewJunkStopsOnlyAtTheNewJunkCategories) {
  const MessageKey start = Add("start");
  Add("blacklisted", filter::category::kBlacklisted, true);
  Add("plain");
  const MessageKey spam = Add("spam", filter::category::kSpam, true);
  Add("image", filter::category::kImage, true);
  int asked = 0;
  auto ask = [&] { return ++asked, false; };
  // Starting from start, NewJunk passes over "blacklisted", although it is in the junk bin, and
  // over "plain", and stops at "spam".
  EXPECT_EQ(SubjectOf(reader.Next(start, model::Bin::NewJunk, ask)), "spam");
  EXPECT_EQ(SubjectOf(reader.Next(spam, model::Bin::NewJunk, ask)), "image");
  EXPECT_EQ(SubjectOf(reader.Next(spam, model::Bin::AllJunk, ask)), "image");
  // AllJunk does stop at the blacklisted record.
  EXPECT_EQ(SubjectOf(reader.Next(start, model::Bin::AllJunk, ask)), "blacklisted");
  EXPECT_EQ(asked, 0);
  // Previous from the first record wraps round to the last one added.
  EXPECT_EQ(SubjectOf(reader.Previous(start)), "image") << "from the first to the last";
}

TEST_F(MessageReaderTest, JunkOnARestoredMessageLeavesItsDeleteTag) {
  const MessageKey restored = Add("restored", filter::category::kRestored);
  const MessageKey plain = Add("plain");
  // A restored message goes to the junk bin but keeps no delete tag, while a plain one gets both.
  ASSERT_TRUE(reader.SetJunk(restored, true));
  ASSERT_TRUE(reader.SetJunk(plain, true));
  auto lock = store.Lock();
  EXPECT_TRUE(FindRecord(store, restored)->junkBin);
  EXPECT_FALSE(FindRecord(store, restored)->deleteTag);
  EXPECT_TRUE(FindRecord(store, plain)->deleteTag);
  // Marking as junk also puts the sender's address on the reject list.
  EXPECT_NE(store.FindAddress(store.rejectList, "ann@example.com"), nullptr);
}

// Trace of the table: a record that is incomplete at 950 of 1000 bytes is fetched whole. A hotmail
// address at 950 is not fetched, but at 500 it is. A record with an attachment is not fetched even
// at 500.
TEST_F(MessageReaderTest, OpeningFetchesWholeOnlyWhatNeedsIt) {
  struct Case {
    const char* name;
    const char* to;
    int64_t size;
    int64_t received;
    bool attachment;
    bool fetched;
  } cases[] = {
      {"incomplete", "me@example.org", 1000, 950, false, true},
      {"webmail nearly whole", "me@hotmail.com", 1000, 950, false, false},
      {"webmail far from whole", "me@hotmail.com", 1000, 500, false, true},
      {"with an attachment", "me@example.org", 1000, 500, true, false},
  };
  for (const Case& c : cases) {
    const MessageKey key = Add(c.name);
    {
      auto lock = store.Lock();
      model::MailMessage* m = FindRecord(store, key);
      m->toList = c.to;
      m->size = c.size;
      m->bytesReceived = c.received;
      m->hasAttachment = c.attachment ? 1 : 0;
    }
    EXPECT_EQ(reader.WantsWholeAtOpening(key), c.fetched) << c.name;
  }
}

TEST(QuarantineListModelTest, ListsTheIndexNewestFirstWithNamesAndAddressesApart) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  test::ScratchFolder folder;
  {
    std::ofstream index(folder.path() / mail::kIndexName, std::ios::binary);
    // The index has CRLF endings and a blank line between its two entries, and its first path is
    // quoted. The blank line must not become a row.
    index << "2026-12-01 \"/q/1.eml\" Spam 01/12/26 Acct:user@example.net From:\"Deal, Maker\" <Deals@Offers.example> "
             "Subject:Big deals\r\n"
          << "\r\n"
          << "2026-12-02 /q/2.eml - 02/12/26 Acct:user@example.net From:pills@pharma.example Subject:Cheap\r\n";
  }
  QuarantineListModel model(folder.path().string());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  ASSERT_EQ(model.rowCount(), 2);
  auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
  // The newest entry, the last line of the file, comes first, and its subject keeps the space
  // after "Subject:".
  EXPECT_EQ(cell(0, QuarantineListModel::Subject), " Cheap") << "the last line first";
  // A category of "-" shows as an empty cell and gets no colour.
  EXPECT_EQ(cell(0, QuarantineListModel::Category), "");
  EXPECT_FALSE(model.index(0, 0).data(Qt::BackgroundRole).isValid());
  // The display name loses its quotes, and the address is shown in lower case.
  EXPECT_EQ(cell(1, QuarantineListModel::From), "Deal, Maker");
  EXPECT_EQ(cell(1, QuarantineListModel::Address), "deals@offers.example");
  EXPECT_EQ(cell(1, QuarantineListModel::Account), "user@example.net");
  EXPECT_TRUE(model.index(1, 0).data(Qt::BackgroundRole).isValid()) << "Spam has its colour";
  // The path role gives the path without its quotes.
  EXPECT_EQ(model.index(1, 3).data(QuarantineListModel::PathRole).toString(), "/q/1.eml");

  std::filesystem::remove(folder.path() / mail::kIndexName);
  // When the index file has gone, Reload leaves the model empty rather than failing.
  model.Reload();
  EXPECT_EQ(model.rowCount(), 0) << "no index, no rows";
}

}  // namespace
}  // namespace sorvane::app
