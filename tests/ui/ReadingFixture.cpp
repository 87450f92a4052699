/*
 * Runs the reading tests against a Dovecot server started in SetUp, or skips them when none is
 * available. Each test writes a data folder with one "Home" account on the server's plain port,
 * then starts a DesktopProgram on it. StartProgram waits for the engine to settle and then clears
 * the start-up boxes. Record expects the caller to hold the store lock, while KeyOf takes the lock
 * itself.
 */
#include "ui/ReadingFixture.h"

#include <iostream>

#include "ui/ProgramTestData.h"
#include "ui/MainWindow.h"
#include "ui/MessageTable.h"

namespace sorvane::ui {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void ReadingFixture::SetUp() {
  if (std::string reason = integration::DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(server.Start()) << server.error();
  // The current folder is saved here so TearDown can put it back whatever the test changed.
  previousFolder = fs::current_path();
}

void ReadingFixture::TearDown() {
  // The program is destroyed before the current folder is restored.
  program.reset();
  if (!previousFolder.empty()) fs::current_path(previousFolder);
  if (HasFailure()) std::cout << answerer.Transcript().toStdString() << std::flush;
}

std::string ReadingFixture::Mail(const std::string& from, const std::string& subject, const std::string& body,
                                 const std::string& extraHeaders) {
  // The serial is shared by every test in the process, so each Message-ID is unique. The minute
  // digit is serial % 10; the 12th message, for example, is dated 10:02:00.
  static int serial = 0;
  const std::string number = std::to_string(++serial);
  return "From: " + from + "\r\nTo: user@example.net\r\nSubject: " + subject + "\r\nMessage-ID: <r" + number +
         "@example.net>\r\nDate: Mon, 7 Dec 2026 10:0" + std::to_string(serial % 10) + ":00 +0000\r\n" +
         extraHeaders + "\r\n" + body + "\r\n";
}

void ReadingFixture::WriteDataFolder(const std::function<void(model::ListStore&, store::AppConfig&)>& more) {
  test::WriteProgramDataFolder(
      folder.path(), {integration::DovecotServer::Account("Home", "127.0.0.1:" + std::to_string(server.plainPort()))},
      quietErrors, more);
}

void ReadingFixture::StartProgram() {
  program = std::make_unique<DesktopProgram>(test::TestProgramOptions(folder.path()));
  ASSERT_FALSE(program->Start({}).has_value());
  ASSERT_NE(program->window(), nullptr);
  Settle();
  // The start-up's own boxes (a learning database made anew) are not the test's.
  answerer.boxes.clear();
}

void ReadingFixture::Settle() {
  ASSERT_TRUE(test::WaitFor([&] { return program->engine()->Settled(); }, 60s));
  program->window()->RefreshList();
}

MessageTable& ReadingFixture::Table() { return *program->window()->table(); }

// Returns -1 when no row has exactly that subject.
int ReadingFixture::RowWithSubject(const std::string& subject) {
  for (int row = 0; row < Table().model()->rowCount(); ++row)
    if (Table().model()->index(row, app::MessageListModel::Subject).data().toString().toStdString() == subject)
      return row;
  return -1;
}

// Withdrawn records are skipped, and the caller must hold the store lock, as KeyOf does.
model::MailMessage* ReadingFixture::Record(const std::string& subject) {
  for (model::MailMessage& m : Engine().store().messages())
    if (!m.withdrawn && m.subject == subject) return &m;
  return nullptr;
}

app::MessageKey ReadingFixture::KeyOf(const std::string& subject) {
  auto lock = Engine().store().Lock();
  model::MailMessage* m = Record(subject);
  return m == nullptr ? app::MessageKey{} : app::KeyOf(*m);
}

}  // namespace sorvane::ui
