/*
 * Drives MessageListModel over a real ListStore and reads its cells, roles and signals the way a
 * view would. Records are added under the store's lock and classified by hand, then Refresh copies
 * the store into rows. The fixture's QAbstractItemModelTester watches every change and warns when
 * the model breaks Qt's model rules. The last test wraps the model in MessageFilterModel to check
 * the bin, text and sort rules.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include "app/MessageListModel.h"
#include "app/TagCommands.h"
#include "filter/MessageCategory.h"
#include "parse/HeaderParser.h"
#include "support/FetchedMessage.h"

namespace sorvane::app {
namespace {

using Column = MessageListModel::Column;

// Builds a minimal mail. `extra` ends up after Date and before the blank line, so it is read as
// more headers.
std::string Mail(const std::string& from, const std::string& subject, const std::string& extra = "") {
  return "From: " + from + "\nSubject: " + subject + "\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n" + extra + "\nHi.\n";
}

// Members are built in declaration order, so the QCoreApplication exists before the model and its
// tester do.
class MessageListModelTest : public ::testing::Test {
 protected:
  // A record as the engine leaves it once it is classified.
  model::MailMessage& Add(const std::string& uid, const std::string& subject, const std::string& category = "") {
    // The lock is held while the record is created and filled in, so no refresh can see it
    // half-made.
    auto lock = store.Lock();
    model::MailMessage& m = test::AddFetchedMessage(store, uid, Mail("Ann <ann@example.com>", subject));
    parse::ParseHeaders(m);
    m.category = category;
    m.classified = 1;
    // The size depends on the uid, for example "u3" gives 1002, which the sort test relies on.
    m.size = 1000 + static_cast<int>(uid.size());
    return m;
  }
  QString Cell(int row, Column column) { return model.index(row, column).data().toString(); }

  int argc = 0;
  QCoreApplication app{argc, nullptr};
  model::ListStore store;
  MessageListModel model{store};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(MessageListModelTest, CellsSayWhatTheEngineHasDoneSoFar) {
  {
    auto lock = store.Lock();
    // The first record has no headers, so it shows as a downloading row. The "!-!" record is never
    // given a row, which is why four rows are expected and not five.
    store.FindOrAddMessage("pending", "Home");  // no headers yet
    store.FindOrAddMessage("!-!", "Home");      // provisional: no row
  }
  model::MailMessage& unclassified = Add("u1", "Hello");
  unclassified.classified = 0;
  model::MailMessage& accepted = Add("u2", "Minutes");
  accepted.acceptTag = 1;
  model::MailMessage& spam = Add("u3", "Offer", filter::category::kSpam);
  spam.junkTag = spam.junkBin = spam.deleteTag = 1;
  spam.mark = "Y";
  // The rows are pending, u1, u2 and u3, in the store's order.
  model.Refresh();

  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(Cell(0, Column::Address), "<DOWNLOADING>");
  EXPECT_EQ(Cell(0, Column::Subject), "<DOWNLOADING>");
  EXPECT_EQ(Cell(1, Column::Category), "<PROCESSING>");
  EXPECT_EQ(Cell(1, Column::Read), "*");
  EXPECT_EQ(Cell(2, Column::Category), "Accepted");
  EXPECT_EQ(Cell(3, Column::Category), "Spam");
  EXPECT_EQ(Cell(3, Column::Delete), "X");
  EXPECT_EQ(Cell(3, Column::Read), " ");
  EXPECT_EQ(model.index(3, 0).data(MessageListModel::UidRole).toString(), "u3");
  EXPECT_TRUE(model.index(3, 0).data(Qt::BackgroundRole).value<QColor>().isValid());
  // Only a spam row gets a background colour; an unclassified row has none.
  EXPECT_FALSE(model.index(1, 0).data(Qt::BackgroundRole).isValid());

  // In simple mode the same Spam record reads "Junk".
  model.SetShowSimple(true);
  model.Refresh();
  EXPECT_EQ(Cell(3, Column::Category), "Junk");
}

// Encoded words show as their characters, converted from the character set
// they name, with the text around them.
TEST_F(MessageListModelTest, HeadersShowAsAPersonReadsThem) {
  {
    auto lock = store.Lock();
    model::MailMessage& m = test::AddFetchedMessage(
        store, "u1", Mail("=?utf-8?B?Sm9zw6k=?= <jose@example.es>", "Re: =?iso-8859-1?Q?R=E9union_du_comit=E9?="));
    parse::ParseHeaders(m);
    m.classified = 1;
  }
  model.Refresh();
  EXPECT_EQ(Cell(0, Column::Subject), QString::fromUtf8("Re: Réunion du comité"));
  EXPECT_EQ(Cell(0, Column::From), QString::fromUtf8("José"));
}

// A refresh signals only what changed, so a view keeps its selection and
// its scroll position through a check.
TEST_F(MessageListModelTest, ARefreshSignalsOnlyTheRowsThatChanged) {
  // This makes five rows, u0 to u4.
  for (int i = 0; i < 5; ++i) Add("u" + std::to_string(i), "Subject " + std::to_string(i));
  model.Refresh();
  QPersistentModelIndex selected = model.index(3, Column::Subject);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // A refresh with nothing changed must send no signal at all.
  model.Refresh();
  EXPECT_EQ(changed.count() + inserted.count() + removed.count(), 0);

  {
    auto lock = store.Lock();
    auto it = std::next(store.messages().begin(), 1);
    it->category = filter::category::kSpam;  // row 1 changes
    // The erase removes u2, the record at row 2.
    store.messages().erase(std::next(store.messages().begin(), 2));  // row 2 goes
  }
  Add("u9", "Newcomer");
  model.Refresh();

  // Trace: u1 changed in place (row 1), u2 was removed (row 2), and the rows are now u0, u1, u3,
  // u4. So u9 is inserted at row 4, and the persistent index that pointed at u3 moves from row 3
  // to row 2.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 2);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 4);
  EXPECT_EQ(reset.count(), 0);
  ASSERT_TRUE(selected.isValid());
  EXPECT_EQ(selected.data().toString(), "Subject 3");
  // RowOf finds the moved row through the key of account, number and uid.
  EXPECT_EQ(model.RowOf({"Home", selected.data(MessageListModel::NumberRole).toInt(), "u3"}), selected.row());
  EXPECT_EQ(Cell(4, Column::Subject), "Newcomer");
}

// Numbers are given again as records go, and two servers may use the same
// uid: only the account tells such records apart.
TEST_F(MessageListModelTest, TheRowKeyHoldsTheAccount) {
  // The two records share uid "1" and number 7 and differ only in their accounts, Home and Work.
  model::MailMessage* records[2];
  {
    auto lock = store.Lock();
    records[0] = &test::AddFetchedMessage(store, "1", Mail("Ann <ann@example.com>", "At home"), "Home");
    records[1] = &test::AddFetchedMessage(store, "1", Mail("Bob <bob@example.com>", "At work"), "Work");
    for (model::MailMessage* m : records) {
      parse::ParseHeaders(*m);
      m->number = 7;
    }
  }
  model.Refresh();
  ASSERT_EQ(model.rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    // The key is rebuilt from the roles alone, so each role must carry the record's own value.
    const MessageKey key{model.index(row, 0).data(MessageListModel::AccountRole).toString().toStdString(),
                         model.index(row, 0).data(MessageListModel::NumberRole).toInt(),
                         model.index(row, 0).data(MessageListModel::UidRole).toString().toStdString()};
    EXPECT_EQ(model.RowOf(key), row);
    auto lock = store.Lock();
    EXPECT_EQ(FindRecord(store, key), records[row]);
  }
  auto lock = store.Lock();
  // The same number and uid under an unknown account match nothing.
  EXPECT_EQ(FindRecord(store, {"Elsewhere", 7, "1"}), nullptr);
}

// "Cheap pills" is the only junk-bin record. "Friday report" has an accept tag, so only "Lunch on
// Friday" is unmarked.
TEST_F(MessageListModelTest, TheFilterShowsOneBinAndSortsByValue) {
  model::MailMessage& junk = Add("u1", "Cheap pills", filter::category::kSpam);
  junk.junkTag = junk.junkBin = 1;
  junk.size = 20000;
  Add("u2", "Lunch on Friday").size = 300;
  Add("u3", "Friday report").acceptTag = 1;
  model.Refresh();
  MessageFilterModel filter;
  filter.setSourceModel(&model);

  auto subjects = [&] {
    std::vector<QString> shown;
    for (int row = 0; row < filter.rowCount(); ++row) shown.push_back(filter.index(row, Column::Subject).data().toString());
    return shown;
  };
  filter.SetBin(model::Bin::AllJunk);
  EXPECT_EQ(subjects(), std::vector<QString>{"Cheap pills"});
  filter.SetBin(model::Bin::Unmarked);
  EXPECT_EQ(subjects(), std::vector<QString>{"Lunch on Friday"});
  filter.SetBin(model::Bin::AllMessages);
  // The search text "friday" matches both Friday subjects whatever their case, and they keep their
  // source order.
  filter.SetText("friday");
  EXPECT_EQ(subjects(), (std::vector<QString>{"Lunch on Friday", "Friday report"}));
  filter.SetText("");
  // The sizes 20000, 1002 (u3) and 300 are compared as numbers; compared as text, "300" would come
  // before "20000".
  filter.sort(Column::Size, Qt::DescendingOrder);  // 20000 before 1002, numerically
  EXPECT_EQ(subjects(), (std::vector<QString>{"Cheap pills", "Friday report", "Lunch on Friday"}));
}

}  // namespace
}  // namespace sorvane::app
