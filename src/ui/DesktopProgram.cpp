/*
 * Runs the desktop program's start-up in a fixed order and ties the main window to each way of
 * exiting. Start enters the data folder, claims the single instance, parses the command line and
 * loads the engine. It then builds the window and connects activation requests, exit signals and
 * the end of the session to it. The window's exited signal releases the instance and emits
 * finished.
 */
#include "ui/DesktopProgram.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <filesystem>

#include "app/DataFolder.h"
#include "app/UpdateHandOver.h"
#include "common/BoxKind.h"
#include "ui/CommandLine.h"
#include "ui/ExitSignals.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/ReadingWindows.h"
#include "ui/SingleInstance.h"
#include "ui/WindowUi.h"

namespace sorvane::ui {

namespace {
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
}  // namespace

DesktopProgram::DesktopProgram(ProgramOptions options)
    : options_(std::move(options)), ui_(std::make_unique<WindowUi>(options_.hooks)) {}

DesktopProgram::~DesktopProgram() {
  // The window goes first; then the engine, which ends its threads if the
  // window's exit did not.
  window_.reset();
  engine_.reset();
}

std::optional<int> DesktopProgram::Start(const QStringList& parameters) {
  std::string error;
  // An empty result means the folder could not be entered; error then holds the reason.
  const std::string folder = app::EnterDataFolder(options_.dataFolder, error);
  if (folder.empty()) {
    ShowMessageBox(nullptr, "Sorvane cannot use its data folder: " + error, "Error", common::BoxButtons::Ok);
    return kExitFailed;
  }
  instance_ = std::make_unique<SingleInstance>(QString::fromStdString(folder));
  // Another program already holds this folder, so this one ends with status 0.
  if (!instance_->Claim()) return kExitOk;

  // The command line is parsed only after the instance check, so a second start with bad
  // parameters still just ends without showing the usage text.
  const CommandLine line = ParseCommandLine(parameters);
  if (line.showUsage) {
    ShowMessageBox(nullptr, kUsageText, "Message", common::BoxButtons::Ok);
    return kExitUsage;
  }

  app::EngineOptions engineOptions = options_.engine;
  // The installed dictionaries are used only when no dictionary folder is set and the current
  // folder, now the data folder, has no dictionary.dat.
  if (engineOptions.dictionaryFolder.empty() && !std::filesystem::exists("dictionary.dat"))
    engineOptions.dictionaryFolder = options_.installedDictionaries;
  engine_ = std::make_unique<app::Engine>(*ui_, engineOptions);
  // A failed load ends with status 1, and the window is never built.
  if (!engine_->Load()) return kExitFailed;
  AddReadingWindows(options_.hooks, *engine_, *ui_);

  window_ = std::make_unique<MainWindow>(*engine_, *ui_, options_.hooks);
  connect(window_.get(), &MainWindow::exited, this, [this] {
    // The claim is released before finished, so a new program can claim the folder while this
    // one's event loop is still ending.
    instance_->Release();
    emit finished();
  });
  connect(instance_.get(), &SingleInstance::activationRequested, window_.get(), &MainWindow::BringForward);
  if (options_.handleSignals) {
    signals_ = std::make_unique<ExitSignals>();
    connect(signals_.get(), &ExitSignals::exitRequested, window_.get(), &MainWindow::ExitWithoutAsking);
  }
  // The session ends (logout, shutdown): everything is saved without asking.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, window_.get(), [this](QSessionManager&) {
      window_->ExitWithoutAsking();
    });
  }
  window_->Start(line.minimized, options_.useTray);
  // No status means the window is running and the caller should run the event loop.
  return std::nullopt;
}

void DesktopProgram::HandOverToUpdater() {
  // The instance is released first, so the updated program can claim the data folder.
  if (instance_) instance_->Release();
  app::HandOverToUpdater(app::UpdaterBesideThisProgram(), *ui_);
}

}  // namespace sorvane::ui
