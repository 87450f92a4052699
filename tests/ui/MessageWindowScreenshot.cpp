// Takes the README's picture of the message window: the choir's message of the
// demo mailbox opened from the main window after its first check, offscreen.
// Built, not run by ctest.
//   message_window_screenshot [FILE.png]
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <filesystem>
#include <iostream>

#include "app/MessageListModel.h"
#include "demo/DemoMailbox.h"
#include "ui/DesktopProgram.h"
#include "ui/MainWindow.h"
#include "ui/MessageTable.h"
#include "ui/MessageWindow.h"
#include "ui/WindowUi.h"

namespace {

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace ui = sorvane::ui;
  using Column = sorvane::app::MessageListModel::Column;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("message-window.png");
  const std::filesystem::path started = std::filesystem::current_path();

  sorvane::demo::DemoMailbox demo;
  std::string error;
  if (!demo.Start(std::string(SORVANE_DATA_DIR) + "/demo", error)) {
    std::cerr << error << "\n";
    return 1;
  }
  ui::ProgramOptions options;
  options.dataFolder = demo.dataFolder();
  options.installedDictionaries = SORVANE_DATA_DIR;
  options.engine.findMailClient = nullptr;
  options.useTray = false;
  options.handleSignals = false;
  ui::DesktopProgram program(options);
  if (program.Start({})) return 1;
  ui::MainWindow& window = *program.window();

  QDeadlineTimer deadline(120000);
  while (!program.engine()->Settled() && !deadline.hasExpired()) Pump(1);
  window.RefreshList();
  ui::MessageTable& table = *window.table();
  std::optional<sorvane::app::MessageKey> key;
  for (int row = 0; row < table.model()->rowCount() && !key; ++row)
    if (table.model()->index(row, Column::Subject).data().toString().contains("Rehearsal")) key = table.KeyAt(row);
  if (!key) {
    std::cerr << "the choir's message is not in the list\n";
    return 1;
  }

  ui::MessageWindow message(*program.engine(), *program.ui(), *key, sorvane::model::Bin::AllMessages, {}, &window);
  message.resize(980, 720);
  message.show();
  while (message.retrieving() && !deadline.hasExpired()) Pump(1);
  Pump(20);
  std::filesystem::current_path(started);
  const bool saved = message.grab().save(output);
  std::cerr << (saved ? "saved " : "could not save ") << output.toStdString() << "\n";
  message.reject();
  window.ExitWithoutAsking();
  return saved ? 0 : 1;
}
