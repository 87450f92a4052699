// SorvaneVoravovi: the desktop program.
#include <QApplication>

#include "common/PrivateFiles.h"
#include "platform/Keyring.h"
#include "platform/ProgramFiles.h"
#include "ui/DesktopProgram.h"
#include "ui/SetupWindows.h"

int main(int argc, char** argv) {
  sorvane::common::KeepNewFilesPrivate();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Sorvane Voravovi");
  QApplication::setApplicationVersion(SORVANE_VERSION);
  QApplication::setDesktopFileName("org.sorvane.Voravovi");
  // The program ends by its own exit order, not when a box or the window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  // Passwords live in the desktop's keyring where there is one.
  sorvane::platform::SessionKeyring keyring;
  sorvane::store::UsePasswordVault(&keyring);

  sorvane::ui::ProgramOptions options;
  options.installedDictionaries = sorvane::platform::ProgramDataFolder().string();
  // The hooks run only once the window is open, when the engine exists.
  sorvane::ui::DesktopProgram* running = nullptr;
  sorvane::ui::PlugSetupWindows(options.hooks, [&running]() -> sorvane::app::Engine& { return *running->engine(); });
  sorvane::ui::DesktopProgram program(std::move(options));
  running = &program;
  if (std::optional<int> status = program.Start(QApplication::arguments().mid(1))) return *status;
  QObject::connect(&program, &sorvane::ui::DesktopProgram::finished, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  const int status = QApplication::exec();
  program.HandOverToUpdater();
  return status;
}
