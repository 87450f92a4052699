// Takes the README's picture of the message window: the choir's message of the
// demo mailbox opened from the main window after its first check, offscreen.
// Built, not run by ctest.
//   message_window_screenshot [FILE.png]
#include <QApplication>
#include <QDeadlineTimer>
#include <optional>

#include "model/Bins.h"
#include "ui/CheckedDemo.h"
#include "ui/MessageWindow.h"
#include "ui/WindowUi.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("message-window.png");

  sorvane::test::CheckedDemo demo;
  if (!demo.Start()) return 1;
  const std::optional<sorvane::app::MessageKey> key = demo.Select("Rehearsal");
  if (!key) return 1;

  sorvane::ui::DesktopProgram& program = demo.program();
  sorvane::ui::MessageWindow message(*program.engine(), *program.ui(), *key, sorvane::model::Bin::AllMessages, {},
                                     &demo.window());
  message.resize(980, 720);
  message.show();
  QDeadlineTimer deadline(60000);
  while (message.retrieving() && !deadline.hasExpired()) demo.Pump(1);
  demo.Pump(20);
  const bool saved = demo.Save(message, output);
  message.reject();
  demo.window().ExitWithoutAsking();
  return saved ? 0 : 1;
}
