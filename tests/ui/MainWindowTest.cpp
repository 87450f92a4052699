// The desktop program in-process against a real Dovecot on loopback: the
// window's check, bins, tagging, find text, refresh, exit and start-up
// rules, with real widgets under the offscreen platform.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Engine.h"
#include "app/MessageListModel.h"
#include "integration/DovecotServer.h"
#include "model/Bins.h"
#include "store/Persistence.h"
#include "store/SettingsFile.h"
#include "store/UiSettings.h"
#include "support/ChildProcess.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "ui/AccountsList.h"
#include "ui/BinsPanel.h"
#include "ui/CommandLine.h"
#include "ui/DesktopProgram.h"
#include "ui/ProgramTestData.h"
#include "ui/MainWindow.h"
#include "ui/MessageActions.h"
#include "ui/MessagePreview.h"
#include "ui/MessageTable.h"
#include "ui/SafeBrowser.h"
#include "ui/SingleInstance.h"
#include "ui/TrayIcon.h"
#include "ui/TutorialGuide.h"
#include "ui/TutorialHint.h"
#include "ui/WidgetTestSupport.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Column = app::MessageListModel::Column;

std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
  static int serial = 0;
  const std::string number = std::to_string(++serial);
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <w" + number +
         "@example.net>\r\nDate: Mon, 7 Dec 2026 10:0" + std::to_string(serial % 10) + ":00 +0000\r\n\r\n" + body +
         "\r\nSerial " + number + "\r\n";
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so the
// substring checks on it fail instead of stopping the test.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A data folder whose one account is a Dovecot mailbox on loopback, as a
// first start after adding the account leaves it, and the program started on
// it in this process.
class MainWindowTest : public ::testing::Test {
 protected:
  // Skips the whole test when the mail server cannot run here. Otherwise it starts the server and
  // writes the default data folder. Tests that need other settings write the folder again before
  // starting the program.
  void SetUp() override {
    if (std::string reason = integration::DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server.Start()) << server.error();
    // Saved so TearDown can put the working folder back, whatever the program changed it to.
    previousFolder = fs::current_path();
    WriteDataFolder();
  }

  void TearDown() override {
    // The program goes first, so its window, engine and workers are gone before the folder is
    // restored and before the server and scratch folder are destroyed.
    program.reset();
    fs::current_path(previousFolder);
    // The box transcript is printed only for failed tests, to show which questions were asked and
    // how they were answered.
    if (HasFailure()) std::cout << answerer.Transcript().toStdString() << std::flush;
  }

  // `more` adds accounts or changes the settings first.
  void WriteDataFolder(const std::function<void(model::ListStore&, store::AppConfig&)>& more = {}) {
    // Writes one account named "Home" on the server's plain loopback port. Load errors go to
    // quietErrors rather than to a box, and `more` may be empty.
    test::WriteProgramDataFolder(
        folder.path(), {integration::DovecotServer::Account("Home", "127.0.0.1:" + std::to_string(server.plainPort()))},
        quietErrors, more);
  }

  ProgramOptions Options() { return test::TestProgramOptions(folder.path()); }

  // Starts the program; its first check of mail runs and settles.
  MainWindow& StartProgram(const QStringList& parameters = {}) {
    // Start returns no value when the program keeps running and a status when it ends at once, as
    // an unknown parameter makes it do. EXPECT is used because the helper must still return a
    // reference.
    program = std::make_unique<DesktopProgram>(Options());
    EXPECT_FALSE(program->Start(parameters).has_value());
    MainWindow* window = program->window();
    EXPECT_NE(window, nullptr);
    // Without this the table could still be empty, or could show classes from before the check
    // finished.
    Settle();
    return *window;
  }

  // Waits until every message is fetched and classified, then refreshes.
  void Settle() {
    // A failed wait returns only from Settle; the calling test carries on and fails on its own
    // checks.
    ASSERT_TRUE(test::WaitFor([&] { return program->engine()->Settled(); }, 60s));
    // Pulls the store into the table now instead of waiting for the window's own refresh timer.
    program->window()->RefreshList();
  }

  // Checks mail again, after the server changed.
  void CheckAgain() {
    // CheckMail only starts the check. The helper waits for Checking() to drop, then for
    // classification through Settle.
    program->window()->CheckMail();
    ASSERT_TRUE(test::WaitFor([&] { return !program->engine()->Checking(); }, 60s));
    Settle();
  }

  MessageTable& Table() { return *program->window()->table(); }
  // Reads display text through the table's model, so row numbers follow the current sort, bin and
  // find text.
  QString Cell(int row, Column column) { return Table().model()->index(row, column).data().toString(); }
  // Returns the first visible row whose subject matches exactly, or -1 when the bin or the find
  // text hides it.
  int RowWithSubject(const QString& subject) {
    for (int row = 0; row < Table().model()->rowCount(); ++row)
      if (Cell(row, Column::Subject) == subject) return row;
    return -1;
  }
  // Searches the engine's store, not the table, and skips withdrawn records. The tests hold the
  // store's Lock() around each use because workers can change the records.
  model::MailMessage* Record(const std::string& subject) {
    for (model::MailMessage& m : program->engine()->store().messages())
      if (!m.withdrawn && m.subject == subject) return &m;
    return nullptr;
  }
  // Returns the text of one row of the bins list. BinCountRow and BinNameRow give a bin's count
  // row and its name row.
  QString BinsRow(int row) { return program->window()->bins()->list()->item(row)->text(); }

  integration::DovecotServer server;
  test::ScratchFolder folder;
  fs::path previousFolder;
  // Answers every message box Yes until told otherwise, and records each box's title and text.
  test::BoxAnswerer answerer{QMessageBox::Yes};
  test::RecordingErrors quietErrors;
  // Members are destroyed in reverse order. The program, declared last, therefore also goes before
  // the answerer, the error sink, the folder and the server it relies on.
  std::unique_ptr<DesktopProgram> program;
};

TEST_F(MainWindowTest, TheFirstCheckFillsTheListAndTheBinsCountTheRecords) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon by the river."));
  server.AddMessage(Mail("Pills <pills@pharma.example>", "Cheap V1agra here", "Order now."));
  server.AddMessage(Mail("Bob Ray <bob.ray@example.org>", "Quarterly report", "Numbers next week."));
  MainWindow& window = StartProgram();

  ASSERT_EQ(Table().model()->rowCount(), 3);
  const int spam = RowWithSubject("Cheap V1agra here");
  ASSERT_GE(spam, 0);
  EXPECT_EQ(Cell(spam, Column::Category), "Junk") << "simple view: every junk category reads Junk";
  EXPECT_EQ(Cell(spam, Column::Delete), "X");
  // Junk rows are painted: their first cell carries a background colour.
  EXPECT_TRUE(Table().model()->index(spam, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(Cell(RowWithSubject("Lunch on Friday"), Column::Address), "ann.lee@example.com");
  EXPECT_EQ(window.accounts()->StateOf("Home"), model::AccountState::Completed) << window.accounts()->StatusOf("Home").toStdString();

  model::BinCounts counts;
  {
    // The lock keeps the workers out while the counts are taken. The block ends it before the
    // widgets are read.
    auto lock = program->engine()->store().Lock();
    counts = model::CountBins(program->engine()->store().messages(), model::Bin::AllMessages);
  }
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(counts.newJunk, 1);
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::AllMessages)), QString::number(counts.total));
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::Accepted)), QString::number(counts.accepted));
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::AllJunk)), QString::number(counts.junk));
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::Unmarked)), QString::number(counts.unmarked));
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::Deleted)), QString::number(counts.deleted));
  // The New Junk row shows its count in parentheses after the name: "New Junk (1)" for the one
  // spam message.
  EXPECT_EQ(BinsRow(model::BinNameRow(model::Bin::NewJunk)), "New Junk (1)");
  EXPECT_EQ(window.statusLabel()->text(), "Shown: 3 of 3 Messages");
  EXPECT_TRUE(window.removeDeletedAction()->isVisible());

  // A click on the count row of a bin shows that bin; the box follows.
  QListWidget* bins = window.bins()->list();
  // The click goes to the viewport at the centre of the All Junk count row, as a user's click
  // would.
  QTest::mouseClick(bins->viewport(), Qt::LeftButton, {},
                    bins->visualItemRect(bins->item(model::BinCountRow(model::Bin::AllJunk))).center());
  EXPECT_EQ(window.filterModel().bin(), model::Bin::AllJunk);
  // Only the junk record remains, 1 of the 3.
  EXPECT_EQ(Table().model()->rowCount(), counts.junk);
  EXPECT_EQ(window.statusLabel()->text(), "Shown: 1 of 3 Messages");
}

TEST_F(MainWindowTest, NewMailShowsSoonAfterItsClassificationWithItsDateWhole) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  // Started by hand, without StartProgram, so RefreshList is never called and only the window's
  // timer can fill the list.
  program = std::make_unique<DesktopProgram>(Options());
  ASSERT_FALSE(program->Start({}).has_value());
  ASSERT_TRUE(test::WaitFor([&] { return program->engine()->Settled(); }, 60s));
  // The window's own timer refreshes the list; nothing here asks it to.
  ASSERT_TRUE(test::WaitFor([&] { return Table().model()->rowCount() == 1; }, 5s));
  // Its date shows whole, in the font of this desktop.
  const QString date = Cell(0, Column::Date);
  // The date's width in the table's font, plus 8 pixels of room, must fit in the Date column, so
  // the text is not cut short.
  EXPECT_LE(Table().fontMetrics().horizontalAdvance(date) + 8, Table().columnWidth(Column::Date)) << date.toStdString();
}

TEST_F(MainWindowTest, JunkByItsShortcutTeachesAndReMarksTheSendersOtherMessages) {
  // Two messages come from one sender, so junk-tagging one of them must reach the other.
  server.AddMessage(Mail("Sam Trader <sam.trader@offers.example>", "Garden tools", "New rakes in stock."));
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon."));
  server.AddMessage(Mail("Sam Trader <sam.trader@offers.example>", "Spring sale", "Still here."));
  MainWindow& window = StartProgram();
  ASSERT_EQ(Table().model()->rowCount(), 3);
  // The second message starts with an empty category, so the later "Blacklisted" can only come
  // from the tagging.
  ASSERT_EQ(Cell(RowWithSubject("Spring sale"), Column::Category), "");

  const int tagged = RowWithSubject("Garden tools");
  Table().SelectRow(tagged);
  {
    auto lock = program->engine()->store().Lock();
    EXPECT_EQ(Record("Garden tools")->mark, "Y") << "selecting a message opens it";
  }
  EXPECT_NE(window.preview()->browser()->toPlainText().indexOf("New rakes in stock."), -1);

  // Ctrl+J on the window tags the selected message as junk. The message gains junk and delete
  // tags, its address goes on the reject list, and the sender's other record is reclassified.
  QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
  {
    auto lock = program->engine()->store().Lock();
    EXPECT_TRUE(Record("Garden tools")->junkTag);
    EXPECT_TRUE(Record("Garden tools")->deleteTag);
    EXPECT_EQ(Record("Spring sale")->category, "Blacklisted") << "the learning reached the sender's other message";
    EXPECT_TRUE(Record("Spring sale")->deleteTag);
    EXPECT_NE(program->engine()->store().FindAddress(program->engine()->store().rejectList, "sam.trader@offers.example"),
              nullptr);
  }
  // In All Messages the selection moves on to the next row.
  EXPECT_EQ(Table().currentIndex().row(), tagged + 1);
  // The store changed under the table; Settle refreshes it so the cells show the new class.
  Settle();
  EXPECT_EQ(Cell(RowWithSubject("Spring sale"), Column::Category), "Junk");
  EXPECT_EQ(Cell(RowWithSubject("Spring sale"), Column::Delete), "X");

  // Untagging (the same key on the tagged message) protects it.
  Table().SelectRow(RowWithSubject("Garden tools"));
  QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
  // This lock is held to the end of the test, after the second Ctrl+J has run.
  auto lock = program->engine()->store().Lock();
  EXPECT_FALSE(Record("Garden tools")->junkTag);
  EXPECT_TRUE(Record("Garden tools")->keepFlag);
}

TEST_F(MainWindowTest, DeleteTogglesEverySelectedRowAndAcceptLeavesTheUnmarkedBin) {
  // Four plain messages from different senders, so classification gives none of them a delete tag.
  for (int i = 1; i <= 4; ++i)
    server.AddMessage(Mail("Friend " + std::to_string(i) + " <f" + std::to_string(i) + "@example.com>",
                           "Note " + std::to_string(i), "Plain words."));
  MainWindow& window = StartProgram();
  ASSERT_EQ(Table().model()->rowCount(), 4);

  Table().SelectRow(0);
  // Adds row 1 to the selection without clearing row 0.
  Table().selectionModel()->select(Table().model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Delete is sent to the viewport, where the table takes its keys. It toggles the delete tag on
  // each selected row, here rows 0 and 1.
  QTest::keyClick(Table().viewport(), Qt::Key_Delete);
  {
    auto lock = program->engine()->store().Lock();
    EXPECT_TRUE(Record("Note 1")->deleteTag);
    EXPECT_TRUE(Record("Note 2")->deleteTag);
    EXPECT_FALSE(Record("Note 3")->deleteTag);
  }
  EXPECT_EQ(Table().currentIndex().row(), 2) << "the row after the last one handled";
  // The Deleted bin's count row follows at once, without a Settle.
  EXPECT_EQ(BinsRow(model::BinCountRow(model::Bin::Deleted)), "2");

  // Untagging one of them: it is never tagged for deletion automatically again.
  Table().SelectRow(0);
  // Remove on an already-tagged row clears the tag and sets restoredFlag, which keeps it from
  // being tagged again.
  window.actions()->remove->trigger();
  {
    auto lock = program->engine()->store().Lock();
    EXPECT_FALSE(Record("Note 1")->deleteTag);
    EXPECT_TRUE(Record("Note 1")->restoredFlag);
  }

  window.ChooseBin(model::Bin::Unmarked);
  ASSERT_EQ(Table().model()->rowCount(), 3);
  Table().SelectRow(1);
  // The keys are taken before accepting because the rows shift once the accepted message leaves
  // the bin.
  const std::optional<app::MessageKey> second = Table().KeyAt(1);
  const std::optional<app::MessageKey> third = Table().KeyAt(2);
  // Ctrl+K accepts the message in row 1, and it leaves Unmarked. The 3 rows become 2, and the old
  // row 2 moves up to row 1 and becomes current.
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Table().model()->rowCount(), 2) << "the accepted message left the Unmarked bin";
  EXPECT_EQ(Table().RowOf(*second), -1);
  EXPECT_EQ(Table().CurrentKey(), third) << "the row now at the accepted one's place";
}

TEST_F(MainWindowTest, TheFindTextNarrowsTheBinAndARefreshKeepsTheSelection) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  server.AddMessage(Mail("Bob Ray <bob.ray@example.org>", "Quarterly report", "Numbers."));
  server.AddMessage(Mail("Carla Diaz <carla@example.net>", "Choir rehearsal", "Tuesday."));
  MainWindow& window = StartProgram();
  ASSERT_EQ(Table().model()->rowCount(), 3);

  // Typing into the find field filters at once. "RAY" in capitals still matches "Bob Ray", so the
  // match ignores case.
  QTest::keyClicks(window.findField(), "RAY");
  EXPECT_EQ(Table().model()->rowCount(), 1);
  EXPECT_EQ(Cell(0, Column::Subject), "Quarterly report");
  window.findField()->clear();
  ASSERT_EQ(Table().model()->rowCount(), 3);

  // Sorted by subject, then a check brings a new message in.
  Table().horizontalHeader()->setSortIndicator(Column::Subject, Qt::AscendingOrder);
  ASSERT_EQ(Cell(0, Column::Subject), "Choir rehearsal");
  Table().SelectRow(RowWithSubject("Lunch on Friday"));
  const std::optional<app::MessageKey> selected = Table().CurrentKey();
  // "Budget" sorts before all three, so after the check each old row moves down one: Lunch goes
  // from row 1 to row 2.
  server.AddMessage(Mail("Dan Eck <dan@example.com>", "Budget", "Figures."));
  CheckAgain();

  ASSERT_EQ(Table().model()->rowCount(), 4);
  EXPECT_EQ(Cell(0, Column::Subject), "Budget");
  // The selection is kept by message key, not by row number, and stays a single row.
  EXPECT_EQ(Table().CurrentKey(), selected);
  EXPECT_EQ(Table().selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(Cell(Table().currentIndex().row(), Column::Subject), "Lunch on Friday");
}

TEST_F(MainWindowTest, ASecondStartOnTheFolderBringsTheFirstForwardAndEnds) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  StartProgram();
  // Spied before the second process starts, so its request cannot be missed.
  QSignalSpy asked(program->instance(), &SingleInstance::activationRequested);

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The same data folder, so the second process meets the first one as the running instance.
  environment.insert("SORVANE_DATA_DIR", QString::fromStdString(folder.path().string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(test::ChildSessionBusAddress()));
  second.setProcessEnvironment(environment);
  // "-bogus" would end a first instance with the usage text and a non-zero status. An exit code of
  // 0 therefore shows the handover came before the parameters were read.
  second.start(SORVANE_PROGRAM, {"-bogus"});
  ASSERT_TRUE(test::WaitFor([&] { return second.state() == QProcess::NotRunning; }, 30s));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << "it handed over before reading its command line";
  // The first instance sees the request through its event loop, which WaitFor keeps running.
  EXPECT_TRUE(test::WaitFor([&] { return asked.count() > 0; }, 5s));
}

TEST_F(MainWindowTest, ExitSavesTheStatusListTheListsAndTheLayout) {
  server.AddMessage(Mail("Sam Trader <sam.trader@offers.example>", "Garden tools", "New rakes in stock."));
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  MainWindow& window = StartProgram();
  Table().SelectRow(RowWithSubject("Garden tools"));
  // Junk-tagging puts the sender on the reject list, which the exit must write to reject.dat.
  window.actions()->junk->trigger();
  // The list gets 240 pixels, which is saved as messageListHeight.
  window.listSplitter()->setSizes({240, 300});
  std::string uids;
  // Every UID known now must appear in Status.dat after the exit.
  for (const model::MailMessage& m : program->engine()->store().messages()) uids += m.uid + "\n";

  // 0 makes the exit question appear. The ticked box later saves it as 1.
  program->engine()->config().doNotShowExit = 0;
  QSignalSpy finished(program.get(), &DesktopProgram::finished);
  answerer.AnswerWith(QMessageBox::No);
  // RequestExit asks first. With No nothing finishes and the window is not closing.
  window.RequestExit();
  EXPECT_EQ(finished.count(), 0) << "No keeps the program running";
  EXPECT_FALSE(window.closing());

  // Asked, with "Do not show this message again" ticked.
  answerer.AnswerWith(QMessageBox::Yes, true);
  const size_t boxesBefore = answerer.boxes.size();
  // The tray menu's "Close" (the tray itself may be missing: the menu is there).
  const QList<QAction*> trayMenu = window.tray()->menu()->actions();
  // The menu exists even when the platform has no tray, so its actions can be triggered directly.
  ASSERT_EQ(trayMenu.size(), 3);
  EXPECT_EQ(trayMenu[0]->text(), "Check Mail");
  ASSERT_EQ(trayMenu[2]->text(), "Close");
  trayMenu[2]->trigger();
  // The exit runs within the trigger: finished has already been emitted when it returns.
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(window.isVisible());
  // Exactly one new box, the exit question, answered Yes with its check box ticked.
  ASSERT_EQ(answerer.boxes.size(), boxesBefore + 1);
  EXPECT_EQ(answerer.boxes.back().title, "Exit?");
  EXPECT_EQ(answerer.boxes.back().text, "Exit Sorvane?");

  const std::string status = ReadFile(folder / "Status.dat");
  std::istringstream lines(uids);
  for (std::string uid; std::getline(lines, uid);) EXPECT_NE(status.find(uid), std::string::npos) << uid;
  EXPECT_NE(ReadFile(folder / "reject.dat").find("sam.trader@offers.example"), std::string::npos);
  const std::string settings = ReadFile(folder / store::kSettingsFileName);
  EXPECT_NE(settings.find("DoNotShowExit"), std::string::npos);
  store::AppConfig saved;
  // The saved file is read back into a fresh AppConfig; a return of 0 is taken as a load without
  // errors.
  ASSERT_EQ(store::LoadSettings(saved, quietErrors, (folder / store::kSettingsFileName).string()), 0);
  EXPECT_EQ(saved.doNotShowExit, 1);
  // Matches the first splitter size set above.
  EXPECT_EQ(saved.messageListHeight, 240);
}

TEST_F(MainWindowTest, TerminationRunsTheOrderlyExitWithoutAsking) {
  server.AddMessage(Mail("Sam Trader <sam.trader@offers.example>", "Garden tools", "New rakes in stock."));
  auto options = Options();
  // handleSignals makes the program catch SIGTERM. The test relies on that, since the default
  // action would end the test process.
  options.handleSignals = true;
  program = std::make_unique<DesktopProgram>(options);
  ASSERT_FALSE(program->Start({}).has_value());
  Settle();
  // The exit question is enabled, so an unchanged box list afterwards shows that termination skips
  // it.
  program->engine()->config().doNotShowExit = 0;
  Table().SelectRow(0);
  program->window()->actions()->junk->trigger();
  QSignalSpy finished(program.get(), &DesktopProgram::finished);
  const size_t boxesBefore = answerer.boxes.size();

  ::kill(::getpid(), SIGTERM);
  ASSERT_TRUE(test::WaitFor([&] { return finished.count() == 1; }, 10s));
  EXPECT_EQ(answerer.boxes.size(), boxesBefore) << "nothing is asked";
  // The reject list is still written, as on a normal exit.
  EXPECT_NE(ReadFile(folder / "reject.dat").find("sam.trader@offers.example"), std::string::npos);
}

TEST_F(MainWindowTest, AnUnknownParameterShowsTheUsageTextAndEnds) {
  program = std::make_unique<DesktopProgram>(Options());
  // A status in the optional means the program ended during start-up.
  const std::optional<int> status = program->Start({"-bogus"});
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  // The window is never created when the parameters are rejected.
  EXPECT_EQ(program->window(), nullptr);
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].title, "Message");
  EXPECT_EQ(answerer.boxes[0].text, kUsageText);
}

TEST_F(MainWindowTest, MinimizedInAnyCaseStartsMinimizedAndQuarantineOffIsShown) {
  // quarantine = 0 switches quarantine off in the written settings.
  WriteDataFolder([](model::ListStore&, store::AppConfig& config) { config.quarantine = 0; });
  // The parameter is given in capitals; start-up parameters are matched whatever their case.
  MainWindow& window = StartProgram({"-MINIMIZED"});
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(window.quarantineOffLabel()->isVisible());
  // With quarantine off the label shows and the Show Quarantine action is hidden.
  EXPECT_FALSE(window.showQuarantineAction()->isVisible());
}

TEST_F(MainWindowTest, AWindowSavedOnAMonitorThatIsGoneOpensOnTheScreen) {
  // The saved window position lies on a monitor that is not attached now.
  WriteDataFolder([](model::ListStore&, store::AppConfig& config) { config.windowInfo = {5000, 100, 5800, 700}; });
  const MainWindow& window = StartProgram();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The whole window, not just its corner, must lie in the screen's available area.
  EXPECT_TRUE(screen.contains(window.geometry())) << "opened at " << window.geometry().x();
}

TEST_F(MainWindowTest, AnAccountThatCannotConnectShowsARedRowAndTheError) {
  WriteDataFolder([](model::ListStore& store, store::AppConfig&) {
    // A port from FreeLoopbackPort with nothing listening, so the connection is refused.
    store.accounts.push_back(integration::DovecotServer::Account("Closed", "127.0.0.1:" + std::to_string(test::FreeLoopbackPort())));
  });
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you."));
  MainWindow& window = StartProgram();
  ASSERT_TRUE(test::WaitFor([&] { return window.accounts()->StateOf("Closed") == model::AccountState::Failed; }, 10s));
  EXPECT_EQ(window.accounts()->StatusOf("Closed"), "Error Connecting");
  EXPECT_NE(window.accounts()->StateOf("Home"), model::AccountState::Failed);
  const int row = window.accounts()->findItems("Closed", Qt::MatchExactly).front()->row();
  // Column 1 of the failed account's row turns pure red.
  EXPECT_EQ(window.accounts()->item(row, 1)->background().color(), QColor(255, 0, 0));
  // The worker's error waited for the window's timer, and was shown there.
  ASSERT_TRUE(test::WaitFor(
      [&] {
        // Scans every box shown so far. The error must name the account and the refusal.
        for (const test::BoxAnswerer::Box& box : answerer.boxes)
          if (box.title == "Sorvane Error" && box.text.contains("Closed") && box.text.contains("refused")) return true;
        return false;
      },
      10s));
  // One account failing does not stop the other: Home's one message is listed.
  EXPECT_EQ(Table().model()->rowCount(), 1) << "the other account was checked";
}

// Catches what the window hands to the desktop.
class OpenedLinks : public QObject {
  Q_OBJECT
 public:
  // Holds every URL the desktop was asked to open, in order.
  std::vector<QUrl> urls;
 public slots:
  // A slot, so QDesktopServices can call it by the name "Open".
  void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(MainWindowTest, NextPreviousReplyAndTheMailProgram) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon."));
  server.AddMessage(Mail("Bob Ray <bob.ray@example.org>", "Quarterly report", "Numbers."));
  MainWindow& window = StartProgram();
  ASSERT_EQ(Table().model()->rowCount(), 2);

  // With no selection, Next starts at the top.
  Table().clearSelection();
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Table().currentIndex().row(), 0) << "Next without a selection: the first row";
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Table().currentIndex().row(), 1);
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  // Next on the last row stays there instead of wrapping.
  EXPECT_EQ(Table().currentIndex().row(), 1) << "nothing after the last row";
  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Table().currentIndex().row(), 0);
  // Next and Previous open the row they land on, so the message is read and the action offers the
  // opposite.
  EXPECT_EQ(window.actions()->markRead->text(), "Mark as Unread");

  OpenedLinks opened;
  // mailto URLs come to `opened` instead of a real mail program. The handler is unset right after
  // so later code is unaffected.
  QDesktopServices::setUrlHandler("mailto", &opened, "Open");
  Table().SelectRow(RowWithSubject("Lunch on Friday"));
  // Ctrl+R builds a percent-encoded mailto URL to the sender, with "RE:" before the subject and
  // the message text in the body. It also marks the record "R".
  QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
  QDesktopServices::unsetUrlHandler("mailto");
  ASSERT_EQ(opened.urls.size(), 1u);
  const QString reply = QString::fromLatin1(opened.urls[0].toEncoded());
  EXPECT_TRUE(reply.startsWith("mailto:ann.lee@example.com?subject=RE:Lunch%20on%20Friday&body=")) << reply.toStdString();
  EXPECT_NE(reply.indexOf("See%20you%20at%20noon"), -1) << reply.toStdString();
  {
    auto lock = program->engine()->store().Lock();
    EXPECT_EQ(Record("Lunch on Friday")->mark, "R");
  }
  EXPECT_EQ(Cell(RowWithSubject("Lunch on Friday"), Column::Read), "R");

  const fs::path launched = folder / "launched";
  // The mail program setting holds a shell command. Touching a file in the scratch folder shows
  // the command really ran.
  program->engine()->config().emailClient = "touch \"" + launched.string() + "\"";
  QSignalSpy launchedSignal(&window, &MainWindow::mailAppLaunched);
  window.LaunchMailApp();
  // The signal comes at once, but the command runs on its own, hence the wait for the file.
  EXPECT_EQ(launchedSignal.count(), 1);
  EXPECT_TRUE(test::WaitFor([&] { return fs::exists(launched); }, 10s));
}

// The getting-started tutorial on the window: the first check leads to the
// Unmarked bin's hint, the user's steps lead on, "Stop Tutorial" ends it
// for good (the setting says so when saved).
TEST_F(MainWindowTest, TheTutorialFollowsTheUserAndStopTutorialEndsIt) {
  server.AddMessage(Mail("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon."));
  MainWindow& window = StartProgram();
  TutorialGuide* guide = window.tutorialGuide();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->tutorial().step(), 1) << "the first check was step 0";
  EXPECT_TRUE(guide->hint().isVisible());
  EXPECT_TRUE(guide->hint().text().startsWith("As mail comes in")) << guide->hint().text().toStdString();
  // ArrowTip is in window coordinates; mapping it into the bins widget checks where the arrow
  // points.
  const QPoint tip = window.bins()->mapFrom(&window, guide->hint().ArrowTip());
  EXPECT_TRUE(window.bins()->rect().contains(tip)) << "the arrow points at the bins list";
  EXPECT_TRUE(window.stopTutorialAction()->isVisible());

  // Choosing Unmarked is the step the first hint asks for, so the tutorial advances to step 2.
  window.ChooseBin(model::Bin::Unmarked);
  EXPECT_EQ(guide->tutorial().step(), 2);
  EXPECT_EQ(guide->hint().text(), "Click on a message to select and view it.");
  ASSERT_GE(Table().model()->rowCount(), 1);
  // A click on the first row's first cell is the selection that step 2 asks for.
  QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Table().visualRect(Table().model()->index(0, 0)).center());
  EXPECT_EQ(guide->tutorial().step(), 3);

  // Stop sets the step to kFinished both in the guide and in the config.
  window.stopTutorialAction()->trigger();
  EXPECT_EQ(guide->tutorial().step(), GettingStarted::kFinished);
  EXPECT_EQ(program->engine()->config().tutorial, GettingStarted::kFinished);
  EXPECT_FALSE(guide->hint().isVisible());
  EXPECT_FALSE(window.stopTutorialAction()->isVisible());
  // The first check at start-up led into the tutorial; after Stop, a further check shows no hint.
  window.CheckMail();
  EXPECT_FALSE(guide->hint().isVisible()) << "a finished tutorial stays finished";
}

TEST_F(MainWindowTest, TheAboutBoxNamesTheProgramAndItsVersion) {
  MainWindow& window = StartProgram();
  // Set after start-up, so the about text must be built when the action runs.
  QCoreApplication::setApplicationVersion("1.2.3");
  window.aboutAction()->trigger();
  // The box is found by its object name among the window's children.
  auto* box = window.findChild<QMessageBox*>("aboutBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowTitle(), "About Sorvane");
  EXPECT_TRUE(box->text().startsWith("Sorvane Voravovi 1.2.3\n")) << box->text().toStdString();
  // The QPointer turns null once the box is deleted.
  QPointer<QMessageBox> closed = box;
  box->accept();
  // Runs the pending deleteLater now; otherwise the box would only be deleted on a later pass of
  // the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull()) << "deleted when closed";
}

}  // namespace
}  // namespace sorvane::ui

#include "MainWindowTest.moc"
