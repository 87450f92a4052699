// Takes the README's picture of the main window: the desktop program on the
// demo mailbox, after its first check, offscreen. Built, not run by ctest.
//   main_window_screenshot [FILE.png]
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
#include <QSplitter>

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  namespace ui = sorvane::ui;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main-window.png");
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
  window.resize(1360, 860);

  QDeadlineTimer deadline(120000);
  while (!program.engine()->Settled() && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  window.RefreshList();
  window.listSplitter()->setSizes({430, 400});
  // A message from a choir, opened in the preview.
  ui::MessageTable& table = *window.table();
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    if (table.model()->index(row, sorvane::app::MessageListModel::Subject).data().toString().contains("Rehearsal")) {
      table.SelectRow(row);
      break;
    }
  }
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  std::filesystem::current_path(started);
  const bool saved = window.grab().save(output);
  std::cerr << (saved ? "saved " : "could not save ") << output.toStdString() << "\n";
  window.ExitWithoutAsking();
  return saved ? 0 : 1;
}
