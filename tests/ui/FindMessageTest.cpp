// "Find Message" on the main window over a real Dovecot mailbox: headers
// and text, the shown bin, the end of the list and starting over.
#include <QApplication>
#include <QInputDialog>
#include <QTest>
#include <QTimer>

#include "ui/FindMessage.h"
#include "ui/MainWindow.h"
#include "ui/MessageTable.h"
#include "ui/ReadingFixture.h"

namespace sorvane::ui {
namespace {

class FindMessageTest : public ReadingFixture {
 protected:
  // Three messages hold "quarterly" in different places: the first in its subject in upper case,
  // the second and third only in their text, in that order on the server. Setup returns early when
  // the base setup was skipped or failed, so no server work runs.
  void SetUp() override {
    ReadingFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    server.AddMessage(Mail("Ann Lee <ann@example.com>", "QUARTERLY REPORT", "Numbers next week."));
    server.AddMessage(Mail("Bob Ray <bob@example.org>", "Lunch", "Bring the quarterly figures."));
    server.AddMessage(Mail("Cy Doe <cy@example.net>", "Old news", "The quarterly meeting moved."));
    WriteDataFolder();
    StartProgram();
  }
  // Gives the subject of the table's current message, read under the store's lock; it is empty
  // when nothing is selected or the key has no record.
  std::string Selected() {
    const std::optional<app::MessageKey> key = Table().CurrentKey();
    if (!key) return {};
    auto lock = Engine().store().Lock();
    const model::MailMessage* m = app::FindRecord(Engine().store(), *key);
    return m == nullptr ? std::string() : m->subject;
  }
  FindMessage& Finder() { return *program->window()->finder(); }
};

TEST_F(FindMessageTest, FindsHeadersThenTextAndStartsOverAfterTheEnd) {
  Finder().FindFromTop("quarterly");
  EXPECT_EQ(Selected(), "QUARTERLY REPORT") << "the subject, without regard to case";
  // F3 on the table runs the same find-next as the finder.
  QTest::keyClick(Table().viewport(), Qt::Key_F3);
  EXPECT_EQ(Selected(), "Lunch") << "found in the text alone";
  Finder().FindNext();
  EXPECT_EQ(Selected(), "Old news");
  EXPECT_TRUE(answerer.boxes.empty());
  Finder().FindNext();
  // Past the last match, one "Not Found" box is shown and the selection does not move.
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].title, "Not Found");
  EXPECT_EQ(answerer.boxes[0].text, "No more instances of 'QUARTERLY' found.");
  Finder().FindNext();
  EXPECT_EQ(Selected(), "QUARTERLY REPORT") << "the next search starts from the top";
}

TEST_F(FindMessageTest, PassesOverMessagesTheBinHides) {
  {
    auto lock = Engine().store().Lock();
    // A deleteTag of 1 puts only "Lunch" into the Deleted bin; the lock is released before
    // ChooseBin and the search run.
    Record("Lunch")->deleteTag = 1;
  }
  program->window()->ChooseBin(model::Bin::Deleted);
  Finder().FindFromTop("quarterly");
  EXPECT_EQ(Selected(), "Lunch");
  Finder().FindNext();
  EXPECT_EQ(answerer.boxes.size(), 1u) << "the other matches are not in the Deleted bin";
}

TEST_F(FindMessageTest, CtrlFAsksForTheText) {
  // The timer fires while the input dialog opened by Ctrl+F is modal; if no QInputDialog is active
  // at that moment, nothing is entered and the selection check fails.
  QTimer::singleShot(100, [] {
    if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      dialog->setTextValue("old NEWS");
      dialog->accept();
    }
  });
  QTest::keyClick(program->window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Selected(), "Old news");
}

}  // namespace
}  // namespace sorvane::ui
