/*
 * Starts the demo mailbox and an offscreen desktop program over it, then waits for the program's
 * first check. Afterwards callers can pick a message by subject, pump events and save widget
 * pictures into the folder recorded when the object was built. Start has to succeed before
 * window(), Select or Save are used, because each of them reaches through program_.
 */
#include "ui/CheckedDemo.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <iostream>

#include "app/MessageListModel.h"
#include "ui/MessageTable.h"

namespace sorvane::test {

constexpr int kCheckDeadlineMs = 120000;

bool CheckedDemo::Start() {
  std::string error;
  if (!demo_.Start(std::string(SORVANE_DATA_DIR) + "/demo", error)) {
    std::cerr << error << "\n";
    return false;
  }
  ui::ProgramOptions options;
  options.dataFolder = demo_.dataFolder();
  options.installedDictionaries = SORVANE_DATA_DIR;
  options.engine.findMailClient = nullptr;
  options.useTray = false;
  options.handleSignals = false;
  program_ = std::make_unique<ui::DesktopProgram>(options);
  if (program_->Start({})) {
    std::cerr << "the desktop program did not start\n";
    return false;
  }
  // Waits at most 120 s for the engine to settle, one Pump turn at a time (up to 50 ms of events,
  // then a 10 ms sleep); when time runs out, Start still goes on and returns true.
  QDeadlineTimer deadline(kCheckDeadlineMs);
  while (!program_->engine()->Settled() && !deadline.hasExpired()) Pump(1);
  window().RefreshList();
  return true;
}

std::optional<app::MessageKey> CheckedDemo::Select(const QString& subject) {
  ui::MessageTable& table = *window().table();
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    // The match is a case-sensitive substring test on the Subject column, taken in the view's
    // current row order.
    if (table.model()->index(row, app::MessageListModel::Subject).data().toString().contains(subject)) {
      table.SelectRow(row);
      return table.KeyAt(row);
    }
  }
  std::cerr << "no message of the demo mailbox has '" << subject.toStdString() << "' in its subject\n";
  return std::nullopt;
}

void CheckedDemo::Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

bool CheckedDemo::Save(QWidget& widget, const QString& file) {
  // The program works in the demo's data folder (and saves there when it
  // ends): only the picture goes where the program was started.
  const QString path = QString::fromStdString((started_ / file.toStdString()).string());
  const bool saved = widget.grab().save(path);
  std::cerr << (saved ? "saved " : "could not save ") << file.toStdString() << "\n";
  return saved;
}

}  // namespace sorvane::test
