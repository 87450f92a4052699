/*
 * Turns what the user does on the main window into tutorial events: window signals, clicks in the
 * message table, tag use and the Stop Tutorial action. Each event goes to the GettingStarted
 * object built from the engine's config, and the hint is redrawn whenever that object reports a
 * change of step. Show hands the drawing to ShowTutorialStep. ControlFor maps the step's target to
 * a widget of the window, looked up at the moment the hint is shown.
 */
#include "ui/TutorialGuide.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

#include "app/Engine.h"
#include "ui/BinsPanel.h"
#include "ui/MainWindow.h"
#include "ui/MessageActions.h"
#include "ui/MessageTable.h"
#include "ui/TutorialHint.h"

namespace sorvane::ui {

TutorialGuide::TutorialGuide(MainWindow& window, app::Engine& engine, QAction& stopButton)
    : QObject(&window),
      window_(window),
      engine_(engine),
      stopButton_(stopButton),
      tutorial_(engine.config().tutorial),
      hint_(new TutorialHint(&window)) {
  connect(&window, &MainWindow::checkMailPressed, this, [this] { On(TutorialEvent::CheckMail); });
  // Only the Unmarked and AllJunk bins count for the tutorial; clicks on other bins are ignored.
  connect(&window, &MainWindow::binClicked, this, [this](model::Bin bin) {
    if (bin == model::Bin::Unmarked) On(TutorialEvent::UnmarkedBinClicked);
    if (bin == model::Bin::AllJunk) On(TutorialEvent::AllJunkBinClicked);
  });
  connect(window.table(), &QAbstractItemView::clicked, this, [this] { On(TutorialEvent::MessageClicked); });
  connect(window.actions(), &MessageActions::tagUsed, this, [this] { On(TutorialEvent::Tagged); });
  connect(&window, &MainWindow::removeDeletedPressed, this, [this] { On(TutorialEvent::RemoveDeleted); });
  connect(&window, &MainWindow::mailAppLaunched, this, [this] { On(TutorialEvent::LaunchEmailApp); });
  connect(&stopButton, &QAction::triggered, this, [this] { On(TutorialEvent::StopTutorial); });
  connect(&window, &MainWindow::refreshed, this, [this](const app::RefreshOutcome& outcome) {
    // A refresh is judged by three facts: whether it removed deleted messages, whether a check is
    // still running, and the engine's server totals. From these, the tutorial decides whether to
    // move on.
    const ListRefreshFacts facts{outcome.counts.deleted > 0, engine_.Checking(), engine_.totals().servers()};
    if (tutorial_.OnListRefresh(facts)) Show();
  });
}

void TutorialGuide::On(TutorialEvent event) {
  if (tutorial_.On(event)) Show();
}

void TutorialGuide::Show() {
  stopButton_.setVisible(tutorial_.StopButtonShown());
  // Null is passed for the stop button because its visibility was just set through the QAction.
  // Automatic checking counts as on when checkMail is above zero.
  ShowTutorialStep(tutorial_, engine_.config().checkMail > 0, *hint_, nullptr,
                   [this](TutorialTarget target) { return ControlFor(target); });
}

QWidget* TutorialGuide::ControlFor(TutorialTarget target) const {
  // The toolbars are found by object name on each call. A missing toolbar gives a null control,
  // and the hint then shows centred with no arrow.
  const auto* mail = window_.findChild<QToolBar*>("mailToolBar");
  const auto* message = window_.findChild<QToolBar*>("messageToolBar");
  const auto onMailBar = [&](QAction* action) { return mail ? mail->widgetForAction(action) : nullptr; };
  switch (target) {
    case TutorialTarget::CheckMailButton:
      return onMailBar(window_.checkMailAction());
    case TutorialTarget::BinsList:
      return window_.bins();
    case TutorialTarget::MessageList:
      return window_.table();
    case TutorialTarget::TagButtons:
      // For the tag buttons, the arrow points at the junk action's button alone.
      return message ? message->widgetForAction(window_.actions()->junk) : nullptr;
    case TutorialTarget::RemoveDeletedButton:
      return onMailBar(window_.removeDeletedAction());
    case TutorialTarget::LaunchEmailAppButton:
      return onMailBar(window_.launchMailAppAction());
    case TutorialTarget::OptionsArea:
      return window_.menuBar();
    // None yields null, which ShowTutorialStep never asks for; any target not listed also falls
    // through to null.
    case TutorialTarget::None:
      break;
  }
  return nullptr;
}

}  // namespace sorvane::ui
