// The list editors over the store's lists: the rows, sorting, finding, and
// changes that go through the list operations and re-mark held messages.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>

#include "app/AddressListModel.h"
#include "app/Engine.h"
#include "filter/Lists.h"
#include "model/ListDate.h"
#include "ui/ChecksumEditor.h"
#include "ui/ColourListView.h"
#include "ui/ListEditor.h"
#include "ui/SetupFixture.h"

namespace sorvane::ui {
namespace {

using Column = app::AddressListModel::Column;

// Returns the cell text from the view's model, so rows follow the current sort.
QString Shown(const ListEditor& editor, int row, int column) {
  return editor.view()->model()->index(row, column).data().toString();
}

int ShownRow(const ListEditor& editor, const QString& address) {
  for (int row = 0; row < editor.view()->model()->rowCount(); ++row)
    if (Shown(editor, row, Column::Address) == address) return row;
  return -1;
}

// The lists alone, without a program.
class ListEditorUnitTest : public ::testing::Test {
 protected:
  // The fields are set on front(), where this code expects AddEntry to have put the new entry;
  // every entry gets the same added date.
  void Add(model::AddressList& list, const std::string& text, const std::string& name, int count) {
    store.AddEntry(list, text);
    list.front().name = name;
    list.front().count = count;
    list.front().added = model::MakeDateTime({2026, 3, 4});
  }
  model::ListStore store;
  // Confirmation boxes are answered Yes unless a test changes the answer with AnswerWith.
  test::BoxAnswerer answerer{QMessageBox::Yes};
};

TEST_F(ListEditorUnitTest, RowsSortFindEditAndDelete) {
  Add(store.friendList, "bob@example.org", "Bob", 3);
  Add(store.friendList, "ann@example.com", "Ann", 12);
  Add(store.friendList, "nohost", "Local", 1);
  ListEditor editor(store, app::EditedList::Friends);
  ASSERT_EQ(editor.view()->model()->rowCount(), 3);
  // The editor opens sorted by name, descending: Local, Bob, Ann.
  EXPECT_EQ(Shown(editor, 0, Column::Name), "Local") << "opens by name, descending";
  EXPECT_EQ(Shown(editor, 2, Column::Name), "Ann");
  EXPECT_EQ(Shown(editor, 2, Column::Domain), "example.com");
  EXPECT_EQ(Shown(editor, 0, Column::Domain), "") << "no '@', no domain";
  EXPECT_FALSE(Shown(editor, 0, Column::Added).isEmpty());

  // Emits the header's click signal directly, without mouse events.
  editor.view()->horizontalHeader()->sectionClicked(Column::Name);
  EXPECT_EQ(Shown(editor, 0, Column::Name), "Ann") << "a click on the sorted column turns it ascending";
  editor.view()->horizontalHeader()->sectionClicked(Column::Count);
  // Sorted ascending by count as numbers, the rows go 1, 3, 12; compared as text, "12" would come
  // before "3".
  EXPECT_EQ(Shown(editor, 2, Column::Count), "12") << "counts compare as numbers, ascending kept";

  // FindNext matches regardless of case and selects exactly one row.
  ASSERT_TRUE(editor.FindNext("BOB"));
  EXPECT_EQ(editor.view()->SelectedSourceRows().size(), 1u);
  ASSERT_TRUE(editor.EditSelected("Robert", "Robert@Example.org"));
  // The edit lower-cases the address and replaces the old entry, so the row has to be looked up
  // again by its new text.
  const int edited = ShownRow(editor, "robert@example.org");
  ASSERT_GE(edited, 0) << "the new address replaces the old one, lower case";
  EXPECT_EQ(Shown(editor, edited, Column::Name), "Robert");
  EXPECT_EQ(store.friendList.FindExact("bob@example.org"), nullptr);

  editor.view()->selectAll();
  // With every row selected, one general confirmation is asked; answering Yes empties both the
  // list and the view.
  editor.DeleteSelected();
  EXPECT_EQ(answerer.boxes.back().text, "Are you sure you want to delete the selected entries?");
  EXPECT_TRUE(store.friendList.empty());
  EXPECT_EQ(editor.view()->model()->rowCount(), 0);
}

TEST_F(ListEditorUnitTest, UrlListsShowTheNameAsDomainAndContactsAskByAddress) {
  Add(store.urlList, "spam.example/offer", "spam.example", 2);
  {
    // Scoped so that the URL editor is gone before the contacts editor opens.
    ListEditor urls(store, app::EditedList::Urls);
    EXPECT_TRUE(urls.view()->isColumnHidden(Column::Name));
    EXPECT_EQ(Shown(urls, 0, Column::Domain), "spam.example");
    // An address holding a line break is refused, so the list keeps its one entry.
    urls.AddEntry("", "Line\nbreak.example/x");
    EXPECT_EQ(store.urlList.size(), 1u) << "a line break would split the file's line";
  }
  ListEditor contacts(store, app::EditedList::Contacts);
  EXPECT_EQ(contacts.windowTitle(), "Contacts");
  contacts.AddEntry("", "Carol@Example.net");
  ASSERT_EQ(contacts.view()->model()->rowCount(), 1);
  EXPECT_EQ(Shown(contacts, 0, Column::Address), "carol@example.net");
  contacts.view()->selectRow(0);
  answerer.AnswerWith(QMessageBox::No);
  contacts.DeleteSelected();
  // Deleting a single contact asks a confirmation that names its address.
  EXPECT_EQ(answerer.boxes.back().text, "Are you sure you want to delete this contact 'carol@example.net'?");
  EXPECT_EQ(store.contactList.size(), 1u) << "No keeps it";
}

TEST_F(ListEditorUnitTest, ChecksumsShowTheirSenderAndGoThroughTheListOperation) {
  // isLoading is set around the two AddChecksum calls and cleared before the editor opens.
  store.isLoading = true;
  filter::AddChecksum(store, 1234567, "pills@pharma.example", "Cheap pills", "");
  filter::AddChecksum(store, -42, "deals@bad.example", "Deals", "");
  store.isLoading = false;
  ChecksumEditor editor(store);
  ASSERT_EQ(editor.view()->model()->rowCount(), 2);
  int row = 0;
  while (row < 2 && editor.view()->model()->index(row, 0).data().toString() != "-42") ++row;
  ASSERT_LT(row, 2);
  EXPECT_EQ(editor.view()->model()->index(row, 1).data().toString(), "deals@bad.example");
  editor.view()->selectRow(row);
  // After the confirmation, the deletion goes through the list operation, so both the store and
  // the view lose the row.
  editor.DeleteSelected();
  EXPECT_EQ(answerer.boxes.back().text, "Are you sure you want to delete '-42'?");
  EXPECT_EQ(store.checksumList.size(), 1u);
  EXPECT_EQ(editor.view()->model()->rowCount(), 1);
}

// Runs with the mail server fixture and a started program, unlike the unit tests above.
class ListEditorTest : public SetupFixture {};

TEST_F(ListEditorTest, ABlacklistWildcardReMarksTheHeldMessages) {
  server.AddMessage(Mail("Deals <deals@bad.example>", "Weekly deals", "Buy."));
  server.AddMessage(Mail("News <news@bad.example>", "Newsletter", "Read."));
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  WriteDataFolder();
  StartProgram();
  app::Engine& engine = *program->engine();
  ListEditor editor(engine.store(), app::EditedList::Blacklist);
  // One wildcard entry re-marks every held message from bad.example at once: both get the
  // Blacklisted category and Weekly deals is tagged for deletion, while Ann's message is left
  // alone; all of this is checked under the store lock.
  editor.AddEntry("", "*@bad.example");
  {
    auto lock = engine.store().Lock();
    EXPECT_EQ(Record("Weekly deals")->category, "Blacklisted");
    EXPECT_EQ(Record("Newsletter")->category, "Blacklisted");
    EXPECT_EQ(Record("Weekly deals")->deleteTag, 1);
    EXPECT_NE(Record("Lunch on Friday")->category, "Blacklisted");
  }
  ASSERT_GE(ShownRow(editor, "*@bad.example"), 0);
  // For a wildcard address, the Domain column shows the part after the '@'.
  EXPECT_EQ(Shown(editor, ShownRow(editor, "*@bad.example"), Column::Domain), "bad.example");
}

}  // namespace
}  // namespace sorvane::ui
