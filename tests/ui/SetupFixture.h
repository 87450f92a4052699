#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "integration/DovecotServer.h"
#include "model/ListStore.h"
#include "store/AppConfig.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "ui/DesktopProgram.h"
#include "ui/WidgetTestSupport.h"

namespace sorvane::ui {

// A data folder whose one account is a Dovecot mailbox on loopback, reached
// over TLS with the server's certificate authority trusted through
// TrustedCertificates, and the desktop program started on it in this
// process (its first check settled). The autostart entry goes to a folder
// of the test.
class SetupFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the data folder: the account unless `withAccount` is false; `more`
  // changes the settings or lists first.
  void WriteDataFolder(bool withAccount = true,
                       const std::function<void(model::ListStore&, store::AppConfig&)>& more = {});
  // Starts the program and waits for its first check.
  void StartProgram();
  // Checks mail again and waits until everything is classified.
  void CheckAgain();
  void Settle();
  std::string TlsServer() const { return "pop3s://127.0.0.1:" + std::to_string(server.tlsPort()); }
  model::MailMessage* Record(const std::string& subject);
  static std::string Mail(const std::string& from, const std::string& subject, const std::string& body);
  static std::string ReadFile(const std::filesystem::path& path);

  integration::DovecotServer server;
  test::ScratchFolder folder;
  test::ScratchFolder configHome;
  std::filesystem::path previousFolder;
  test::BoxAnswerer answerer{QMessageBox::Yes};
  test::RecordingErrors quietErrors;
  WindowHooks hooks;
  std::unique_ptr<DesktopProgram> program;
};

}  // namespace sorvane::ui
