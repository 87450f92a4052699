// The quarantine viewer on the copies a real deletion on Dovecot left: the
// list, a restore through a real SMTP server that delivers into the same
// mailbox, a permanent delete, selecting all, and viewing a copy.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/MessageReader.h"
#include "integration/SmtpTestServer.h"
#include "mail/QuarantineStore.h"
#include "support/Files.h"
#include "ui/ColourListView.h"
#include "ui/MainWindow.h"
#include "ui/MessageWindow.h"
#include "ui/QuarantineViewer.h"
#include "ui/ReadingFixture.h"
#include "ui/WindowUi.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Column = app::QuarantineListModel::Column;

// Adds a plain SMTP server that delivers into the Dovecot user's mail folder. A restored message
// therefore lands in the same mailbox the program reads.
class QuarantineViewerTest : public ReadingFixture {
 protected:
  void SetUp() override {
    ReadingFixture::SetUp();
    // The base SetUp may have skipped the test (no Dovecot) or failed; returning here avoids
    // starting SMTP in either case.
    if (IsSkipped() || HasFailure()) return;
    if (std::string reason = integration::SmtpTestServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(smtp.Start(integration::SmtpTestServer::Mode::Plain,
                           server.dir() + "/mail/" + integration::DovecotServer::kUser, server.certFile(),
                           server.keyFile()))
        << smtp.error();
  }

  // Three messages on the server; the two junk ones are deleted with copies kept.
  void DeleteTwoWithCopies() {
    // The sender's address is in mixed case so the list's lower-cased Address column can be
    // checked.
    server.AddMessage(Mail("Pills <Pills@Pharma.example>", "Cheap pills", "Order now."));
    server.AddMessage(Mail("\"Deal Maker\" <deals@offers.example>", "Big deals", "Buy."));
    server.AddMessage(Mail("Ann Lee <ann@example.com>", "Lunch", "See you at noon."));
    // The program's SMTP server is set to a bare host:port, meaning no connection security, on the
    // test server's port.
    WriteDataFolder([&](model::ListStore&, store::AppConfig& config) {
      config.smtpServer = "127.0.0.1:" + std::to_string(smtp.port());
    });
    StartProgram();
    {
      // The deleteTag changes are made while holding the store lock. The lock is released when the
      // block ends, before RemoveDeleted runs.
      auto lock = Engine().store().Lock();
      for (const char* subject : {"Cheap pills", "Big deals"}) Record(subject)->deleteTag = 1;
    }
    // Counting logged-out sessions first lets the wait detect the end of the deleting session
    // rather than an earlier one.
    const int sessions = server.LoggedOutSessions();
    program->window()->RemoveDeleted();
    ASSERT_TRUE(test::WaitFor([&] { return server.LoggedOutSessions() > sessions; }, 60s));
    ASSERT_TRUE(test::WaitFor([&] { return Engine().driver().AllWorkersIdle(); }, 60s));
    // One file left means both junk messages were deleted and only "Lunch" remains.
    ASSERT_EQ(server.MessageFiles().size(), 1u) << server.Diagnostics();
  }

  // Subject cells begin with a space, hence the " " + subject comparison. The function returns -1
  // when no row matches.
  int RowOf(QuarantineViewer& viewer, const QString& subject) {
    QAbstractItemModel* shown = viewer.list()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
      if (shown->index(row, Column::Subject).data().toString() == " " + subject) return row;
    return -1;
  }
  QString Cell(QuarantineViewer& viewer, int row, Column column) {
    return viewer.list()->model()->index(row, column).data().toString();
  }
  std::string IndexText() {
    return test::ReadFile(folder.path() / "Quarantine" / mail::kIndexName);
  }

  integration::SmtpTestServer smtp;
};

TEST_F(QuarantineViewerTest, ListsTheCopiesRestoresOneAndDeletesAnother) {
  DeleteTwoWithCopies();
  QuarantineViewer viewer(Engine(), *program->ui(), program->window());
  viewer.show();
  ASSERT_EQ(viewer.list()->model()->rowCount(), 2) << IndexText();
  const int pills = RowOf(viewer, "Cheap pills");
  ASSERT_GE(pills, 0);
  EXPECT_EQ(Cell(viewer, pills, Column::Address), "pills@pharma.example") << "lower case";
  EXPECT_EQ(Cell(viewer, RowOf(viewer, "Big deals"), Column::From), "Deal Maker") << "without its double quotes";
  EXPECT_EQ(Cell(viewer, pills, Column::Account), "user@example.net");
  // PathRole gives the copy's file on disk, kept so the permanent delete can be checked against
  // it.
  const std::string dealsPath =
      viewer.list()->model()->index(RowOf(viewer, "Big deals"), 0).data(app::QuarantineListModel::PathRole)
          .toString().toStdString();
  ASSERT_TRUE(fs::exists(dealsPath));

  viewer.list()->selectRow(pills);
  // The restore sends the selected copy through SMTP as exactly one delivery. The row stays in the
  // list, and its category becomes "Restored".
  viewer.RestoreSelected();
  ASSERT_EQ(smtp.Deliveries().size(), 1u) << smtp.LogText() << answerer.Transcript().toStdString();
  bool arrived = false;
  for (const std::string& text : server.MessageTexts())
    arrived = arrived || (text.rfind("Restored: by Sorvane\n", 0) == 0 && text.find("Cheap pills") != std::string::npos);
  EXPECT_TRUE(arrived) << "the copy is back in the Dovecot mailbox";
  EXPECT_EQ(Cell(viewer, RowOf(viewer, "Cheap pills"), Column::Category), "Restored");

  viewer.list()->selectRow(RowOf(viewer, "Big deals"));
  // The permanent delete removes the copy's file and its index entry, leaves the other entry, and
  // drops the row.
  viewer.DeleteSelected();
  EXPECT_FALSE(fs::exists(dealsPath));
  EXPECT_EQ(IndexText().find("Big deals"), std::string::npos);
  EXPECT_NE(IndexText().find("Cheap pills"), std::string::npos);
  EXPECT_EQ(viewer.list()->model()->rowCount(), 1);
  EXPECT_TRUE(answerer.boxes.empty()) << "deleting asks nothing";
}

TEST_F(QuarantineViewerTest, SelectAllTogglesAndADoubleClickShowsTheCopy) {
  DeleteTwoWithCopies();
  QuarantineViewer viewer(Engine(), *program->ui(), program->window());
  viewer.show();
  viewer.list()->clearSelection();
  // The button's label follows the selection: "Select All" when nothing is selected, "Deselect
  // All" otherwise.
  EXPECT_EQ(viewer.selectButton()->text(), "Select All");
  viewer.selectButton()->click();
  EXPECT_EQ(viewer.list()->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(viewer.selectButton()->text(), "Deselect All");
  viewer.selectButton()->click();
  EXPECT_FALSE(viewer.list()->selectionModel()->hasSelection());
  EXPECT_EQ(viewer.selectButton()->text(), "Select All");
  viewer.list()->selectRow(0);
  EXPECT_EQ(viewer.selectButton()->text(), "Deselect All") << "the user's own selection counts too";

  // The copy in the quarantined view: it cannot step; a Junk tag given there reaches the index.
  QString subject;
  bool stepsHidden = false;
  // ViewRow opens a modal window and blocks until it closes, so the window is inspected and closed
  // from a timer 100 ms later. If no modal window exists by then, nothing is recorded and the
  // expectations fail.
  QTimer::singleShot(100, [&] {
    auto* window = qobject_cast<MessageWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    subject = window->subjectField()->text();
    stepsHidden = window->nextButton()->isHidden() && window->previousButton()->isHidden() &&
                  window->acceptButton()->isHidden() && window->deleteButton()->isHidden();
    // The Junk box is clicked only when it is unchecked, so the copy ends up tagged Junk either
    // way.
    if (!window->junkBox()->isChecked()) window->junkBox()->click();
    window->accept();
  });
  const int row = RowOf(viewer, "Big deals");
  viewer.ViewRow(row);
  EXPECT_EQ(subject, "Big deals");
  EXPECT_TRUE(stepsHidden);
  EXPECT_EQ(Cell(viewer, RowOf(viewer, "Big deals"), Column::Category), "Junk") << "the tag given in the window";
  auto lock = Engine().store().Lock();
  // The detached key's uid must not appear among the server messages' statuses.
  EXPECT_EQ(Engine().store().statusList.Find(app::MessageReader::kDetachedKey.uid), nullptr)
      << "the copy's tags stay out of the server messages' status list";
}

TEST_F(QuarantineViewerTest, AColumnTitleSortsTheList) {
  DeleteTwoWithCopies();
  QuarantineViewer viewer(Engine(), *program->ui(), program->window());
  viewer.show();
  // Sorting the Subject column ascending puts " Big deals" first ('B' before 'C'); descending puts
  // " Cheap pills" first.
  viewer.list()->SortBy(Column::Subject, Qt::AscendingOrder);
  EXPECT_EQ(Cell(viewer, 0, Column::Subject), " Big deals");
  viewer.list()->SortBy(Column::Subject, Qt::DescendingOrder);
  EXPECT_EQ(Cell(viewer, 0, Column::Subject), " Cheap pills");
}

}  // namespace
}  // namespace sorvane::ui
