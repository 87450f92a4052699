#pragma once

#include <QObject>

#include "ui/GettingStarted.h"

class QAction;
class QWidget;

namespace sorvane::app {
class Engine;
}

namespace sorvane::ui {

class MainWindow;
class TutorialHint;

// The getting-started tutorial on the main window: follows what the user
// does there, shows the current step's hint with its arrow to the control
// to use next, and the "Stop Tutorial" button while the tutorial runs. The
// step is kept in the engine's `Tutorial` setting, saved with the others.
class TutorialGuide : public QObject {
  Q_OBJECT

 public:
  // `stopButton`: the window's "Stop Tutorial" action, which ends it.
  TutorialGuide(MainWindow& window, app::Engine& engine, QAction& stopButton);

  // Follows one event (the setup wizard reports GettingStartedDone).
  void On(TutorialEvent event);
  // Shows the current step.
  void Show();

  const GettingStarted& tutorial() const { return tutorial_; }
  TutorialHint& hint() const { return *hint_; }

 private:
  QWidget* ControlFor(TutorialTarget target) const;

  MainWindow& window_;
  app::Engine& engine_;
  QAction& stopButton_;
  GettingStarted tutorial_;
  TutorialHint* hint_;
};

}  // namespace sorvane::ui
