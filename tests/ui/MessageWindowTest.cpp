// The message window against a real Dovecot on loopback: the safe page,
// stepping within a bin, tags that reach the main list, fetching a long
// message whole, the link question, and opening through the main window.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <fstream>

#include "model/Bins.h"
#include "support/Files.h"
#include "support/LoopbackServer.h"
#include "ui/MainWindow.h"
#include "ui/MessageActions.h"
#include "ui/MessagePreview.h"
#include "ui/MessageTable.h"
#include "ui/MessageWindow.h"
#include "ui/ReadingFixture.h"
#include "ui/SafeBrowser.h"
#include "ui/WindowUi.h"

namespace sorvane::ui {
namespace {

using namespace std::chrono_literals;
using Column = app::MessageListModel::Column;

// Makes a 4×4 red PNG as base64. It is used inline as a data: URI and, decoded, as a file on disk.
QByteArray PngBase64() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Written into memory through the QBuffer, not to a file.
  image.save(&buffer, "PNG");
  return bytes.toBase64();
}

// What the desktop was asked to open.
class OpenedFiles : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

// Accepts every file dialog that opens (its proposed path) while it lives.
class AcceptingFileDialogs {
 public:
  // Polls every 20 ms for a modal file dialog and accepts it, which keeps the dialog's proposed
  // path. The object must be alive around the call that opens the dialog, since the dialog's own
  // event loop is what runs the timer.
  AcceptingFileDialogs() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      // Only file dialogs are accepted; message boxes are left to the answerer.
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Returns one long base64 line with no line breaks.
std::string Base64(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Builds one attachment part for the "XYZ" boundary, with the name in both Content-Type and
// Content-Disposition. The caller closes the multipart with "--XYZ--".
std::string Attached(const std::string& name, const std::string& type, const std::string& bytes) {
  return "--XYZ\r\nContent-Type: " + type + "; name=\"" + name +
         "\"\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(bytes) + "\r\n";
}

class MessageWindowTest : public ReadingFixture {
 protected:
  // The refresh callback runs the main window's RefreshList, so tags set here show in the main
  // list at once. Open returns once the first fetch has ended, after 30 s at most.
  std::unique_ptr<MessageWindow> Open(const std::string& subject, model::Bin bin = model::Bin::AllMessages) {
    auto window = std::make_unique<MessageWindow>(Engine(), *program->ui(), KeyOf(subject), bin,
                                                  [this] { program->window()->RefreshList(); });
    window->show();
    EXPECT_TRUE(test::WaitFor([&] { return !window->retrieving(); }, 30s));
    return window;
  }
  std::string Subject(const MessageWindow& window) { return window.subjectField()->text().toStdString(); }
};

TEST_F(MessageWindowTest, ThePageLoadsNothingFromTheNetworkOrTheDisk) {
  // Counts every connection the loopback web server receives.
  std::atomic<int> requests{0};
  test::LoopbackServer web([&](QTcpSocket*) { ++requests; });
  ASSERT_TRUE(web.Start());
  // A PNG file in the scratch folder; any read of it would show the page reached the disk.
  const std::string secret = (folder.path() / "secret.png").string();
  {
    std::ofstream out(secret, std::ios::binary);
    out << QByteArray::fromBase64(PngBase64()).toStdString();
  }
  const std::string remote = "http://127.0.0.1:" + std::to_string(web.port());
  // A remote stylesheet, a remote image, a local file image, an inline data image and a remote
  // table background, next to the page's text.
  const std::string html =
      "<html><head><link rel=stylesheet href=\"" + remote + "/style.css\"></head><body><p>Quarterly figures</p>"
      "<img src=\"" + remote + "/pixel.png\"><img src=\"file://" + secret + "\">"
      "<img src=\"data:image/png;base64," + PngBase64().toStdString() + "\">"
      "<table background=\"" + remote + "/back.png\"><tr><td>cell</td></tr></table></body></html>";
  server.AddMessage(Mail("Ann Lee <ann@example.com>", "Figures", html, "Content-Type: text/html; charset=us-ascii\r\n"));
  WriteDataFolder();
  StartProgram();

  auto window = Open("Figures");
  // Unticking text-only shows the HTML page.
  window->textOnlyBox()->setChecked(false);
  SafeBrowser* page = window->preview()->browser();
  ASSERT_NE(page->toPlainText().indexOf("Quarterly figures"), -1);
  page->grab();  // lays the page out and paints it, as a screen would
  // Gives any connection time to arrive before the count is read.
  QTest::qWait(300);
  EXPECT_EQ(requests.load(), 0) << "no request reached the loopback web server";
  // Asked directly for the file URL, the page hands back no bytes.
  EXPECT_TRUE(page->loadResource(QTextDocument::ImageResource, QUrl("file://" + QString::fromStdString(secret)))
                  .value<QByteArray>()
                  .isEmpty())
      << "the user's file is not read";
  // Walks every fragment of the laid-out document and counts image formats; at least one image
  // stays in the page.
  int images = 0;
  for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) ++images;
  EXPECT_GE(images, 1);
}

TEST_F(MessageWindowTest, NextStaysInTheBinAndAsksAtTheEndWhilePreviousWalksTheWholeList) {
  // All four come from one sender.
  for (const char* subject : {"One", "Two", "Three", "Four"})
    server.AddMessage(Mail("Friend <friend@example.com>", subject, "Plain words."));
  WriteDataFolder();
  StartProgram();
  {
    auto lock = Engine().store().Lock();
    // The tags are set directly in the store, under its lock, so the Deleted bin holds One and
    // Three.
    for (const char* subject : {"One", "Three"}) Record(subject)->deleteTag = 1;
  }
  auto window = Open("One", model::Bin::Deleted);
  EXPECT_EQ(Subject(*window), "One");
  window->Next();
  EXPECT_EQ(Subject(*window), "Three") << "Two is not in the Deleted bin";
  EXPECT_TRUE(answerer.boxes.empty());

  // The end-of-bin question will be answered No.
  answerer.AnswerWith(QMessageBox::No);
  window->Next();
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "End of messages reached\nGo to beginning of messages?");
  EXPECT_EQ(Subject(*window), "Three");
  // After No, the window stays on Three and disables Next.
  EXPECT_FALSE(window->nextButton()->isEnabled());

  // Previous walks the whole list, so from Three it lands on Two and enables Next again.
  window->Previous();
  EXPECT_EQ(Subject(*window), "Two") << "Previous does not look at the bin";
  EXPECT_TRUE(window->nextButton()->isEnabled());
  window->Previous();
  // From One, Previous wraps round to the last message, Four.
  window->Previous();
  EXPECT_EQ(Subject(*window), "Four") << "from the first message to the last, without a question";
  EXPECT_EQ(answerer.boxes.size(), 1u);

  // Yes goes on from the top; a second walk without a match stays put.
  answerer.AnswerWith(QMessageBox::Yes);
  window->Next();
  EXPECT_EQ(Subject(*window), "One");
  {
    auto lock = Engine().store().Lock();
    // With both tags cleared, the Deleted bin is empty.
    for (const char* subject : {"One", "Three"}) Record(subject)->deleteTag = 0;
  }
  // Nothing matches even after starting from the top, so the window stays on One with Next
  // disabled.
  window->Next();
  EXPECT_EQ(Subject(*window), "One");
  EXPECT_FALSE(window->nextButton()->isEnabled());
}

TEST_F(MessageWindowTest, ReplyAndTagsThatChangeTheRecordAndTheMainList) {
  server.AddMessage(Mail("Sam Trader <sam@offers.example>", "Garden tools", "New rakes in stock."));
  server.AddMessage(Mail("Ann Lee <ann@example.com>", "Lunch", "See you at noon."));
  WriteDataFolder();
  StartProgram();
  auto window = Open("Garden tools");
  // The From field shows the display name in quotes before the address.
  EXPECT_EQ(window->fromField()->text(), "\"Sam Trader\" <sam@offers.example>");
  EXPECT_EQ(window->junkButton()->text(), "Junk");
  OpenedFiles mailer;
  // Catches the reply's mailto URL instead of opening a mail program.
  QDesktopServices::setUrlHandler("mailto", &mailer, "Open");
  window->replyButton()->click();
  QDesktopServices::unsetUrlHandler("mailto");
  ASSERT_EQ(mailer.urls.size(), 1u);
  EXPECT_TRUE(QString::fromLatin1(mailer.urls[0].toEncoded()).startsWith("mailto:sam@offers.example?subject=RE:Garden%20tools&body="));

  // Ticking junk also ticks blacklist and delete, turns the quick button into UnJunk and puts the
  // sender on the reject list.
  window->junkBox()->click();
  EXPECT_EQ(window->junkButton()->text(), "UnJunk");
  EXPECT_TRUE(window->blacklistBox()->isChecked());
  EXPECT_TRUE(window->deleteBox()->isChecked());
  EXPECT_EQ(Table().model()->index(RowWithSubject("Garden tools"), Column::Delete).data().toString(), "X")
      << "the main list shows the tag at once";
  {
    auto lock = Engine().store().Lock();
    EXPECT_TRUE(Record("Garden tools")->junkTag);
    EXPECT_NE(Engine().store().FindAddress(Engine().store().rejectList, "sam@offers.example"), nullptr);
  }

  // Friend clears the junk tags and disables them; the quick button then steps on.
  window->friendBox()->click();
  // Friend clears the junk tag and disables its box; the sender also leaves the reject list.
  EXPECT_FALSE(window->junkBox()->isChecked());
  EXPECT_FALSE(window->junkBox()->isEnabled());
  EXPECT_EQ(window->friendButton()->text(), "UnFriend");
  {
    auto lock = Engine().store().Lock();
    EXPECT_TRUE(Record("Garden tools")->friendTag);
    EXPECT_EQ(Engine().store().FindAddress(Engine().store().rejectList, "sam@offers.example"), nullptr);
  }
  // The quick Accept tags the message and moves on to the next one in the bin, here Lunch.
  window->acceptButton()->click();
  EXPECT_EQ(Subject(*window), "Lunch") << "a quick tag steps to the next message";
  auto lock = Engine().store().Lock();
  EXPECT_TRUE(Record("Garden tools")->acceptTag);
}

TEST_F(MessageWindowTest, ALongMessageIsFetchedWholeOnOpeningAndAgainOnRequest) {
  std::string body;
  // 700 lines, more than the check fetches, so the record starts only partly received.
  for (int line = 1; line <= 700; ++line) body += "Line " + std::to_string(line) + " of the report\r\n";
  server.AddMessage(Mail("Bob Ray <bob@example.org>", "Long report", body));
  WriteDataFolder();
  StartProgram();
  {
    auto lock = Engine().store().Lock();
    ASSERT_LT(Record("Long report")->bytesReceived, Record("Long report")->size) << "the check fetched 500 lines";
  }
  auto window = Open("Long report");
  // Open already fetched the rest, so the plain view holds the whole text down to the last line.
  window->textOnlyBox()->setChecked(true);
  {
    auto lock = Engine().store().Lock();
    EXPECT_GE(Record("Long report")->bytesReceived, Record("Long report")->size);
  }
  EXPECT_NE(window->preview()->textView()->toPlainText().indexOf("Line 700 of the report"), -1);

  // The raw data view shows the message from its first header.
  window->viewCkDataBox()->setChecked(true);
  EXPECT_TRUE(window->preview()->textView()->toPlainText().startsWith("From: Bob Ray"));
  // Asks for the whole message again. The call waits, and returns when the fetch is done.
  window->RetrieveComplete();
  EXPECT_FALSE(window->retrieving());
  EXPECT_TRUE(answerer.boxes.empty()) << "fetched again without a complaint";
  EXPECT_NE(window->preview()->textView()->toPlainText().indexOf("Line 700 of the report"), -1);
}

TEST_F(MessageWindowTest, ClosingTheWindowEndsTheWaitForTheServer) {
  std::string body;
  for (int line = 1; line <= 700; ++line) body += "Line " + std::to_string(line) + "\r\n";
  server.AddMessage(Mail("Bob Ray <bob@example.org>", "Long report", body));
  WriteDataFolder();
  StartProgram();
  // Built without Open, so no fetch wait has run yet and no refresh callback is given.
  MessageWindow window(Engine(), *program->ui(), KeyOf("Long report"), model::Bin::AllMessages, {});
  window.show();
  // Closed from the event loop that the wait runs.
  QTimer::singleShot(0, &window, [&] { window.reject(); });
  // Returns once the close ends the wait, rather than after the server answers.
  window.RetrieveComplete();
  EXPECT_FALSE(window.retrieving());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MessageWindowTest, AFetchThatCannotStartSaysSoAndLeavesTheRecordAsItWas) {
  server.AddMessage(Mail("Ann Lee <ann@example.com>", "Lunch", "See you at noon."));
  WriteDataFolder();
  StartProgram();
  auto window = Open("Lunch");
  // The byte count before the failed fetch, to compare against afterwards.
  int64_t received = 0;
  {
    auto lock = Engine().store().Lock();
    received = Record("Lunch")->bytesReceived;
    ASSERT_GT(received, 0);
  }
  // No worker is left to ask the server.
  Engine().driver().DestroyWorkers();
  // The failure is reported in one box. The record's byte count and classified flag are left as
  // they were.
  window->RetrieveComplete();
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "Unable to retrieve complete message.");
  auto lock = Engine().store().Lock();
  EXPECT_EQ(Record("Lunch")->bytesReceived, received) << "not left looking empty";
  EXPECT_TRUE(Record("Lunch")->classified);
}

TEST_F(MessageWindowTest, ALinkWhoseTextNamesAnotherHostIsQuestionedWithAWarning) {
  server.AddMessage(Mail("Bank <news@bank.example>", "Your account",
                         "<html><body><a href=\"http://collector.example/login\">www.bank.example</a></body></html>",
                         "Content-Type: text/html\r\n"));
  WriteDataFolder();
  StartProgram();
  auto window = Open("Your account");
  // No, so the link is not followed.
  answerer.AnswerWith(QMessageBox::No);
  // The signal is emitted directly with the target and the text the page shows.
  emit window->preview()->browser()->linkClicked(QUrl("http://collector.example/login"), "www.bank.example");
  ASSERT_EQ(answerer.boxes.size(), 1u);
  // The box names the real target host in bold.
  EXPECT_NE(answerer.boxes[0].text.indexOf("<b>collector.example</b>"), -1) << answerer.boxes[0].text.toStdString();
  EXPECT_NE(answerer.boxes[0].text.indexOf("Warning"), -1);
}

TEST_F(MessageWindowTest, ViewMessageOpensTheWindowOverTheMainWindow) {
  server.AddMessage(Mail("Ann Lee <ann@example.com>", "Lunch", "See you at noon."));
  WriteDataFolder();
  StartProgram();
  // The View action acts on the selected row.
  Table().SelectRow(RowWithSubject("Lunch"));
  QString seen;
  // The message window is modal, so trigger blocks in its loop. This timer, run by that loop,
  // reads the subject and closes the window so trigger returns. If no modal window appears, `seen`
  // stays empty and the check fails.
  QTimer::singleShot(100, [&] {
    auto* window = qobject_cast<MessageWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    seen = window->subjectField()->text();
    window->reject();
  });
  program->window()->actions()->view->trigger();
  EXPECT_EQ(seen, "Lunch");
}

TEST_F(MessageWindowTest, AttachmentsAreSavedUnlessDangerousAndOpenedUnlessTheyCouldRun) {
  // A multipart body with a text part and four attachments: plain text, an .exe file, a shell
  // script, and a name in encoded-word form.
  const std::string body = "--XYZ\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n" +
                           Attached("notes.txt", "text/plain", "Meeting notes\n") +
                           Attached("setup.exe", "application/octet-stream", "MZ\x90") +
                           Attached("run.sh", "application/x-sh", "#!/bin/sh\necho hi\n") +
                           Attached("=?UTF-8?Q?caf=C3=A9.txt?=", "text/plain", "menu\n") + "--XYZ--\r\n";
  server.AddMessage(Mail("Ann Lee <ann@example.com>", "Files", body,
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XYZ\"\r\n"));
  WriteDataFolder();
  StartProgram();
  auto window = Open("Files");
  QStringList shown;
  for (int row = 0; row < window->attachments()->topLevelItemCount(); ++row)
    shown << window->attachments()->topLevelItem(row)->text(0);
  // The encoded-word name is shown decoded.
  ASSERT_EQ(shown, QStringList({"notes.txt", "setup.exe", "run.sh", "caf\u00e9.txt"})) << "in the message's order";

  OpenedFiles opened;
  // file URLs come to `opened`, so nothing is really launched.
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  // Accepts each save dialog with its proposed path, which ends in the data folder's attach
  // directory.
  AcceptingFileDialogs saving;
  // Emitting itemActivated does what a double click on the row would.
  auto activate = [&](int row) {
    emit window->attachments()->itemActivated(window->attachments()->topLevelItem(row), 0);
  };
  // The .exe is refused with a box and never written.
  activate(1);
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "Possible Virus. Attachment was not saved.");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "attach" / "setup.exe"));

  // The text file is saved, then handed to the desktop to open.
  activate(0);
  EXPECT_EQ(test::ReadFile(folder.path() / "attach" / "notes.txt"), "Meeting notes\n");
  ASSERT_EQ(opened.urls.size(), 1u) << "a text file opens";
  EXPECT_EQ(opened.urls[0].toLocalFile().toStdString(), (folder.path() / "attach" / "notes.txt").string());

  // The script is saved but not opened, so the count stays at 1.
  activate(2);
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(test::ReadFile(folder.path() / "attach" / "run.sh"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(opened.urls.size(), 1u) << "a script is saved but never opened";
}

// The quarantined view shows the copy's first lines; an attachment is saved
// from the whole copy, with the lines past them.
TEST_F(MessageWindowTest, TheQuarantinedCopysAttachmentIsSavedWhole) {
  // No mail is needed here: the message comes from a file, not from the server.
  WriteDataFolder();
  StartProgram();
  std::string bytes;
  // 20000 short lines, far past the first lines that the quarantined view shows.
  for (int line = 0; line < 20000; ++line) bytes += "row " + std::to_string(line) + "\n";
  std::string encoded;
  const std::string base64 = Base64(bytes);
  // The base64 is broken into 76-character lines with CRLF, as mail carries it.
  for (size_t at = 0; at < base64.size(); at += 76) encoded += base64.substr(at, 76) + "\r\n";
  const std::string body = "--XYZ\r\nContent-Type: text/plain\r\n\r\nThe table.\r\n"
                           "--XYZ\r\nContent-Type: text/plain; name=\"table.txt\"\r\nContent-Disposition: attachment; "
                           "filename=\"table.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           encoded + "--XYZ--\r\n";
  const std::filesystem::path copy = folder.path() / "copy.eml";
  test::WriteFile(copy, Mail("Ann Lee <ann@example.com>", "Table", body,
                             "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XYZ\"\r\n"));
  // This constructor opens the copy from a file path; opened() says whether it could be read.
  MessageWindow window(Engine(), *program->ui(), copy.string());
  ASSERT_TRUE(window.opened());
  window.show();
  ASSERT_EQ(window.attachments()->topLevelItemCount(), 1);

  OpenedFiles opened;
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  AcceptingFileDialogs saving;
  // Saving takes the attachment from the whole file, so the saved bytes equal all 20000 lines.
  emit window.attachments()->itemActivated(window.attachments()->topLevelItem(0), 0);
  QDesktopServices::unsetUrlHandler("file");
  // The transcript is printed only when a box was shown.
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.Transcript().toStdString();
  EXPECT_EQ(test::ReadFile(folder.path() / "attach" / "table.txt"), bytes);
  EXPECT_EQ(opened.urls.size(), 1u);
}

}  // namespace
}  // namespace sorvane::ui

#include "MessageWindowTest.moc"
