// Takes the README's picture of the main window: the desktop program on the
// demo mailbox, after its first check, offscreen. Built, not run by ctest.
//   main_window_screenshot [FILE.png]
#include <QApplication>
#include <QSplitter>

#include "ui/CheckedDemo.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main-window.png");

  sorvane::test::CheckedDemo demo;
  if (!demo.Start()) return 1;
  sorvane::ui::MainWindow& window = demo.window();
  window.resize(1360, 860);
  window.listSplitter()->setSizes({430, 400});
  // A message from a choir, opened in the preview.
  demo.Select("Rehearsal");
  demo.Pump(20);
  const bool saved = demo.Save(window, output);
  window.ExitWithoutAsking();
  return saved ? 0 : 1;
}
