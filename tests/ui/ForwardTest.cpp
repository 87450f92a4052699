// Forward and Redirect from the main window through a real SMTP server on
// loopback: the address dialog with the contacts, the texts sent, the
// outcome box and the mark.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "filter/Lists.h"
#include "integration/SmtpTestServer.h"
#include "ui/ForwardDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageActions.h"
#include "ui/MessageTable.h"
#include "ui/ReadingFixture.h"

namespace sorvane::ui {
namespace {

class ForwardTest : public ReadingFixture {
 protected:
  // Skips when the SMTP test server cannot run. Otherwise it starts that server in plain mode,
  // delivering into the Dovecot user's mail folder, and writes a config that points at its
  // loopback port with a fixed sender name and address. Bob is added as a contact before the
  // program starts, and the "Lunch" row is selected so that menu commands act on it.
  void SetUp() override {
    ReadingFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    if (std::string reason = integration::SmtpTestServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(smtp.Start(integration::SmtpTestServer::Mode::Plain, server.dir() + "/mail/" + integration::DovecotServer::kUser,
                           server.certFile(), server.keyFile()))
        << smtp.error();
    server.AddMessage(Mail("Ann Lee <ann@example.com>", "Lunch", "See you at noon by the river."));
    WriteDataFolder([&](model::ListStore& store, store::AppConfig& config) {
      config.smtpServer = "127.0.0.1:" + std::to_string(smtp.port());
      config.fromName = "Forwarding Desk";
      config.fromAddress = "desk@example.org";
      filter::AddContact(store, "bob@example.org");
    });
    StartProgram();
    Table().SelectRow(RowWithSubject("Lunch"));
  }

  // Runs the menu command, giving `recipient` in the address dialog.
  void Send(QAction* command, const QString& recipient) {
    // A repeating 20 ms timer looks for a modal ForwardDialog, which trigger() opens, and ignores
    // other modal widgets. When it finds the dialog it records the sender field and every offered
    // recipient, types `recipient` and accepts; the timer is destroyed when Send returns.
    QTimer fill;
    fill.setInterval(20);
    QObject::connect(&fill, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<ForwardDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialogFrom = dialog->findChild<QLineEdit*>("fromField")->text();
      for (int i = 0; i < dialog->recipientBox()->count(); ++i) offered << dialog->recipientBox()->itemText(i);
      dialog->recipientBox()->setEditText(recipient);
      dialog->accept();
    });
    fill.start();
    command->trigger();
  }

  integration::SmtpTestServer smtp;
  // Both are filled from the dialog by Send; offered gains the whole recipient list each time the
  // timer finds the dialog.
  QString dialogFrom;
  QStringList offered;
};

TEST_F(ForwardTest, AForwardWrapsTheMessageAndMarksIt) {
  Send(program->window()->actions()->forward, "carol@example.net");
  EXPECT_EQ(dialogFrom, "Ann Lee {ann@example.com}");
  EXPECT_TRUE(offered.contains("bob@example.org")) << "the contacts are offered";
  ASSERT_EQ(smtp.Received().size(), 1u) << smtp.LogText() << answerer.Transcript().toStdString();
  const std::string sent = smtp.Received()[0];
  // rfind(…, 0) == 0 checks that the message starts with these headers: the configured sender
  // first, then the typed recipient.
  EXPECT_EQ(sent.rfind("From: \"Forwarding Desk\" <desk@example.org>\r\nTo: carol@example.net\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("Subject: Fwd: Lunch\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("---- Original Message ----\r\nFrom: Ann Lee [ann@example.com]\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("See you at noon by the river."), std::string::npos);
  // The delivery record names the recipient too, not only the message text.
  EXPECT_NE(smtp.Deliveries()[0].find("carol@example.net"), std::string::npos);
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "Message Forwarded");
  auto lock = Engine().store().Lock();
  // The forwarded message gets mark "F", and carol, who was typed in and was not a contact before,
  // is added to the contact list.
  EXPECT_EQ(Record("Lunch")->mark, "F");
  EXPECT_NE(Engine().store().FindAddress(Engine().store().contactList, "carol@example.net"), nullptr)
      << "the new address joins the contacts";
}

TEST_F(ForwardTest, ARedirectSendsTheMessageAsReceived) {
  Send(program->window()->actions()->redirect, "bob@example.org");
  ASSERT_EQ(smtp.Received().size(), 1u) << smtp.LogText() << answerer.Transcript().toStdString();
  const std::string sent = smtp.Received()[0];
  // A redirect keeps the message's own From, To and Subject headers at its start, not the
  // configured sender.
  EXPECT_EQ(sent.rfind("From: Ann Lee <ann@example.com>\r\nTo: user@example.net\r\nSubject: Lunch\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("See you at noon by the river."), std::string::npos);
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "Message Redirected");
}

TEST_F(ForwardTest, CancelSendsNothing) {
  // Rejecting the dialog has to end the command before any sending or any outcome box.
  QTimer::singleShot(50, [] {
    if (auto* dialog = qobject_cast<ForwardDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  program->window()->actions()->forward->trigger();
  EXPECT_TRUE(smtp.Received().empty());
  EXPECT_TRUE(answerer.boxes.empty());
}

}  // namespace
}  // namespace sorvane::ui
