#pragma once

// The desktop program started in this process on a data folder whose one
// account is a Dovecot mailbox on loopback, for the windows that read mail.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Engine.h"
#include "integration/DovecotServer.h"
#include "model/ListStore.h"
#include "store/AppConfig.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "ui/DesktopProgram.h"
#include "ui/WidgetTestSupport.h"

namespace sorvane::ui {

class MessageTable;

class ReadingFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A message with a unique Message-ID and date; `extraHeaders` end in CR LF.
  static std::string Mail(const std::string& from, const std::string& subject, const std::string& body,
                          const std::string& extraHeaders = {});
  // Writes the data folder; `more` changes the settings first.
  void WriteDataFolder(const std::function<void(model::ListStore&, store::AppConfig&)>& more = {});
  // Starts the program; its first check runs and settles.
  void StartProgram();
  // Waits until every message is fetched and classified, then refreshes.
  void Settle();
  app::Engine& Engine() { return *program->engine(); }
  MessageTable& Table();
  int RowWithSubject(const std::string& subject);
  // The record with this subject (the caller holds the store lock).
  model::MailMessage* Record(const std::string& subject);
  app::MessageKey KeyOf(const std::string& subject);

  integration::DovecotServer server;
  test::ScratchFolder folder;
  std::filesystem::path previousFolder;
  test::BoxAnswerer answerer{QMessageBox::Yes};
  test::RecordingErrors quietErrors;
  std::unique_ptr<DesktopProgram> program;
};

}  // namespace sorvane::ui
