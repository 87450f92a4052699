/*
 * Runs the desktop program in this process against a loopback Dovecot server reached over TLS,
 * with XDG_CONFIG_HOME pointed at a scratch folder. A test calls WriteDataFolder, then
 * StartProgram, which blocks until the engine settles. After that, CheckAgain and Record work on
 * the running program. TearDown destroys the program first, restores the working directory and,
 * only on failure, prints what the message boxes and error sink recorded.
 */
#include "ui/SetupFixture.h"

#include <QByteArray>

#include <fstream>
#include <sstream>

#include "app/Engine.h"
#include "ui/ProgramTestData.h"
#include "ui/MainWindow.h"

namespace sorvane::ui {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void SetupFixture::SetUp() {
  // An empty SkipReason means Dovecot can run here; otherwise the whole test is skipped.
  if (std::string reason = integration::DovecotServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(server.Start()) << server.error();
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.path().string()));
  previousFolder = fs::current_path();
}

void SetupFixture::TearDown() {
  // The program is destroyed before the working directory is restored.
  program.reset();
  if (!previousFolder.empty()) fs::current_path(previousFolder);
  if (HasFailure()) std::cout << answerer.Transcript().toStdString() << quietErrors.Transcript() << std::flush;
}

void SetupFixture::WriteDataFolder(bool withAccount,
                                   const std::function<void(model::ListStore&, store::AppConfig&)>& more) {
  std::vector<model::MailAccount> accounts;
  if (withAccount) accounts.push_back(integration::DovecotServer::Account("Home", TlsServer()));
  test::WriteProgramDataFolder(folder.path(), accounts, quietErrors, [&](model::ListStore& store, store::AppConfig& config) {
    // The server's certificate authority is trusted before `more` runs, so a test can still
    // override it.
    config.trustedCertificates = server.caFile();
    if (more) more(store, config);
  });
}

void SetupFixture::StartProgram() {
  ProgramOptions options = test::TestProgramOptions(folder.path());
  options.hooks = hooks;
  program = std::make_unique<DesktopProgram>(std::move(options));
  ASSERT_FALSE(program->Start({}).has_value());
  Settle();
}

void SetupFixture::Settle() {
  ASSERT_TRUE(test::WaitFor([&] { return program->engine()->Settled(); }, 60s));
  program->window()->RefreshList();
}

void SetupFixture::CheckAgain() {
  program->window()->CheckMail();
  // Waiting for every worker to go idle first means the fetch has ended before Settle waits for
  // classification.
  ASSERT_TRUE(test::WaitFor([&] { return program->engine()->driver().AllWorkersIdle(); }, 60s));
  Settle();
}

model::MailMessage* SetupFixture::Record(const std::string& subject) {
  for (model::MailMessage& m : program->engine()->store().messages())
    if (!m.withdrawn && m.subject == subject) return &m;
  return nullptr;
}

std::string SetupFixture::Mail(const std::string& from, const std::string& subject, const std::string& body) {
  // The serial is static, so Message-IDs stay unique across every test in the process. The minute
  // digit is serial % 10, so serial 12 gives 10:02:00, and dates repeat every ten messages.
  static int serial = 0;
  const std::string number = std::to_string(++serial);
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <s" + number +
         "@example.net>\r\nDate: Mon, 7 Dec 2026 10:0" + std::to_string(serial % 10) + ":00 +0000\r\n\r\n" + body +
         "\r\nSerial " + number + "\r\n";
}

std::string SetupFixture::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sorvane::ui
