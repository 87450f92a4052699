// updater: brings the program files up to date from the update server's
// listing. Runs in the program folder (the current folder).

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <vector>

#include "common/PrivateFiles.h"
#include "updater/CommandLine.h"
#include "updater/ProgressDialog.h"
#include "updater/QtUpdaterHost.h"
#include "updater/UpdaterApp.h"

namespace {

using namespace sorvane::updater;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// A connection that hears nothing for this long ends the request.
constexpr int kInactivityTimeoutMs = 60000;

int ExitCode(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kNoUpdate:
    case UpdateOutcome::kFilesReady:
    case UpdateOutcome::kInstalled:
      return kExitOk;
    default:
      return kExitFailed;
  }
}

int RunUpdater(const UpdaterFlags& flags) {
  sorvane::platform::TransportOptions options;
  options.inactivityTimeoutMs = kInactivityTimeoutMs;
  QtUpdaterHost host(flags.verbose, options);

  UpdaterSettings settings;
  settings.flags = flags;
  settings.executable = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();

  UpdaterApp* app = nullptr;
  std::unique_ptr<ProgressDialog> dialog;
  if (flags.verbose) {
    dialog = std::make_unique<ProgressDialog>([&app] { app->Cancel(); }, [&app] { app->RequestCheck(); });
    dialog->show();
  }
  UpdaterApp updater(settings, host, dialog.get());
  app = &updater;
  updater.Run();
  return ExitCode(updater.outcome());
}

}  // namespace

int main(int argc, char** argv) {
  sorvane::common::KeepNewFilesPrivate();
  UpdaterFlags flags = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Without "-verbose" the program has no window at all.
  std::unique_ptr<QCoreApplication> application;
  if (flags.verbose) {
    application = std::make_unique<QApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  int code = RunUpdater(flags);
  // Sockets closed on the way out are deleted from the event queue.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return code;
}
