#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "app/Engine.h"
#include "ui/WindowHooks.h"

namespace sorvane::ui {

class ExitSignals;
class MainWindow;
class SingleInstance;
class WindowUi;

struct ProgramOptions {
  // The data folder; empty: $SORVANE_DATA_DIR, the program's folder when it
  // holds sorvane.cfg, else the user's data folder.
  std::string dataFolder;
  // The installation's dictionaries, used when the data folder holds none.
  std::string installedDictionaries;
  app::EngineOptions engine;
  WindowHooks hooks;
  bool useTray = true;
  // SIGTERM, SIGINT and SIGHUP end the program in order (one program per process).
  bool handleSignals = true;
};

// The desktop program: start-up in its order, the window, and the exit. Used
// on the thread of the application object, which must exist first.
class DesktopProgram : public QObject {
  Q_OBJECT

 public:
  explicit DesktopProgram(ProgramOptions options);
  ~DesktopProgram() override;

  // Start-up: the data folder becomes the current folder; another program
  // running on the same folder is asked to come forward and this one ends;
  // the command line ("-Minimized"; anything else shows the usage text and
  // ends); the data are loaded and the workers started; the window opens,
  // starts its timer and checks mail. Returns the exit status when the
  // program ends at once, none when the window runs.
  std::optional<int> Start(const QStringList& parameters);

  // After the window has ended: when an update waits, hands over to the
  // updater (this process is replaced; returns only when it could not be).
  void HandOverToUpdater();

  MainWindow* window() const { return window_.get(); }
  app::Engine* engine() const { return engine_.get(); }
  SingleInstance* instance() const { return instance_.get(); }
  WindowUi* ui() const { return ui_.get(); }

 signals:
  // The window's exit is done: the event loop may end.
  void finished();

 private:
  ProgramOptions options_;
  std::unique_ptr<WindowUi> ui_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<ExitSignals> signals_;
  std::unique_ptr<app::Engine> engine_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace sorvane::ui
